// The command line's page choices, seal positions and password files.

#include "onto_options.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace sealora::pdf {
namespace {

// Feeds tables of option texts to the parsers and checks first whether a text is accepted, then
// what it means. For pages two failures are kept apart: a malformed text gives no parse result,
// while a well-formed one that names absent pages parses and fails only when resolved against a
// page count. In each table the remaining values of a row marked invalid are placeholders, because
// the test compares nothing more once parsing is refused as expected. The password tests write
// real files into a temporary folder and read them back through ReadPasswordFile.
struct SelectionCase {
    const char* text;
    bool valid;
    int pageCount;
    // The pages it names in a document of pageCount pages; 0, 0 when none.
    int first;
    int last;
};

class PageSelectionTable : public ::testing::TestWithParam<SelectionCase> {};

// A range is not clipped to the document: "1-4" with 3 pages parses, but ResolvePages gives
// nothing rather than 1 to 3. "last" gets its number only at resolving, so with 7 pages it becomes
// the span 7 to 7.
TEST_P(PageSelectionTable, NamesThePagesOfTheDocument) {
    const SelectionCase& c = GetParam();
    const std::optional<PageSelection> selection = ParsePageSelection(QString::fromUtf8(c.text));
    ASSERT_EQ(selection.has_value(), c.valid) << c.text;
    if (!selection)
        return;
    const std::optional<PageSpan> span = ResolvePages(*selection, c.pageCount);
    // Pages count from 1, so 0 is free to mean that no span is expected.
    if (c.first == 0) {
        EXPECT_FALSE(span.has_value()) << c.text;
        return;
    }
    ASSERT_TRUE(span.has_value()) << c.text;
    EXPECT_EQ(span->first, c.first) << c.text;
    EXPECT_EQ(span->last, c.last) << c.text;
}

// The shorter run of nines is beyond int but fits 64 bits, so it parses and simply names no page;
// the longer one fits no 64-bit integer and is refused as text. A document of 0 pages has no span
// even for "all". Equal ends ("2-2") are a range, reversed ones ("3-2") are not, and the
// full-width digit is refused, so only ASCII digits count.
INSTANTIATE_TEST_SUITE_P(
    Texts, PageSelectionTable,
    ::testing::Values(SelectionCase{"1", true, 3, 1, 1}, SelectionCase{"3", true, 3, 3, 3},
                      SelectionCase{"4", true, 3, 0, 0}, SelectionCase{"2-3", true, 3, 2, 3},
                      SelectionCase{"2-2", true, 3, 2, 2}, SelectionCase{"1-4", true, 3, 0, 0},
                      SelectionCase{"first", true, 7, 1, 1}, SelectionCase{"last", true, 7, 7, 7},
                      SelectionCase{"all", true, 7, 1, 7}, SelectionCase{"all", true, 0, 0, 0},
                      SelectionCase{"99999999999999999", true, 3, 0, 0},
                      SelectionCase{"0", false, 3, 0, 0}, SelectionCase{"-1", false, 3, 0, 0},
                      SelectionCase{"3-2", false, 3, 0, 0}, SelectionCase{"1-", false, 3, 0, 0},
                      SelectionCase{"-", false, 3, 0, 0}, SelectionCase{"1-2-3", false, 3, 0, 0},
                      SelectionCase{"+1", false, 3, 0, 0}, SelectionCase{" 1", false, 3, 0, 0},
                      SelectionCase{"First", false, 3, 0, 0}, SelectionCase{"", false, 3, 0, 0},
                      SelectionCase{"１", false, 3, 0, 0},
                      SelectionCase{"9999999999999999999999", false, 3, 0, 0}));

struct ListCase {
    const char* text;
    int pageCount;
    // The pages it names, or none with `missing` the page the document
    // lacks; `valid` false when the text is no list at all.
    bool valid;
    std::vector<int> pages;
    long long missing;
};

class PageListTable : public ::testing::TestWithParam<ListCase> {};

// A list resolves completely or not at all: one absent page makes ResolvePageList return nothing
// and report that page through its last argument.
TEST_P(PageListTable, NamesSortedDistinctPagesAndReadsBackItsOwnText) {
    const ListCase& c = GetParam();
    const std::optional<PageList> list = ParsePageList(QString::fromUtf8(c.text));
    ASSERT_EQ(list.has_value(), c.valid) << c.text;
    if (!list)
        return;
    // PageListText may write a list differently from the input, so its text is compared with the
    // text of the list read back from it, not with c.text.
    const std::optional<PageList> again = ParsePageList(PageListText(*list));
    ASSERT_TRUE(again.has_value()) << c.text;
    EXPECT_EQ(PageListText(*again), PageListText(*list)) << c.text;
    long long missing = 0;
    const std::optional<std::vector<int>> pages = ResolvePageList(*list, c.pageCount, &missing);
    // A failed resolve is compared as an empty list, which is what the rows with a missing page
    // hold. `missing` is looked at only in that case, so nothing is required of its value after
    // success.
    EXPECT_EQ(pages.value_or(std::vector<int>{}), c.pages) << c.text;
    EXPECT_EQ(pages.has_value() ? 0 : missing, c.missing) << c.text;
}

// "last,1,1-2" with 4 pages gives 4, 1, 1, 2, which must come out as 1, 2, 4. For "2,4-8" with 5
// pages the page reported is 8, the end of the range, not 6, the first one absent. Empty items and
// spaces make the whole text invalid.
INSTANTIATE_TEST_SUITE_P(
    Texts, PageListTable,
    ::testing::Values(ListCase{"1,3,5-7,last", 9, true, {1, 3, 5, 6, 7, 9}, 0},
                      ListCase{"last,1,1-2", 4, true, {1, 2, 4}, 0},
                      ListCase{"all,2", 3, true, {1, 2, 3}, 0}, ListCase{"first", 1, true, {1}, 0},
                      ListCase{"2,4-8", 5, true, {}, 8}, ListCase{"1,7", 5, true, {}, 7},
                      ListCase{"1,,2", 5, false, {}, 0}, ListCase{"1,", 5, false, {}, 0},
                      ListCase{"1, 2", 5, false, {}, 0}, ListCase{"", 5, false, {}, 0}));

// x and y hold distances without sign; a minus in the text shows up only in fromRight and
// fromBottom.
struct PositionCase {
    const char* text;
    bool valid;
    double x;
    bool fromRight;
    double y;
    bool fromBottom;
};

class PositionTable : public ::testing::TestWithParam<PositionCase> {};

// "12.5,-7.25" must give x 12.5 from the near edge and y 7.25 from the far one: the minus moves to
// the flag and the distance stays positive.
TEST_P(PositionTable, ReadsMillimetresAndWhichEdgeTheyCountFrom) {
    const PositionCase& c = GetParam();
    const std::optional<SealPosition> position = ParseSealPosition(QString::fromUtf8(c.text));
    ASSERT_EQ(position.has_value(), c.valid) << c.text;
    if (!position)
        return;
    EXPECT_DOUBLE_EQ(position->x.mm, c.x) << c.text;
    EXPECT_EQ(position->x.fromFarEdge, c.fromRight) << c.text;
    EXPECT_DOUBLE_EQ(position->y.mm, c.y) << c.text;
    EXPECT_EQ(position->y.fromFarEdge, c.fromBottom) << c.text;
}

// "-0" must count from the far edge although -0.0 equals 0 as a number, so the edge cannot be
// decided by testing for a value below zero. The limit of 100000 is itself accepted. "1e3", "nan"
// and "inf" are refused although common floating-point parsers read them, while "+3" and ".5" are
// allowed.
INSTANTIATE_TEST_SUITE_P(Texts, PositionTable,
                         ::testing::Values(PositionCase{"-15,15", true, 15, true, 15, false},
                                           PositionCase{"20,30", true, 20, false, 30, false},
                                           PositionCase{"12.5,-7.25", true, 12.5, false, 7.25,
                                                        true},
                                           PositionCase{"-0,-0", true, 0, true, 0, true},
                                           PositionCase{"0,0", true, 0, false, 0, false},
                                           PositionCase{"+3,.5", true, 3, false, 0.5, false},
                                           PositionCase{"100000,1", true, 100000, false, 1, false},
                                           PositionCase{"100001,1", false, 0, false, 0, false},
                                           PositionCase{"1e3,1", false, 0, false, 0, false},
                                           PositionCase{"nan,1", false, 0, false, 0, false},
                                           PositionCase{"inf,1", false, 0, false, 0, false},
                                           PositionCase{"1 ,2", false, 0, false, 0, false},
                                           PositionCase{"1,2,3", false, 0, false, 0, false},
                                           PositionCase{"1;2", false, 0, false, 0, false},
                                           PositionCase{",", false, 0, false, 0, false},
                                           PositionCase{"1,", false, 0, false, 0, false},
                                           PositionCase{"--1,2", false, 0, false, 0, false},
                                           PositionCase{"1,2mm", false, 0, false, 0, false}));

class PasswordFileTest : public ::testing::Test {
protected:
    // Each call truncates and rewrites the same file. The QFile closes, and so flushes, on return,
    // before the caller reads the path.
    QString write(const QByteArray& bytes) {
        const QString path = dir_.filePath(QStringLiteral("pw"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // GoogleTest builds a new fixture object for each test, so no file is carried over from one to
    // the next.
    QTemporaryDir dir_;
};

// Only the line break goes, as "\n" or "\r\n": the space at the end of "two words " and the tab
// belong to the password. An empty file or an empty first line is a password of length zero, not a
// failure, hence the check of has_value() before the comparison.
TEST_F(PasswordFileTest, TheFirstLineWithoutItsLineBreak) {
    const std::pair<QByteArray, QByteArray> cases[] = {{"secret\n", "secret"},
                                                       {"secret", "secret"},
                                                       {"secret\r\n", "secret"},
                                                       {"two words \nsecond line\n", "two words "},
                                                       {"\n", ""},
                                                       {"", ""},
                                                       {"パスワード\n", "パスワード"},
                                                       {"tab\there\n", "tab\there"}};
    for (const auto& [content, want] : cases) {
        const PasswordRead read = ReadPasswordFile(write(content));
        ASSERT_TRUE(read.password.has_value()) << content.toStdString();
        EXPECT_EQ(*read.password, want) << content.toStdString();
    }
}

TEST_F(PasswordFileTest, MissingHugeAndSpecialFilesAreRefused) {
    const PasswordRead missing = ReadPasswordFile(dir_.filePath(QStringLiteral("none")));
    EXPECT_FALSE(missing.password.has_value());
    // The system's error number has to survive in the result, so that a caller can tell an absent
    // file from other failures.
    EXPECT_EQ(missing.errorNumber, ENOENT);

    // One byte over the limit, the smallest size that must be refused. Here the reason is expected
    // as text in `error`.
    const PasswordRead huge = ReadPasswordFile(write(QByteArray(MaxPasswordFileSize + 1, 'x')));
    EXPECT_FALSE(huge.password.has_value());
    EXPECT_FALSE(huge.error.isEmpty());

    const PasswordRead folder = ReadPasswordFile(dir_.path());
    EXPECT_FALSE(folder.password.has_value());

    // A FIFO nobody writes to must not hold the program.
    const QString fifo = dir_.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // An ordinary blocking open for reading waits until a writer opens the other end, so if that
    // came back this test would hang rather than fail. The exact text shows that the file was
    // refused for its type and not read as empty.
    const PasswordRead pipe = ReadPasswordFile(fifo);
    EXPECT_FALSE(pipe.password.has_value());
    EXPECT_EQ(pipe.error, QStringLiteral("not a regular file"));
}

} // namespace
} // namespace sealora::pdf
