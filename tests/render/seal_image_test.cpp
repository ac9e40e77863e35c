// Colour values, face substitution, the window font and whole seal images.
#include "draw_seal.h"
#include "seal_image.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QPalette>

#include "qt_print.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

namespace sealora {
namespace {

// Checks how colour values become screen colours, how Windows font names are replaced, and what
// rendered seal images contain, down to single pixels. The parameterised suites run tables of case
// structs through one test body each. The image tests start from Seal(), which puts a frame on the
// default settings, then adjust a few fields and inspect the QImage from RenderSealImage. The
// application palette is shared state: expected colours are read from it, and one test swaps it
// and must put it back. The tests need a running QGuiApplication, a palette with a white window,
// and the IPA fonts installed.
struct ColourCase {
    const char* name;
    ColorValue value;
    QRgb rgb;
};

class ResolveColorTest : public ::testing::TestWithParam<ColourCase> {};

// The value holds red in its lowest byte and blue in the third, the reverse of QRgb: "mixed",
// 0x00804020, has red 0x20, green 0x40 and blue 0x80, so it reads 0x204080. The mask drops the
// alpha byte, which QColor::rgb() sets to 0xFF.
TEST_P(ResolveColorTest, ReadsBlueGreenRed) {
    EXPECT_EQ(ResolveColor(GetParam().value).rgb() & 0xFFFFFF, GetParam().rgb)
        << std::hex << GetParam().value;
}

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ColourCase.
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

// "high_byte" loses its 0x12 and leaves blue 0x34, green 0x56, red 0x78, hence 0x785634. The
// lambda's strings become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Ordinary, ResolveColorTest,
    ::testing::Values(ColourCase{"red", 0x000000FF, 0xFF0000},
                      ColourCase{"blue", 0x00FF0000, 0x0000FF},
                      ColourCase{"green", 0x00008000, 0x008000},
                      ColourCase{"mixed", 0x00804020, 0x204080},
                      ColourCase{"white", 0x00FFFFFF, 0xFFFFFF},
                      ColourCase{"black", 0x00000000, 0x000000},
                      // Other high bytes than 0xFF: the low 24 bits.
                      ColourCase{"none", 0x1FFFFFFF, 0xFFFFFF},
                      ColourCase{"default", 0x20000000, 0x000000},
                      ColourCase{"high_byte", 0x12345678, 0x785634},
                      // System colours without a meaning draw black.
                      ColourCase{"system_25", 0xFF000019, 0x000000},
                      ColourCase{"system_31", 0xFF00001F, 0x000000},
                      ColourCase{"system_255", 0xFF0000FF, 0x000000}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

struct SystemCase {
    const char* name;
    unsigned index;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

class SystemColourTest : public ::testing::TestWithParam<SystemCase> {};

TEST_P(SystemColourTest, ComesFromThePalette) {
    const SystemCase& p = GetParam();
    const QColor expected = QGuiApplication::palette().color(p.group, p.role);
    // Whole QColor objects are compared here, so alpha has to match as well as the three channels.
    EXPECT_EQ(ResolveColor(SystemColorBase + p.index), expected);
    // Only the low byte is the index.
    EXPECT_EQ(ResolveColor(SystemColorBase + 0x00ABCD00 + p.index), expected);
}

void PrintTo(const SystemCase& c, std::ostream* os) { *os << c.name; }

// "gray_text" is the one row that reads the Disabled group; the same Text role in the Active group
// is what "window_text" expects.
INSTANTIATE_TEST_SUITE_P(
    Indices, SystemColourTest,
    ::testing::Values(SystemCase{"window", 5, QPalette::Active, QPalette::Base},
                      SystemCase{"window_text", 8, QPalette::Active, QPalette::Text},
                      SystemCase{"btn_face", 15, QPalette::Active, QPalette::Button},
                      SystemCase{"btn_text", 18, QPalette::Active, QPalette::ButtonText},
                      SystemCase{"highlight", 13, QPalette::Active, QPalette::Highlight},
                      SystemCase{"highlight_text", 14, QPalette::Active, QPalette::HighlightedText},
                      SystemCase{"gray_text", 17, QPalette::Disabled, QPalette::Text},
                      SystemCase{"info_bk", 24, QPalette::Active, QPalette::ToolTipBase},
                      SystemCase{"menu_text", 7, QPalette::Active, QPalette::WindowText}),
    [](const ::testing::TestParamInfo<SystemCase>& info) { return std::string(info.param.name); });

// A plain TEST can share this suite name because the parameterised cases are registered under the
// "Ordinary/" prefix.
TEST(ResolveColorTest, WindowColourIsTheOffscreenWhite) {
    // The palette the images are drawn against: white window, black text.
    EXPECT_EQ(ResolveColor(clWindow).rgb() & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(ResolveColor(SystemColorBase + 8).rgb() & 0xFFFFFF, 0x000000u);
}

struct FaceCase {
    const char* face;
    const char* substitute;
};

class SubstituteFaceTest : public ::testing::TestWithParam<FaceCase> {};

TEST_P(SubstituteFaceTest, MapsWindowsFacesToInstalledOnes) {
    const QString face = QString::fromUtf8(GetParam().face);
    const QString substitute = QString::fromUtf8(GetParam().substitute);
    EXPECT_EQ(SubstituteFaceName(face), substitute) << GetParam().face;
    // QFontInfo reports the font really chosen, so a missing IPA font shows up as another family.
    // Other names, such as Arial, are not looked up and need not be installed.
    if (substitute.startsWith(QLatin1String("IPA"))) {
        // The substitute is really installed and is what a font of that name gets.
        EXPECT_EQ(QFontInfo(QFont(substitute)).family(), substitute);
    }
}

void PrintTo(const FaceCase& c, std::ostream* os) { *os << c.face; }

// Full-width and half-width letters, letter case, half-width katakana and a wide or missing space
// must not change the result. The name has to match as a whole: a leading "@" or a trailing "2"
// leaves it untouched.
INSTANTIATE_TEST_SUITE_P(
    Faces, SubstituteFaceTest,
    ::testing::Values(FaceCase{"ＭＳ Ｐゴシック", "IPAPGothic"}, FaceCase{"ＭＳ ゴシック", "IPAGothic"},
                      FaceCase{"ＭＳ Ｐ明朝", "IPAPMincho"}, FaceCase{"ＭＳ 明朝", "IPAMincho"},
                      FaceCase{"ＭＳ ＵＩ Gothic", "IPAPGothic"},
                      FaceCase{"MS PGothic", "IPAPGothic"}, FaceCase{"MS Gothic", "IPAGothic"},
                      FaceCase{"MS PMincho", "IPAPMincho"}, FaceCase{"MS Mincho", "IPAMincho"},
                      FaceCase{"MS UI Gothic", "IPAPGothic"}, FaceCase{"ms pgothic", "IPAPGothic"},
                      FaceCase{"MS ゴシック", "IPAGothic"}, FaceCase{"ＭＳ　Ｐゴシック", "IPAPGothic"},
                      FaceCase{"ms ｺﾞｼｯｸ", "IPAGothic"}, FaceCase{"MSGothic", "IPAGothic"},
                      // Anything else stays as it is.
                      FaceCase{"Arial", "Arial"}, FaceCase{"", ""},
                      FaceCase{"IPAMincho", "IPAMincho"}, FaceCase{"MS Sans Serif", "MS Sans Serif"},
                      FaceCase{"@ＭＳ ゴシック", "@ＭＳ ゴシック"},
                      FaceCase{"ＭＳ ゴシック2", "ＭＳ ゴシック2"}));

TEST(WindowFontTest, IsTheProportionalGothicAtTwelvePixels) {
    const QFont font = WindowFont();
    EXPECT_EQ(font.pixelSize(), 12);
    // The family is asked of QFontInfo, not of the font itself, which would only repeat the
    // requested name.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("IPAPGothic"));
    EXPECT_EQ(font.hintingPreference(), QFont::PreferFullHinting);
    EXPECT_TRUE(font.styleStrategy() & QFont::NoSubpixelAntialias);
}

// The edges are stored as given, without ordering them, so callers can pass reversed or extreme
// frames. Everything else keeps its default, including the red pen that later tests expect.
SealSettings Seal(int l, int t, int r, int b) {
    SealSettings s = DefaultSeal();
    s.FrameLeft = l;
    s.FrameTop = t;
    s.FrameRight = r;
    s.FrameBottom = b;
    return s;
}

struct SizeCase {
    int l, t, r, b;
    int width, height;
};

class SealImageSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SealImageSizeTest, IsTheDrawingBoxSize) {
    const SizeCase& p = GetParam();
    const QImage image = RenderSealImage(Seal(p.l, p.t, p.r, p.b));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(p.width, p.height));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.devicePixelRatio(), 1.0);
}

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << "(" << c.l << "," << c.t << ")-(" << c.r << "," << c.b << ")";
}

// Each side is right - left + 8, but at least 1: 143 - 3 + 8 = 148, 5 - 10 + 8 = 3, and 2 - 10 + 8
// = 0 becomes 1. The last row's difference does not fit in an int, yet must still end at 1.
INSTANTIATE_TEST_SUITE_P(Frames, SealImageSizeTest,
                         ::testing::Values(SizeCase{1, 1, 100, 100, 107, 107},
                                           SizeCase{1, 1, 10, 10, 17, 17},
                                           SizeCase{3, 3, 143, 143, 148, 148},
                                           SizeCase{-20, 5, 30, 40, 58, 43},
                                           SizeCase{10, 10, 5, 5, 3, 3},
                                           SizeCase{10, 10, 2, 3, 1, 1},
                                           SizeCase{0, 0, -100, -100, 1, 1},
                                           SizeCase{INT_MAX, INT_MAX, INT_MIN, INT_MIN, 1, 1}));

// The limit applies to the image side, not the frame, so a frame MaxSealImageSide wide is already
// 8 pixels too big. The INT_MAX and INT_MIN frames must be refused as well, though their sizes
// overflow an int.
TEST(SealImageTest, RefusesImagesBeyondTheSizeLimit) {
    EXPECT_TRUE(RenderSealImage(Seal(0, 0, MaxSealImageSide, 10)).isNull());
    EXPECT_TRUE(RenderSealImage(Seal(0, 0, 10, INT_MAX)).isNull());
    EXPECT_TRUE(RenderSealImage(Seal(INT_MIN, 0, INT_MAX, 10)).isNull());
    // The largest width still accepted: the 8 extra pixels bring it exactly to the limit, and the
    // height is 2 + 8 = 10.
    const QImage largest = RenderSealImage(Seal(0, 0, MaxSealImageSide - 8, 2));
    EXPECT_EQ(largest.size(), QSize(MaxSealImageSide, 10));
}

TEST(SealImageTest, DrawsOutlineOnTheWindowColour) {
    SealSettings s = Seal(1, 1, 20, 20);
    s.GridSize = QStringLiteral("7"); // outline only
    s.PenColor = clBlue;
    const QImage image = RenderSealImage(s);
    ASSERT_EQ(image.size(), QSize(27, 27));
    const QRgb window = ResolveColor(clWindow).rgb() & 0xFFFFFF;
    for (int y = 0; y < 27; ++y)
        for (int x = 0; x < 27; ++x) {
            // The right and bottom edges are inclusive: the frame 1 to 20 draws on columns 1 and
            // 20, leaving column 0 and columns 21 to 26 in the window colour.
            const bool onOutline = (x == 1 || x == 20) && y >= 1 && y <= 20;
            const bool onTopBottom = (y == 1 || y == 20) && x >= 1 && x <= 20;
            EXPECT_EQ(image.pixel(x, y) & 0xFFFFFF, onOutline || onTopBottom ? 0x0000FFu : window)
                << x << "," << y;
        }
}

TEST(SealImageTest, CellsCoverTheOutlineWithWhite) {
    // With a non-white window colour the white cells show: the default full-
    // width spaces paint white boxes over the frame and the background.
    QPalette saved = QGuiApplication::palette();
    QPalette grey = saved;
    grey.setColor(QPalette::Active, QPalette::Base, QColor(0x80, 0x80, 0x80));
    // The palette belongs to the whole application, so it is restored right after rendering and
    // before the checks. Nothing in between may return early, or later tests would draw on grey.
    QGuiApplication::setPalette(grey);

    SealSettings s = Seal(1, 1, 40, 40);
    s.GridSize = QStringLiteral("1");
    // With the cell on the corner, pixel (1, 1) belongs to both outline and cell, so its colour
    // tells which was painted last. Pixels (1, 30) and (30, 30) lie beyond the cell and show the
    // outline and the background.
    s.offset(1, 1) = {-5, -5}; // the cell starts on the frame's corner
    const QImage image = RenderSealImage(s);
    QGuiApplication::setPalette(saved);

    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu) << "outline not covered by the cell";
    EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(1, 30) & 0xFFFFFF, 0xFF0000u) << "outline below the cell";
    EXPECT_EQ(image.pixel(30, 30) & 0xFFFFFF, 0x808080u);
}

TEST(SealImageTest, TakesCellTextsFromTheSource) {
    SealSettings s = Seal(1, 1, 60, 60);
    s.GridSize = QStringLiteral("2");
    s.FontSize = 14;
    s.cell(1, 1) = QStringLiteral("株");
    s.cell(2, 2) = QStringLiteral("印");
    const QImage own = RenderSealImage(s);
    // The callback receives column and row, both counted from 1, and returning the seal's own
    // texts must give the same picture. QImage's == compares the contents, so separately rendered
    // images can be equal.
    EXPECT_EQ(own, RenderSealImage(s, [&s](int c, int r) { return s.cell(c, r); }));
    EXPECT_EQ(own, RenderSealImage(s)) << "the same seal drew differently";
    // The same text for each cell must change the picture, which shows that the callback's texts
    // are drawn and not those stored in the seal.
    EXPECT_NE(own, RenderSealImage(s, [](int, int) { return QStringLiteral("株"); }));
}

TEST(SealImageTest, ExtremeValuesDrawWithinTheImage) {
    SealSettings s = Seal(0, 0, 100, 100);
    s.GridSize = QStringLiteral("6");
    s.PenWidth = INT_MAX; // a pen wider than the image covers all of it
    const QImage covered = RenderSealImage(s);
    ASSERT_EQ(covered.size(), QSize(108, 108));
    // Sampling each seventh pixel keeps the loop short: 16 positions per axis, from 0 to 105. The
    // last columns and rows are not reached, so (106, 106) is checked separately below.
    for (int y = 0; y < 108; y += 7)
        for (int x = 0; x < 108; x += 7) {
            // Only the white cells lie over the pen.
            const QRgb rgb = covered.pixel(x, y) & 0xFFFFFF;
            EXPECT_TRUE(rgb == 0xFF0000u || rgb == 0xFFFFFFu) << x << "," << y;
        }
    EXPECT_EQ(covered.pixel(1, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(covered.pixel(106, 106) & 0xFFFFFF, 0xFF0000u);

    // Cells pushed out of reach draw nothing: the image is the bare outline.
    SealSettings far = Seal(0, 0, 100, 100);
    far.GridSize = QStringLiteral("6");
    // The parities send cells towards all four corners: (1, 1) gets INT_MIN for both offsets, (2,
    // 1) gets INT_MAX and INT_MIN, (1, 2) gets INT_MAX twice, and (2, 2) gets INT_MIN and INT_MAX.
    // Adding such an offset to a position must not wrap round into the image.
    for (int c = 1; c <= 6; ++c)
        for (int r = 1; r <= 6; ++r)
            far.offset(c, r) = {(c + r) % 2 ? INT_MAX : INT_MIN, r % 2 ? INT_MIN : INT_MAX};
    far.Chamfer = INT_MAX;
    far.FontSize = INT_MIN;
    // Copied only after the extreme chamfer and font size are set, so the two seals differ in
    // GridSize alone and any difference in the pictures comes from the cells.
    SealSettings bare = far;
    bare.GridSize = QString();
    EXPECT_EQ(RenderSealImage(far), RenderSealImage(bare));
}

} // namespace
} // namespace sealora
