// The rules behind the main window's commands, without any window.

#include "command_rules.h"
#include "seal_image.h"
#include "seal_settings.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <climits>
#include <functional>
#include <ostream>
#include <string>

namespace sealora {
namespace {

// Lets the tables keep their texts as plain char literals, which are read as UTF-8, Japanese names
// included.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// --- StripExtension and the save target -------------------------------------

struct PathCase {
    // The path as the user might have typed it, before any cutting or trimming.
    const char* chosen;
    // Expected from StripExtension alone, which keeps surrounding spaces.
    const char* stripped;
    // Expected from NamedCopyTarget: the stripped path, trimmed at both ends, with ".STP" added.
    const char* target;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.chosen;
}

class NamedCopyPaths : public ::testing::TestWithParam<PathCase> {};

// Both functions get the same raw path. The cut comes at the first dot after the last slash, so
// "seal.bak.stp" loses both endings. Trimming has to follow the cut: in "  /home/u/seal \t.stp"
// the space and tab reach the end of the text only once ".stp" is gone, and trimming first would
// leave them in front of ".STP".
TEST_P(NamedCopyPaths, CutAtTheFileNamesFirstDotAndEndInUpperCaseStp) {
    const PathCase& c = GetParam();
    EXPECT_EQ(StripExtension(U(c.chosen)).toStdString(), std::string(c.stripped));
    EXPECT_EQ(NamedCopyTarget(U(c.chosen)).toStdString(), std::string(c.target));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamedCopyPaths,
    ::testing::Values(
        PathCase{"/home/u/seal", "/home/u/seal", "/home/u/seal.STP"},
        PathCase{"/home/u/seal.stp", "/home/u/seal", "/home/u/seal.STP"},
        PathCase{"/home/u/seal.bak.stp", "/home/u/seal", "/home/u/seal.STP"},
        PathCase{"/home/u/seal.STP", "/home/u/seal", "/home/u/seal.STP"},
        // A dot in a folder name is no extension.
        PathCase{"/tmp/印鑑.old/社印.stp", "/tmp/印鑑.old/社印", "/tmp/印鑑.old/社印.STP"},
        PathCase{"/tmp/印鑑.old/社印", "/tmp/印鑑.old/社印", "/tmp/印鑑.old/社印.STP"},
        // A name that is all extension keeps its folder only.
        PathCase{"/home/u/.hidden", "/home/u/", "/home/u/.STP"},
        PathCase{"seal.x.y", "seal", "seal.STP"},
        // Spaces and control characters go from both ends, after the cut.
        PathCase{"  /home/u/seal \t.stp", "  /home/u/seal \t", "/home/u/seal.STP"},
        PathCase{"/home/u/my seal.stp", "/home/u/my seal", "/home/u/my seal.STP"}));

struct TrimCase {
    QString in;
    QString out;
};

// Code 0x7F counts as a control character along with those below the space. Padding goes only from
// the ends, so the blank inside "a b" stays.
TEST(TrimSpacesAndControls, RemovesOnlyAsciiSpaceAndControlsAtTheEnds) {
    const TrimCase cases[] = {
        {QStringLiteral(" a "), QStringLiteral("a")},
        {QStringLiteral("\t\r\n a b \x01"), QStringLiteral("a b")},
        {QStringLiteral("\x7f"
                        "x"
                        "\x7f"),
         QStringLiteral("x")},
        // An ideographic space is text, not padding.
        {QStringLiteral("\u3000a\u3000"), QStringLiteral("\u3000a\u3000")},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
    };
    // QString treats a null and an empty string as equal, so the rows that expect QString() accept
    // either.
    for (const TrimCase& c : cases)
        EXPECT_EQ(TrimSpacesAndControls(c.in), c.out) << c.in.toStdString();
}

// --- Box layout ----------------------------------------------------------------

struct BoxCase {
    // The four frame edges as they are stored in the seal settings; right may lie left of left,
    // and bottom above top.
    int frameLeft, frameTop, frameRight, frameBottom;
    int areaWidth, areaHeight;
    // The box's position and size in the coordinates of the area; the position is negative when
    // the box is larger than the area.
    QRect expected;
};

void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << "frame " << c.frameLeft << "," << c.frameTop << "-" << c.frameRight << ","
        << c.frameBottom << " in " << c.areaWidth << "x" << c.areaHeight;
}

class SealBoxLayout : public ::testing::TestWithParam<BoxCase> {};

// Each side of the box is the far edge minus the near edge plus 8, so 3 to 100 gives 105. The
// position is half of what the area has left over, with ties going to the even number: in a width
// of 110, 5 is left and 2.5 becomes 2; in a height of 112, 7 is left and 3.5 becomes 4.
TEST_P(SealBoxLayout, SizedFromTheFrameAndCentredHalfToEven) {
    const BoxCase& c = GetParam();
    // Only the frame edges differ from the default seal, so a failing row points to the frame
    // arithmetic.
    SealSettings seal = DefaultSeal();
    seal.FrameLeft = c.frameLeft;
    seal.FrameTop = c.frameTop;
    seal.FrameRight = c.frameRight;
    seal.FrameBottom = c.frameBottom;
    EXPECT_EQ(SealBoxGeometry(seal, QSize(c.areaWidth, c.areaHeight)), c.expected);
}

// The sides are held between 1 and MaxSealImageSide before centring. Frame 50 to 20 would give
// -22, so it becomes 1 and lands at (11 - 1) / 2 = 5. From INT_MIN to INT_MAX the difference does
// not fit an int; the side is capped at 16384 and the position is (100 - 16384) / 2 = -8142.
INSTANTIATE_TEST_SUITE_P(Cases, SealBoxLayout,
                         ::testing::Values(
                             // Box 105 x 105. Differences 5 -> 2, 7 -> 4 (ties to even), 6 -> 3.
                             BoxCase{3, 3, 100, 100, 110, 112, QRect(2, 4, 105, 105)},
                             BoxCase{3, 3, 100, 100, 111, 109, QRect(3, 2, 105, 105)},
                             BoxCase{3, 3, 100, 100, 105, 105, QRect(0, 0, 105, 105)},
                             // Smaller area: -1 -> 0, -3 -> -2, -4 -> -2.
                             BoxCase{3, 3, 100, 100, 104, 102, QRect(0, -2, 105, 105)},
                             BoxCase{3, 3, 100, 100, 101, 50, QRect(-2, -28, 105, 105)},
                             // The default frame: 17 x 17.
                             BoxCase{1, 1, 10, 10, 158, 80, QRect(70, 32, 17, 17)},
                             // The box's own width, not the frame's right edge, counts.
                             BoxCase{40, 10, 60, 50, 40, 60, QRect(6, 6, 28, 48)},
                             // A frame that leaves no positive size keeps a 1 x 1 box.
                             BoxCase{50, 50, 20, 10, 11, 11, QRect(5, 5, 1, 1)},
                             // Extreme values from a hand-edited file do not overflow.
                             BoxCase{INT_MIN, INT_MIN, INT_MAX, INT_MAX, 100, 100,
                                     QRect(-8142, -8142, MaxSealImageSide, MaxSealImageSide)}));

// Frame edges and whether a stamp of that size is allowed. The rows sit right at the limit: 0 to
// 16376 gives 16384 and fits, while -5 to 16372 gives 16385 and does not.
struct StampSizeCase {
    int frameLeft, frameTop, frameRight, frameBottom;
    bool fits;
};

void PrintTo(const StampSizeCase& c, std::ostream* os) {
    *os << "frame " << c.frameLeft << "," << c.frameTop << "-" << c.frameRight << ","
        << c.frameBottom;
}

class StampSize : public ::testing::TestWithParam<StampSizeCase> {};

// One side over the limit is enough to refuse the seal, so the rows exceed it in width and in
// height separately.
TEST_P(StampSize, FitsWhileNeitherSidePassesTheImageLimit) {
    const StampSizeCase& c = GetParam();
    SealSettings seal = DefaultSeal();
    seal.FrameLeft = c.frameLeft;
    seal.FrameTop = c.frameTop;
    seal.FrameRight = c.frameRight;
    seal.FrameBottom = c.frameBottom;
    EXPECT_EQ(StampFits(seal), c.fits);
    // Exactly the seals the stamp can make an image of.
    if (!c.fits) {
        // Ties the size rule to the drawing code: a seal that StampFits refuses must also yield a
        // null image from RenderSealImage. Rendering is tried only for the refused rows, so no
        // huge image is built here.
        EXPECT_TRUE(RenderSealImage(seal).isNull());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StampSize,
    ::testing::Values(StampSizeCase{1, 1, 10, 10, true},
                      // A side of exactly 16384 (frame + 8) is the largest that fits.
                      StampSizeCase{0, 0, 16376, 10, true}, StampSizeCase{0, 0, 10, 16376, true},
                      StampSizeCase{0, 0, 16377, 10, false}, StampSizeCase{0, 0, 10, 16377, false},
                      StampSizeCase{-5, 3, 16372, 10, false},
                      // A frame with no positive size draws a 1 x 1 box.
                      StampSizeCase{50, 50, 20, 10, true},
                      // Extremes from a hand-edited file do not overflow.
                      StampSizeCase{INT_MIN, 0, INT_MAX, 10, false},
                      StampSizeCase{INT_MAX, INT_MAX, INT_MIN, INT_MIN, true}));

// The limit is written out as digits in the expected text, so a change to the 16384 limit has to
// be carried into this message as well. The two sentences are separated by a carriage return, not
// a line feed.
TEST(StampTooLargeMessage, NamesTheLimitInTheProgramsWords) {
    EXPECT_EQ(StampTooLargeMessage(),
              QString::fromUtf8("印影が大きすぎるため押印できません。\r"
                                "印影の縦横は16384ピクセル以下にして下さい。"));
}

TEST(FittedDrawingArea, IsAFewPixelsLargerThanTheBoxWhateverItsSize) {
    // The margin is a fixed 4 pixels in width and 2 in height, not a share of the box: 17 x 17
    // gives 21 x 19. Under the centring rule above that leaves 2 pixels at the left and 1 at the
    // top.
    for (const QSize box : {QSize(17, 17), QSize(105, 105), QSize(28, 150), QSize(1, 1)}) {
        const QSize area = FittedDrawingArea(box);
        EXPECT_EQ(area.width() - box.width(), 4) << box.width();
        EXPECT_EQ(area.height() - box.height(), 2) << box.height();
    }
}

// --- Guide flag ----------------------------------------------------------------

struct GuideCase {
    // The stored number. It comes from a file that can be edited by hand, so values other than 0
    // and 1 must be handled too.
    int flag;
    bool checkMark;
    // Only 1 turns into 0; every other value in the table turns into 1.
    int toggled;
    // The flag after OK with the box ticked: 0 in every row, whatever it was before.
    int afterOkTicked;
    // The flag after OK with the box clear: unchanged, even for odd values such as 2 or -1.
    int afterOkClear;
};

TEST(GuideFlag, CheckMarkToggleAndOkFollowTheFlagRules) {
    const GuideCase cases[] = {
        {1, true, 0, 0, 1},
        {0, false, 1, 0, 0},
        // Values from a hand-edited file: no check mark, and the first toggle
        // makes them 1.
        {2, false, 1, 0, 2},
        {-1, false, 1, 0, -1},
    };
    for (const GuideCase& c : cases) {
        EXPECT_EQ(GuideCheckMark(c.flag), c.checkMark) << c.flag;
        EXPECT_EQ(ToggledGuideFlag(c.flag), c.toggled) << c.flag;
        EXPECT_EQ(GuideFlagAfterOk(c.flag, true), c.afterOkTicked) << c.flag;
        EXPECT_EQ(GuideFlagAfterOk(c.flag, false), c.afterOkClear) << c.flag;
    }
}

TEST(HelpMessage, HasFiveCarriageReturnSeparatedLinesNamingTheDeveloper) {
    const QString help = HelpMessage();
    // Lines are separated by carriage returns alone. With none at the end, five lines mean exactly
    // four separators.
    EXPECT_FALSE(help.contains(QLatin1Char('\n')));
    EXPECT_FALSE(help.endsWith(QLatin1Char('\r')));
    const QStringList lines = help.split(QLatin1Char('\r'));
    // Must be a fatal check, because the lines below index up to lines[4].
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(
        lines[0],
        QStringLiteral("\u3000\u3000\u3000\u3000\u3000\u3000■■■ \u3000Sealora－Ⅴ（角印） ■■■"));
    // Repeats the start of the title with the ideographic spaces given as a count, since six of
    // them are hard to tell from five in a literal.
    EXPECT_TRUE(lines[0].startsWith(QString(6, QChar(0x3000)) + QStringLiteral("■■■ \u3000")));
    EXPECT_TRUE(lines[1].startsWith(QString(10, QChar(0x3000)) + QStringLiteral("(Ver3.0)")));
    EXPECT_EQ(lines[2], QStringLiteral("■Sealora－Ⅴ（以下本ソフトと言う）は") +
                            QStringLiteral("Sealora開発チーム") +
                            QStringLiteral("が開発したソフトです。"));
    // The blank line comes from two carriage returns in a row and sets the closing paragraph
    // apart.
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_EQ(lines[4],
              QStringLiteral(
                  "■ツール「ガイドメッセージ」のメニューでチェックを入れて、「押印」ボタンを押すと"
                  "、エクセルやワードなどでの具体的使い方を説明したガイドが表示されます。"));
}

// --- Password texts and checks ------------------------------------------------

TEST(PasswordTexts, NameTheInitialPasswordWithTheirOwnBrackets) {
    // Both texts are built from InitialPassword(), so the password shown to the user cannot drift
    // from the one the program starts with. The brackets differ: the hint opens with a half-width
    // one and closes with a full-width one, while the help text uses half-width ones on both
    // sides.
    const QString initial = InitialPassword();
    EXPECT_EQ(PasswordHintText(),
              QStringLiteral("★旧ﾊﾟｽﾜｰﾄﾞの初期値は\uFF62") + initial + QStringLiteral("」です。"));
    EXPECT_EQ(PasswordHelpText(), QStringLiteral("初期ﾊﾟｽﾜｰﾄﾞ(旧ﾊﾟｽﾜｰﾄﾞ)は、\uFF62") + initial +
                                      QStringLiteral("\uFF63です。"));
}

struct ChangeCase {
    const char* name;
    bool oldMatches;
    QString newPassword;
    QString confirmation;
    const char* expected; // nullptr: accepted
};

// The order is old password, then empty new password, then confirmation. Several rows break two
// rules at once to prove it: a wrong old password with an empty new one reports only the old
// password, and an empty new password with confirmation "x" is reported as empty, not as a
// mismatch. Comparison is exact, so case and trailing spaces count.
TEST(CheckPasswordChange, TestsInOrderAndStopsAtTheFirstFailure) {
    const ChangeCase cases[] = {
        {"wrong old, empty new", false, QString(), QString(), "旧パスワードが違います。"},
        {"wrong old, mismatch", false, QStringLiteral("a"), QStringLiteral("b"),
         "旧パスワードが違います。"},
        {"empty new", true, QString(), QString(), "新パスワードを入力して下さい。"},
        {"empty new, non-empty confirmation", true, QString(), QStringLiteral("x"),
         "新パスワードを入力して下さい。"},
        {"mismatch", true, QStringLiteral("abc"), QStringLiteral("abd"),
         "新パスワードを再確認して下さい。"},
        {"case differs", true, QStringLiteral("Abc"), QStringLiteral("abc"),
         "新パスワードを再確認して下さい。"},
        {"trailing space differs", true, QStringLiteral("abc"), QStringLiteral("abc "),
         "新パスワードを再確認して下さい。"},
        {"accepted", true, QStringLiteral("secret"), QStringLiteral("secret"), nullptr},
        {"spaces only is not empty", true, QStringLiteral("   "), QStringLiteral("   "), nullptr},
    };
    for (const ChangeCase& c : cases) {
        // Created anew for each row, so the calls recorded belong to that row alone.
        QStringList asked;
        // The check of the old password is passed in as a function, so the rule can be tested
        // without a stored password. The lambda records what it was asked and gives the row's
        // answer.
        const QString result = CheckPasswordChange(
            [&](const QString& typed) {
                asked << typed;
                return c.oldMatches;
            },
            QStringLiteral("old"), c.newPassword, c.confirmation);
        // An empty result means the change is accepted; anything else is the message for the user.
        EXPECT_EQ(result, c.expected ? U(c.expected) : QString()) << c.name;
        // The old password is asked about exactly once, and first.
        EXPECT_EQ(asked, QStringList{QStringLiteral("old")}) << c.name;
    }
}

} // namespace
} // namespace sealora
