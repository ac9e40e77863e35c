// sealora-render with the 丸印 and the 日付印: the kind a file chooses, the
// date --date fixes, and the 角印 left as it was.
#include "code_page.h"
#include "render_cli_support.h"
#include "render_test_support.h"
#include "round_seals.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace sealora {
namespace {

using test::Bytes;
using test::RunRender;

// Each test gets its own object and with it a new, empty folder, so the same file names can be
// used in several tests.
class KindsFolder : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // Takes UTF-8 as the source has it and stores CP932. It returns the path even if the file
    // could not be opened, but the test is then already marked as failed.
    QString Write(const char* name, const char* utf8) const {
        const QString path = Path(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(codepage::EncodeCp932(QString::fromUtf8(utf8)).value());
        return path;
    }
};

// 印種類=2 chooses the 日付印. No 直径 is given, so the side of 15 the first test expects is the default.
const char DateSeal[] = "[Par]\r\n印種類=2\r\n[日付印]\r\n日付書式=2\r\n";

TEST_F(KindsFolder, TheSameDateGivesTheSameBytesAndAnotherDateOthers) {
    const QString seal = Write("date.ini", DateSeal);
    for (const char* format : {"png", "svg"}) {
        SCOPED_TRACE(format);
        const QString ext = QString::fromLatin1(format);
        const QString a = Path("a.") + ext;
        const QString b = Path("b.") + ext;
        const QString c = Path("c.") + ext;
        // The first two runs give the same day in the two ways an option can be written, "--date
        // X" and "--date=X", so equal bytes also show that both are read alike. The third moves
        // one day on, across a month's end.
        ASSERT_EQ(RunRender({QStringLiteral("--date"), QStringLiteral("2019-04-30"), seal, a}).exitCode, 0);
        ASSERT_EQ(RunRender({QStringLiteral("--date=2019-04-30"), seal, b}).exitCode, 0);
        ASSERT_EQ(RunRender({QStringLiteral("--date"), QStringLiteral("2019-05-01"), seal, c}).exitCode, 0);
        // Two empty or missing outputs would compare equal, so there must be something in the file
        // first.
        EXPECT_FALSE(Bytes(a).isEmpty());
        EXPECT_EQ(Bytes(a), Bytes(b));
        EXPECT_NE(Bytes(a), Bytes(c));
    }
    // Only the PNG is measured; a.png is still there from the first round of the loop.
    const QImage image(Path("a.png"));
    EXPECT_EQ(image.width(), RoundSealBoxSide(15));
    EXPECT_EQ(image.height(), RoundSealBoxSide(15));
}

TEST_F(KindsFolder, EachKindDrawsItsOwnSeal) {
    const QString round = Write("round.ini", "[Par]\r\n印種類=1\r\n[丸印]\r\n直径=20\r\n");
    ASSERT_EQ(RunRender({round, Path("round.png")}).exitCode, 0);
    // The size follows the file's 直径=20, unlike the default of the date seal above.
    EXPECT_EQ(QImage(Path("round.png")).width(), RoundSealBoxSide(20));
    // The same file as a 角印: the kind's section alone changes nothing.
    const QString square = Write("square.ini", "[丸印]\r\n直径=20\r\n[Postion]\r\nKTX=30\r\nKTY=30\r\n");
    const QString plain = Write("plain.ini", "[Postion]\r\nKTX=30\r\nKTY=30\r\n");
    ASSERT_EQ(RunRender({square, Path("square.png")}).exitCode, 0);
    // The fixed date must leave a seal without a date as it is, so this run has --date and the one
    // before has not.
    ASSERT_EQ(RunRender({QStringLiteral("--date"), QStringLiteral("2000-01-01"), plain,
                         Path("plain.png")}).exitCode, 0);
    EXPECT_EQ(Bytes(Path("square.png")), Bytes(Path("plain.png")));
    // For KTX=30 the width is 30 - 1 + 8 = 37.
    EXPECT_EQ(QImage(Path("plain.png")).width(), 30 - 1 + 8);
}

TEST_F(KindsFolder, ABadDateIsAUsageError) {
    const QString seal = Write("date.ini", DateSeal);
    // In turn: a day that does not exist, the parts in another order, a month and day without
    // leading zeros, an empty value, and a word.
    for (const char* bad : {"2026-02-30", "16.12.2026", "2026-1-5", "", "today"}) {
        SCOPED_TRACE(bad);
        const test::RenderRun run =
            RunRender({QStringLiteral("--date"), QString::fromLatin1(bad), seal, Path("x.png")});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.errors.count(u'\n'), 1) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QStringLiteral("--date"))) << run.errors.toStdString();
        // The date is refused before any output is made. All rounds share x.png, so a file made in
        // one would fail the later ones too.
        EXPECT_FALSE(QFile::exists(Path("x.png")));
    }
}

TEST(RenderCliKindsTest, HelpListsTheDateOption) {
    const test::RenderRun run = RunRender({QStringLiteral("--help")});
    ASSERT_EQ(run.exitCode, 0);
    // The help is read from standard output, not from the errors.
    EXPECT_TRUE(run.out.contains("--date YYYY-MM-DD"));
}

} // namespace
} // namespace sealora
