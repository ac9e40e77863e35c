// sealora-render as a user runs it: a settings file in, a PNG out, and clear
// failures that leave every file as it was.
#include "qpainter_canvas.h"
#include "render_cli_support.h"
#include "seal_image.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "qt_print.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace sealora {
namespace {

using test::Bytes;
using test::RunRender;
using RunResult = test::RenderRun;

// A scratch folder holding copies of the committed fixtures.
class Scratch {
public:
    // Tests work on copies, so a run that damages its input cannot touch the committed fixtures. A
    // constructor cannot use gtest's ASSERT macros, so a failed copy marks the test as failed but
    // lets it run on.
    Scratch() {
        for (const char* name : {"two_squares.ini", "bad_colour.stp"}) {
            const QString from = QStringLiteral(RENDER_FIXTURES "/") + QLatin1String(name);
            EXPECT_TRUE(QFile::copy(from, path(QLatin1String(name)))) << name;
        }
        // Stays empty: the failure cases pass it as the settings file and as the output, then
        // check that nothing was put in it.
        EXPECT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("sub")));
    }
    QString path(const QString& name) const { return dir_.filePath(name); }
    // Hidden files are listed too, so a temporary file left behind under a dot name shows up. The
    // listing does not go into subfolders and gives names only, not contents.
    QStringList entries() const {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                           QDir::Name);
    }

private:
    // Deletes the folder when the Scratch goes, so a path from path() is good only as long as its
    // Scratch lives.
    QTemporaryDir dir_;
};

// Both differences must exceed 40: pure red gives 255 and counts, white gives 0 and blue a
// negative number. A faint edge such as (255, 220, 220) gives 35 and is left out.
bool IsGlyphInk(QRgb rgb) {
    // Red characters, antialiased against the white cell; the outline is blue.
    return qRed(rgb) - qBlue(rgb) > 40 && qRed(rgb) - qGreen(rgb) > 40;
}

TEST(RenderCliTest, DrawsTheWorkedExampleSeal) {
    Scratch scratch;
    const QString input = scratch.path(QStringLiteral("two_squares.ini"));
    const QString output = scratch.path(QStringLiteral("seal.png"));
    // Taken before the run, as are the folder's entries: the checks below compare against this
    // state.
    const QByteArray before = Bytes(input);
    const QStringList entriesBefore = scratch.entries();

    const RunResult run = RunRender({input, output});
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
    EXPECT_EQ(Bytes(input), before) << "the settings file changed";
    QStringList expectedEntries = entriesBefore;
    expectedEntries << QStringLiteral("seal.png");
    // entries() comes sorted by name, so the appended name has to move to its place: seal.png
    // lands between bad_colour.stp and sub.
    expectedEntries.sort();
    EXPECT_EQ(scratch.entries(), expectedEntries);

    QImage image(output, "PNG");
    ASSERT_FALSE(image.isNull());
    // The checks below read fixed coordinates up to 106, so a picture of another size has to stop
    // the test here.
    ASSERT_EQ(image.size(), QSize(107, 107));

    // The outline: blue, from (1, 1) to (100, 100), corners included.
    for (const QPoint p : {QPoint(1, 1), QPoint(100, 1), QPoint(1, 100), QPoint(100, 100),
                           QPoint(50, 1), QPoint(1, 50), QPoint(100, 50), QPoint(50, 100)})
        EXPECT_EQ(image.pixel(p) & 0xFFFFFF, 0x0000FFu) << p.x() << "," << p.y();
    // One pixel outside the outline's corner must still be white paper. The mask drops the alpha
    // byte, so only the colour is compared.
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);

    // 12 pt is 16 px. Cell 12 sits at (72, 28), cell 41 at (6, 6).
    QFont font(SubstituteFaceName(QStringLiteral("ＭＳ Ｐゴシック")));
    font.setPixelSize(16);
    // The cells are measured from the font at run time, not written as fixed numbers, so they
    // follow whichever face this machine supplies for the name.
    PrepareDrawingFont(font);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QStringLiteral("■"));
    const int height = metrics.ascent() + metrics.descent();
    // The cell covers exactly width by height pixels: with a width of 16 it takes in x from 72 to
    // 87, and ink at 88 counts as outside.
    const QRect cell12(72, 28, width, height);
    const QRect cell41(6, 6, width, height);
    int in12 = 0;
    int in41 = 0;
    for (int y = 0; y < 107; ++y)
        for (int x = 0; x < 107; ++x) {
            // White paper and the blue outline both drop out here, so what remains has to lie in
            // one of the two cells.
            if (!IsGlyphInk(image.pixel(x, y)))
                continue;
            if (cell12.contains(x, y))
                ++in12;
            else if (cell41.contains(x, y))
                ++in41;
            else
                ADD_FAILURE() << "glyph pixel outside both cells at " << x << "," << y;
        }
    // A square of at least half an em each way in each cell.
    EXPECT_GE(in12, 64);
    // Half of the 16 px em is 8, and 8 times 8 is 64. Without these minimums two empty cells would
    // pass the equality check that follows.
    EXPECT_GE(in41, 64);
    // Both cells start on whole pixels, so the same glyph should get the same antialiasing and the
    // same count.
    EXPECT_EQ(in12, in41) << "the same glyph drew differently";
}

// With all three variables gone the program has to pick a platform without help. Exit code and
// picture size are enough here; RenderPlatformTest compares the bytes.
TEST(RenderCliTest, NeedsNoDisplay) {
    Scratch scratch;
    const QString output = scratch.path(QStringLiteral("seal.png"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const RunResult run = RunRender({scratch.path(QStringLiteral("two_squares.ini")), output}, env);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(QImage(output, "PNG").size(), QSize(107, 107));
}

TEST(RenderCliTest, ReplacesAnExistingOutput) {
    Scratch scratch;
    const QString output = scratch.path(QStringLiteral("seal.png"));
    {
        // The inner block closes the file before the program starts. Left open, its buffered text
        // could reach the disk after the new picture and spoil it.
        QFile old(output);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("not a picture");
    }
    const RunResult run = RunRender({scratch.path(QStringLiteral("two_squares.ini")), output});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(QImage(output, "PNG").size(), QSize(107, 107));
}

struct FailureCase {
    const char* name;
    // A function, not a finished list, because the cases are built when the tests are registered,
    // before the scratch folder of any test exists.
    std::function<QStringList(const Scratch&)> args;
    const char* message; // part of the one line on stderr
};

class RenderCliFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RenderCliFailureTest, ReportsAndLeavesFilesAlone) {
    const FailureCase& p = GetParam();
    Scratch scratch;
    const QString good = scratch.path(QStringLiteral("two_squares.ini"));
    const QString bad = scratch.path(QStringLiteral("bad_colour.stp"));
    const QByteArray goodBytes = Bytes(good);
    const QByteArray badBytes = Bytes(bad);
    const QStringList entries = scratch.entries();

    const RunResult run = RunRender(p.args(scratch));
    // Has to come before the exit code check: a run killed on timeout keeps the exit code -1,
    // which would pass as an ordinary failure.
    ASSERT_FALSE(run.crashed);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.errors.contains(QString::fromUtf8(p.message))) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.endsWith(QLatin1Char('\n'))) << run.errors.toStdString();
    // Together with the check above this means exactly one line: "a\n" passes, while "a\nb\n" has
    // two line breaks and fails.
    EXPECT_EQ(run.errors.count(QLatin1Char('\n')), 1) << run.errors.toStdString();

    EXPECT_EQ(Bytes(good), goodBytes);
    EXPECT_EQ(Bytes(bad), badBytes);
    EXPECT_EQ(scratch.entries(), entries) << "a file was created or removed";
    // entries() stops at the top folder, so a file written into sub would go unnoticed without
    // this check.
    EXPECT_TRUE(QDir(scratch.path(QStringLiteral("sub"))).isEmpty());
}

// The name need not exist; several cases rely on that to point at a missing file or folder.
QString In(const Scratch& s, const char* name) { return s.path(QLatin1String(name)); }

// gtest finds this through the argument's namespace, so it must stay beside FailureCase; without
// it a failing case would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Failures, RenderCliFailureTest,
    ::testing::Values(
        FailureCase{"missing_file",
                    [](const Scratch& s) {
                        // Scratch copies no file of this name, so the path is missing from the
                        // start.
                        return QStringList{In(s, "STAMP.INI"), In(s, "out.png")};
                    },
                    "no such settings file"},
        FailureCase{"bad_colour",
                    [](const Scratch& s) {
                        return QStringList{In(s, "bad_colour.stp"), In(s, "out.png")};
                    },
                    "'dark' is not a whole number"},
        FailureCase{"folder_as_settings",
                    [](const Scratch& s) { return QStringList{In(s, "sub"), In(s, "out.png")}; },
                    "not a regular file"},
        FailureCase{"output_folder_missing",
                    [](const Scratch& s) {
                        // The folder "none" does not exist, and the entries check also fails if
                        // the program creates it.
                        return QStringList{In(s, "two_squares.ini"), In(s, "none/out.png")};
                    },
                    "cannot write"},
        FailureCase{"output_is_a_folder",
                    [](const Scratch& s) {
                        return QStringList{In(s, "two_squares.ini"), In(s, "sub")};
                    },
                    "cannot write"},
        FailureCase{"output_is_the_settings_file",
                    [](const Scratch& s) {
                        // The same path twice: the comparison of goodBytes afterwards shows that
                        // the settings survived.
                        return QStringList{In(s, "two_squares.ini"), In(s, "two_squares.ini")};
                    },
                    "would overwrite the settings file"},
        // Qt's own options are not settings files: "-reverse" leaves one argument.
        FailureCase{"qt_option_is_not_an_argument",
                    [](const Scratch& s) {
                        return QStringList{QStringLiteral("-reverse"), In(s, "out.png")};
                    },
                    "usage"},
        FailureCase{"percent_in_the_name_is_reported_as_is",
                    [](const Scratch& s) {
                        // "%2" is also a place marker for QString::arg, so a message assembled by
                        // repeated arg calls could swallow part of the name. The expected text
                        // pins the name unchanged.
                        return QStringList{In(s, "a%2b.ini"), In(s, "out.png")};
                    },
                    "a%2b.ini: no such settings file"},
        FailureCase{"no_arguments", [](const Scratch&) { return QStringList{}; }, "usage"},
        FailureCase{"one_argument",
                    [](const Scratch& s) { return QStringList{In(s, "two_squares.ini")}; },
                    "usage"},
        FailureCase{"three_arguments",
                    [](const Scratch& s) {
                        return QStringList{In(s, "two_squares.ini"), In(s, "out.png"),
                                           In(s, "more.png")};
                    },
                    "usage"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace sealora
