// Where the file dialogs open: the remembered folder, else the documents
// folder, else home; the remembered folder's key in [Par], written only once
// a dialog was used and never at the cost of the file's encoding.
#include "code_page.h"
#include "dialog_folder.h"
#include "ini_document.h"
#include "settings_keys.h"
#include "settings_test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sealora {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;

// The text must fit code page 932: the result is unwrapped with value() and no check, so a literal
// with other characters breaks the test itself and not the code under test.
QByteArray Cp932(const char* utf8) {
    return codepage::EncodeCp932(QString::fromUtf8(utf8)).value();
}

// Paths are compared as std::string so that a failed expectation prints readable text.
std::string S(const QString& text) {
    return text.toStdString();
}

// A folder with "home", "home/文書", "elsewhere" and the file "afile" made,
// and "gone" missing.
class Folders {
public:
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return from the function and
    // so cannot be used in a constructor. A failed step is reported, but the test goes on.
    Folders() {
        EXPECT_TRUE(dir_.isValid());
        EXPECT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("home/文書")));
        EXPECT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("elsewhere")));
        // Opening for writing is enough to create the file; it stays empty and is closed when the
        // QFile goes out of scope.
        QFile file(dir_.filePath(QStringLiteral("afile")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Only builds a path below the temporary folder and does not look at the disk, which is how a
    // case can name "gone".
    QString operator()(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }

private:
    // Removes the whole tree on destruction, so paths handed out are good only while this object
    // lives.
    QTemporaryDir dir_;
};

// Folder names are relative to the temporary folder; the test turns inputs and expectation into
// full paths in the same way.
struct StartCase {
    const char* name;
    const char* remembered; // nullptr: none
    const char* documents;
    const char* expected;
};

class DialogStartFolderTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(DialogStartFolderTest, TakesTheFirstExistingFolder) {
    const StartCase& c = GetParam();
    const Folders f;
    // nullptr becomes an absent value, not an empty path; the empty path is tried in
    // EmptyDocumentsFallsBackToHome.
    const std::optional<QString> remembered =
        c.remembered ? std::optional<QString>(f(c.remembered)) : std::nullopt;
    const DialogFolderEnvironment env{f(c.documents), f("home")};
    EXPECT_EQ(S(DialogStartFolder(remembered, env)), S(f(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DialogStartFolderTest,
    ::testing::Values(StartCase{"FirstTimeDocuments", nullptr, "home/文書", "home/文書"},
                      StartCase{"FirstTimeDocumentsMissing", nullptr, "home/Documents", "home"},
                      StartCase{"RememberedWins", "elsewhere", "home/文書", "elsewhere"},
                      StartCase{"RememberedGoneDocuments", "gone", "home/文書", "home/文書"},
                      StartCase{"RememberedGoneDocumentsMissing", "gone", "home/Documents", "home"},
                      // A remembered name that is a file, not a folder, is no place to open.
                      StartCase{"RememberedIsAFile", "afile", "home/文書", "home/文書"}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty remembered name counts the same as none. The answer is "/h" whether or not such a
// folder exists, so home is the last resort and is not checked.
TEST(DialogStartFolder, EmptyDocumentsFallsBackToHome) {
    EXPECT_EQ(S(DialogStartFolder(std::nullopt, {QString(), QStringLiteral("/h")})), "/h");
    EXPECT_EQ(S(DialogStartFolder(QString(), {QString(), QStringLiteral("/h")})), "/h");
}

struct SaveCase {
    const char* name;
    const char* remembered; // nullptr: none
    const char* documents;
    const char* expected;
};

class DialogSaveFolderTest : public ::testing::TestWithParam<SaveCase> {};

// The answer of DialogSaveFolder for an unprivileged user, who cannot write
// in "locked": root may write everywhere, so under root the rule runs in a
// child that has become nobody (which owns "mine" then).
std::string SaveFolderAsAUser(const std::optional<QString>& remembered,
                              const DialogFolderEnvironment& env) {
    // The same number as in the chown calls of the test below; the two must agree, or the child
    // does not own the folders it is meant to be able to write in.
    constexpr uid_t Nobody = 65534;
    int pipe[2];
    if (::pipe(pipe) != 0)
        return "<no pipe>";
    // The rule runs in a child because giving up root cannot be undone: the test process keeps its
    // rights for the later tests and for removing the temporary folder.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        // Groups go first and the user last, since without root the process may no longer change
        // its groups. If a step fails the child exits with 3, so the rule is not run with root's
        // rights. A process that is not root skips all this and answers as itself.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(Nobody, Nobody, Nobody) != 0 ||
             ::setresuid(Nobody, Nobody, Nobody) != 0))
            ::_exit(3);
        // The answer goes back through the pipe as UTF-8. The child then leaves by _exit, which
        // runs no destructors or exit handlers; a normal return would carry on with the test in a
        // second process and delete the parent's temporary folder.
        const QByteArray text = DialogSaveFolder(remembered, env).toUtf8();
        ::_exit(::write(pipe[1], text.constData(), size_t(text.size())) == text.size() ? 0 : 4);
    }
    ::close(pipe[1]);
    // The parent's copy of the write end has to be closed before the loop below: read reports the
    // end only when no writer is left, so otherwise it would wait forever.
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    ::close(pipe[0]);
    // -1 does not decode as a normal exit, so if fork or waitpid failed and nothing was stored
    // here, the status check below still fails.
    int status = -1;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return text;
}

TEST_P(DialogSaveFolderTest, TakesTheFirstFolderThatCanBeWritten) {
    const SaveCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto at = [&dir](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
    for (const char* name : {"home", "mine", "locked", "home/文書", "home/locked"})
        ASSERT_TRUE(QDir().mkpath(at(name)));
    // QTemporaryDir makes its folder for the owner alone. Under root the child is another user and
    // needs the search right here to reach anything below.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    // Under root, home belongs to root and the child cannot write in it, yet two cases expect it:
    // home is returned without a test for writing.
    ASSERT_EQ(::chmod(QFile::encodeName(at("home")).constData(), 0755), 0);
    // Readable and searchable but not writable. The modes are set after all folders are made; the
    // locked ones stay empty, so they can still be removed at the end.
    for (const char* name : {"locked", "home/locked"})
        ASSERT_EQ(::chmod(QFile::encodeName(at(name)).constData(), 0555), 0);
    if (::geteuid() == 0) {
        for (const char* name : {"mine", "home/文書"})
            ASSERT_EQ(::chown(QFile::encodeName(at(name)).constData(), 65534, 65534), 0);
    }
    const std::optional<QString> remembered =
        c.remembered ? std::optional<QString>(at(c.remembered)) : std::nullopt;
    EXPECT_EQ(SaveFolderAsAUser(remembered, {at(c.documents), at("home")}), S(at(c.expected)));
}

// RememberedLockedDocumentsLocked walks the whole chain: "locked" exists but has mode 0555,
// "home/locked" likewise, so "home" is left.
INSTANTIATE_TEST_SUITE_P(
    Rules, DialogSaveFolderTest,
    ::testing::Values(SaveCase{"RememberedWritable", "mine", "home/文書", "mine"},
                      // The shipped examples after loading one of them.
                      SaveCase{"RememberedLockedDocuments", "locked", "home/文書", "home/文書"},
                      SaveCase{"RememberedLockedDocumentsLocked", "locked", "home/locked", "home"},
                      SaveCase{"RememberedGone", "gone", "home/文書", "home/文書"},
                      SaveCase{"NothingRememberedDocumentsMissing", nullptr, "home/gone", "home"}),
    [](const auto& info) { return std::string(info.param.name); });

// [Par] stands in the middle, so a line added at the end of the section can be told from one added
// at the end of the file. It has no remembered folder yet.
const char OldFile[] = "[Postion]\r\nFPos_Left=60\r\n[Par]\r\nｶﾞｲﾄﾞMSG=1\r\n"
                       "[書式]\r\nFont=ＭＳ Ｐゴシック\r\n";

TEST(RememberedDialogFolder, AbsentEmptyOrMissingFileGiveNone) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("STAMP.INI"));
    EXPECT_FALSE(RememberedDialogFolder(ini).has_value());
    WriteBytes(ini, Cp932(OldFile));
    EXPECT_FALSE(RememberedDialogFolder(ini).has_value());
    // The key with nothing after the equals sign gives no value, not an empty path.
    WriteBytes(ini, Cp932("[Par]\r\n最終ﾌｫﾙﾀﾞ=\r\n"));
    EXPECT_FALSE(RememberedDialogFolder(ini).has_value());
    // A folder that is no regular file is refused by the reader, not a crash.
    EXPECT_FALSE(RememberedDialogFolder(dir.path()).has_value());
}

TEST(RememberDialogFolder, WritesTheFolderOfTheFileIntoPar) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("STAMP.INI"));
    WriteBytes(ini, Cp932(OldFile));
    const QString folder = dir.filePath(QStringLiteral("印影/社印"));
    ASSERT_TRUE(QDir().mkpath(folder));

    // The image file itself is never created; only the folder part of its name matters.
    ASSERT_TRUE(RememberDialogFolder(ini, folder + QStringLiteral("/角印.STP")));

    // Only the one line is added, at the end of [Par]; the rest stays.
    const QByteArray expected = Cp932(
        ("[Postion]\r\nFPos_Left=60\r\n[Par]\r\nｶﾞｲﾄﾞMSG=1\r\n最終ﾌｫﾙﾀﾞ=" + folder.toStdString() +
         "\r\n[書式]\r\nFont=ＭＳ Ｐゴシック\r\n")
            .c_str());
    EXPECT_EQ(ReadBytes(ini).toStdString(), expected.toStdString());
    EXPECT_EQ(RememberedDialogFolder(ini).value_or(QStringLiteral("<none>")), folder);

    // A second file from the same folder leaves the file as it is; another
    // folder replaces the line.
    const QByteArray once = ReadBytes(ini);
    ASSERT_TRUE(RememberDialogFolder(ini, folder + QStringLiteral("/other.png")));
    EXPECT_EQ(ReadBytes(ini), once);
    // x.STP lies directly in the temporary folder, so that folder's own path is now the expected
    // value.
    ASSERT_TRUE(RememberDialogFolder(ini, dir.filePath(QStringLiteral("x.STP"))));
    EXPECT_EQ(S(RememberedDialogFolder(ini).value_or(QStringLiteral("<none>"))), S(dir.path()));
    // One occurrence shows that the old line was replaced and no second one added.
    EXPECT_EQ(ReadBytes(ini).count(Cp932("最終ﾌｫﾙﾀﾞ=")), 1);
}

TEST(RememberDialogFolder, RelativeNamesAreRememberedAbsolute) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("STAMP.INI"));
    // The current folder belongs to the whole process. It is put back before the result is
    // asserted, so a failure here does not leave later tests in a folder that has been deleted.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const bool written = RememberDialogFolder(ini, QStringLiteral("seal.STP"));
    QDir::setCurrent(before);
    ASSERT_TRUE(written);
    EXPECT_EQ(S(RememberedDialogFolder(ini).value_or(QStringLiteral("<none>"))),
              S(QDir(dir.path()).absolutePath()));
}

struct UnwritableCase {
    const char* name;
    const char* folder; // below the temporary folder
};

class RememberDialogFolderRefusedTest : public ::testing::TestWithParam<UnwritableCase> {};

// Names the file could not hold, or not read back as written: the file
// keeps its bytes and its code page.
TEST_P(RememberDialogFolderRefusedTest, LeavesTheFileAsItWas) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("STAMP.INI"));
    WriteBytes(ini, Cp932(OldFile));
    // The folder is not created, but that is not why it is refused: AUtf16FileTakesAnyName saves a
    // folder that does not exist either.
    const QString folder = dir.filePath(QString::fromUtf8(GetParam().folder));
    EXPECT_FALSE(RememberDialogFolder(ini, folder + QStringLiteral("/seal.png")));
    EXPECT_EQ(ReadBytes(ini), Cp932(OldFile));
    EXPECT_FALSE(RememberedDialogFolder(ini).has_value());
}

// The first three hold characters that code page 932 lacks. A line feed would split the value over
// two lines, and "spaced " would put a space at the very end of the value.
INSTANTIATE_TEST_SUITE_P(Names, RememberDialogFolderRefusedTest,
                         ::testing::Values(UnwritableCase{"Accented", "Café"},
                                           UnwritableCase{"Emoji", "seal🙂"},
                                           UnwritableCase{"Korean", "도장"},
                                           UnwritableCase{"LineFeed", "two\nlines"},
                                           UnwritableCase{"TrailingSpace", "spaced "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RememberDialogFolder, TooLongForAValueIsNotWritten) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("STAMP.INI"));
    WriteBytes(ini, Cp932(OldFile));
    // The slash and MaxValueLength letters make a value one character over the limit. All are
    // ASCII, so the length and not the encoding is the reason for the refusal.
    const QString deep = QStringLiteral("/") + QString(IniDocument::MaxValueLength, u'a');
    EXPECT_FALSE(RememberDialogFolder(ini, deep + QStringLiteral("/seal.png")));
    EXPECT_EQ(ReadBytes(ini), Cp932(OldFile));
}

TEST(RememberDialogFolder, AUtf16FileTakesAnyName) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("STAMP.INI"));
    // The same settings as before, but in UTF-16, which can hold the name that the Accented case
    // above sees refused.
    WriteBytes(ini, testing::Utf16LeWithMark(QString::fromUtf8(OldFile)));
    const QString folder = dir.filePath(QStringLiteral("Café"));
    ASSERT_TRUE(RememberDialogFolder(ini, folder + QStringLiteral("/seal.png")));
    EXPECT_EQ(S(RememberedDialogFolder(ini).value_or(QStringLiteral("<none>"))), S(folder));
    // FF FE is the little-endian byte order mark: the file was written back in its own encoding.
    EXPECT_TRUE(ReadBytes(ini).startsWith("\xFF\xFE"));
}

TEST(RememberDialogFolder, AFileThatCannotBeReadIsNotReplaced) {
    QTemporaryDir dir;
    // A folder in the settings file's place: reading it for writing fails.
    const QString ini = dir.filePath(QStringLiteral("STAMP.INI"));
    ASSERT_TRUE(QDir().mkdir(ini));
    EXPECT_FALSE(RememberDialogFolder(ini, dir.filePath(QStringLiteral("seal.png"))));
    EXPECT_TRUE(QFileInfo(ini).isDir());
}

TEST(ExamplesFolder, BesideTheExecutableThenOnTheDataPath) {
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("prefix"));
    const QString installed = prefix + QStringLiteral("/share/sealora/examples");
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/sealora/examples")));
    // The environment is shared by the whole process, so both variables are saved here and put
    // back before the first expectation. Pointing XDG_DATA_HOME at a folder that does not exist
    // keeps the user's own data from being found.
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("nothing"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data));

    // Asked before the installed folder exists, so only the data path can answer. The same call
    // after mkpath must prefer the folder beside the executable, although the one on the data path
    // is still there; the order of these lines matters.
    const QString onPath = ExamplesFolder(prefix + QStringLiteral("/bin"));
    ASSERT_TRUE(QDir().mkpath(installed));
    const QString beside = ExamplesFolder(prefix + QStringLiteral("/bin"));
    // Now neither variable leads to an existing folder and the executable's folder has no examples
    // near it, so the result is empty.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("nothing"))));
    const QString none = ExamplesFolder(dir.filePath(QStringLiteral("elsewhere/bin")));
    qputenv("XDG_DATA_HOME", oldHome);
    qputenv("XDG_DATA_DIRS", oldDirs);

    EXPECT_EQ(S(onPath), S(data + QStringLiteral("/sealora/examples")));
    EXPECT_EQ(S(beside), S(installed));
    EXPECT_EQ(S(none), "");
}

} // namespace
} // namespace sealora
