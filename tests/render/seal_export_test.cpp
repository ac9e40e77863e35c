// Images of the seal beyond the stamp: today's image kept byte for byte, the
// ink-only image, other resolutions, and the vector pages.
#include "draw_seal.h"
#include "outline_canvas.h"
#include "qpainter_canvas.h"
#include "seal_export.h"
#include "seal_image.h"
#include "settings_file.h"
#include "settings_host.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "qt_print.h"
#include "render_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>

namespace sealora {
namespace {

using test::BaselineFixtures;
using test::InkBounds;
using test::LoadFixture;
using test::PngColourType;
using test::PngHasChunk;
using test::PngPixels;
using test::PngResolution;

// The parameter is a fixture's name. It picks both the settings LoadFixture reads and the
// reference baseline/<name>.png, so the two files must share that name.
class DefaultOutputTest : public ::testing::TestWithParam<const char*> {};

// The reference PNGs were written by the renderer before resolutions,
// transparency, the single text layout and palette PNGs existed: today's
// file is a palette PNG of the very same pixels.
TEST_P(DefaultOutputTest, IsTodaysImageAsAPalettePng) {
    const SealSettings seal = LoadFixture(GetParam());
    // PngPixels brings the reference and today's file to the same ARGB32 layout. Without that, a
    // true-colour file and a palette file would be compared in different image formats.
    const QImage reference = PngPixels(
        test::FixtureBytes(QStringLiteral("baseline/%1.png").arg(QLatin1String(GetParam()))));
    ASSERT_FALSE(reference.isNull());
    // The lambda holds a reference to `seal`, so the settings must outlive every render that is
    // handed `own`.
    const CellTextSource own = [&seal](int c, int r) { return seal.cell(c, r); };
    const QByteArray png = EncodePng(RenderSealImage(seal));
    EXPECT_EQ(PngColourType(png), 3);
    // A stamp is opaque throughout, so its palette needs no alpha table. A tRNS chunk here would
    // mean that some entry had become see-through.
    EXPECT_FALSE(PngHasChunk(png, "tRNS"));
    EXPECT_EQ(PngPixels(png), reference);
    // The short overload, the explicit default options and RenderSealFile below must agree to the
    // last byte, so a change to a default value shows up here even when each picture looks right.
    EXPECT_EQ(EncodePng(RenderSealImage(seal, own, SealImageOptions{})), png);
    QString error;
    // A failed render becomes an empty array, which cannot equal `png`, and the message then
    // prints the reason left in `error`.
    EXPECT_EQ(RenderSealFile(seal, own, SealFileOptions{}, &error).value_or(QByteArray()), png)
        << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DefaultOutputTest, ::testing::ValuesIn(BaselineFixtures));

// Images of every kind the program encodes, and the forms their PNGs take.
struct PngCase {
    const char* name;
    QImage image;
    // The value PngColourType reads back: 3 for a palette, 2 for RGB, 6 for RGBA.
    int colourType;
    bool transparency; // a tRNS chunk
    bool seal;         // a seal's image, which its palette makes smaller
};

// Fills 4,096 pixels by cycling through `colours` different values, which must be at least 1 for
// the modulo and at most 4,096 for all of them to appear. Only RGB32 gets full alpha; another
// format gets alphas from 40 to 239, so each of its pixels is partly see-through.
QImage ColourRamp(int colours, QImage::Format format) {
    QImage image(64, 64, format);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The index is split over two channels: 255 gives red 255 and green 0, 256 gives red 0
            // and green 1. Without the green part, index 256 would repeat index 0 in RGB32 and the
            // 257-colour image would hold only 256.
            const int i = (y * 64 + x) % colours;
            image.setPixelColor(
                x, y,
                QColor(i % 256, i / 256, 7, format == QImage::Format_RGB32 ? 255 : 40 + i % 200));
        }
    return image;
}

// Black and white only: a palette a PNG writer could take for grey levels.
QImage BlackAndWhite() {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The diagonal is 16 black pixels against 240 white ones, so the image holds exactly two
    // colours.
    for (int i = 0; i < 16; ++i)
        image.setPixel(i, i, qRgb(0, 0, 0));
    return image;
}

// Called from the test body, so the fixture is loaded and drawn while the test runs, and a missing
// fixture is reported against that test by LoadFixture's own check.
std::vector<PngCase> PngCases() {
    const SealSettings seal = LoadFixture("full_seal");
    const CellTextSource own = [&seal](int c, int r) { return seal.cell(c, r); };
    // A PNG palette holds at most 256 entries. The ramps of 256 and 257 colours stand on either
    // side of that limit, and the last case shows that an image past it keeps its alpha by turning
    // to RGBA rather than RGB.
    return {
        {"stamp", RenderSealImage(seal), 3, false, true},
        {"ink only", RenderSealImage(seal, own, SealImageOptions{StandardDpi, true}), 3, true,
         true},
        {"ink only, 300 dpi", RenderSealImage(seal, own, SealImageOptions{300, true}), 3, true,
         true},
        {"black and white", BlackAndWhite(), 3, false, false},
        {"256 colours", ColourRamp(256, QImage::Format_RGB32), 3, false, false},
        {"257 colours", ColourRamp(257, QImage::Format_RGB32), 2, false, false},
        {"257 colours with alpha", ColourRamp(257, QImage::Format_ARGB32_Premultiplied), 6, false,
         false},
    };
}

TEST(EncodePngTest, WritesAPaletteWhereItCanAndTheSamePixelsAlways) {
    for (const PngCase& c : PngCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.image.isNull());
        QImage withText = c.image;
        // 300 dpi in dots per metre: 300 / 0.0254 = 11811.02, rounded, the same conversion
        // ResolutionTest makes below.
        withText.setDotsPerMeterX(11811);
        withText.setDotsPerMeterY(11811);
        // The text and the resolution live outside the pixels, so a conversion to palette form
        // could drop them without any pixel changing. They are set here to be looked for after
        // decoding.
        withText.setText(QStringLiteral("Software"), QStringLiteral("Sealora"));
        const QByteArray png = EncodePng(withText);
        EXPECT_EQ(PngColourType(png), c.colourType);
        EXPECT_EQ(PngHasChunk(png, "tRNS"), c.transparency);
        // What Qt's own writer gives, decoded: the same pixels, alpha
        // included, the same resolution and texts.
        QByteArray plain;
        QBuffer buffer(&plain);
        // QImage::save needs a device that is already open for writing, and the buffer puts its
        // bytes straight into `plain`.
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(withText.save(&buffer, "PNG"));
        EXPECT_EQ(PngPixels(png), PngPixels(plain));
        const QImage decoded = QImage::fromData(png, "PNG");
        EXPECT_EQ(decoded.dotsPerMeterX(), 11811);
        EXPECT_EQ(decoded.text(QStringLiteral("Software")), QStringLiteral("Sealora"));
        // Only a seal's image has to come out smaller than Qt's own file. For the ramps and the
        // black and white image the colour type and the pixels are what count.
        if (c.seal) {
            EXPECT_LT(png.size(), plain.size());
        }
    }
    // A null image gives an empty array rather than a header without pixels, so a caller can tell
    // failure by isEmpty().
    EXPECT_TRUE(EncodePng(QImage()).isEmpty());
}

struct InkCase {
    const char* fixture;
    bool greyWindow; // a dark theme: the window colour differs from the cells' white
};

class TransparentInkTest : public ::testing::TestWithParam<InkCase> {};

// Draws the seal once on its opaque ground and once as ink only, then walks both images together.
// Each opaque pixel is sorted into background or ink, and the alpha of the ink-only pixel has to
// agree with that.
TEST_P(TransparentInkTest, KeepsExactlyTheInkOfTheOpaqueImage) {
    const InkCase& p = GetParam();
    const QPalette saved = QGuiApplication::palette();
    if (p.greyWindow) {
        QPalette grey = saved;
        // Only the Base role of the Active group is replaced. The other roles keep their saved
        // colours, so a difference in the result comes from the window colour alone.
        grey.setColor(QPalette::Active, QPalette::Base, QColor(0x40, 0x40, 0x40));
        QGuiApplication::setPalette(grey);
    }
    const SealSettings seal = LoadFixture(p.fixture);
    const CellTextSource own = [&seal](int c, int r) { return seal.cell(c, r); };
    const QImage opaque = RenderSealImage(seal);
    const QImage premultiplied = RenderSealImage(seal, own, SealImageOptions{StandardDpi, true});
    // Unpremultiplied values keep the ink's own colour beside its alpha, which is what the
    // comparison with the opaque pixel and the blend over white below both work on.
    const QImage ink = premultiplied.convertToFormat(QImage::Format_ARGB32);
    // Read while the test's palette is still set, because it has to be the colour that `opaque`
    // was drawn on.
    const QRgb window = ResolveColor(clWindow).rgb();
    // The palette belongs to the whole process. It is put back before the first ASSERT, since a
    // failed ASSERT returns at once and would leave the grey window to the tests that follow.
    QGuiApplication::setPalette(saved);
    // The ink does not depend on the desktop's colours.
    EXPECT_EQ(premultiplied, RenderSealImage(seal, own, SealImageOptions{StandardDpi, true}));

    ASSERT_EQ(ink.size(), opaque.size());
    EXPECT_EQ(premultiplied.format(), QImage::Format_ARGB32_Premultiplied);
    // Counts pixels with any ink. Two blank images would pass each check in the loop, so the total
    // is checked at the end.
    int inkPixels = 0;
    for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < ink.width(); ++x) {
            // Setting the alpha bits makes the comparison with the window colour and with white
            // one of colour alone.
            const QRgb o = opaque.pixel(x, y) | 0xFF000000u;
            const QRgb t = ink.pixel(x, y);
            // There are two grounds, the window colour around the cells and white inside them.
            // With the grey palette they are 0xFF404040 and 0xFFFFFFFF, and a pixel of either
            // colour counts as bare.
            const bool background = o == window || o == 0xFFFFFFFFu;
            // On a dark window an edge of dark glyphs may blend away to
            // nothing that shows; on the white of the cells every edge shows.
            if (p.greyWindow && background)
                ASSERT_LE(qAlpha(t), 8) << "pixel " << x << "," << y;
            else
                ASSERT_EQ(qAlpha(t) == 0, background) << "pixel " << x << "," << y << " opaque "
                                                       << std::hex << o << " ink " << t;
            // Full coverage leaves nothing of the ground, so the colour must match exactly on
            // either window. Partial coverage is checked only with the unchanged palette, where
            // the ground is taken to be white.
            if (qAlpha(t) == 255) {
                ASSERT_EQ(t, o) << "pixel " << x << "," << y;
            } else if (qAlpha(t) > 0 && !p.greyWindow) {
                // An antialiased edge over white: the ink, laid on white, is
                // the opaque pixel (up to rounding).
                const double a = qAlpha(t) / 255.0;
                // Bit positions of red, green and blue in a QRgb.
                const int shifts[] = {16, 8, 0};
                for (const int shift : shifts) {
                    const int ti = int((t >> shift) & 0xFF);
                    const int oi = int((o >> shift) & 0xFF);
                    // For example, pure red ink with alpha 128 has a of about 0.502. Its green
                    // comes to 0 x 0.502 + 255 x 0.498 = 127 and its red stays 255, the pixel an
                    // opaque drawing over white should show within 2 levels.
                    const double over = ti * a + 255.0 * (1.0 - a);
                    ASSERT_NEAR(over, oi, 2.0) << "pixel " << x << "," << y;
                }
            }
            inkPixels += qAlpha(t) > 0;
        }
    EXPECT_GT(inkPixels, 100);
}

// GoogleTest finds this overload through the parameter's namespace and prints the fixture's name
// instead of the raw bytes of the struct.
void PrintTo(const InkCase& c, std::ostream* os) { *os << c.fixture << (c.greyWindow ? "_grey" : ""); }

INSTANTIATE_TEST_SUITE_P(Fixtures, TransparentInkTest,
                         ::testing::Values(InkCase{"full_seal", false}, InkCase{"full_seal", true},
                                           InkCase{"styled_overlap", false},
                                           InkCase{"styled_overlap", true},
                                           InkCase{"company_seal", false},
                                           InkCase{"two_squares", true}),
                         [](const ::testing::TestParamInfo<InkCase>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ within the suite. The suffix keeps the two runs of full_seal
                             // apart.
                             return std::string(info.param.fixture) +
                                    (info.param.greyWindow ? "_grey" : "");
                         });

// This plain test is listed as TransparentInkTest, while the parameterised ones above run as
// Fixtures/TransparentInkTest. A filter on one name alone misses the other.
TEST(TransparentInkTest, CellsClearTheLinesTheyCover) {
    // A cell pushed onto the frame's corner: the opaque image shows its
    // white box there, the ink-only image nothing at all.
    SealSettings seal = DefaultSeal();
    seal.FrameLeft = seal.FrameTop = 1;
    seal.FrameRight = seal.FrameBottom = 40;
    seal.GridSize = QStringLiteral("1");
    // Moves the only cell up and to the left by 5 pixels, far enough to lie over the frame's
    // corner at (1, 1).
    seal.offset(1, 1) = {-5, -5};
    const QImage ink = RenderSealImage(seal, [&seal](int c, int r) { return seal.cell(c, r); },
                                       SealImageOptions{StandardDpi, true})
                           .convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(ink.pixel(1, 1)), 0) << "the outline under the cell stays";
    EXPECT_EQ(qAlpha(ink.pixel(5, 5)), 0);
    // Opaque pure red, on the same left edge as (1, 1) but lower down. It proves that the outline
    // is drawn at all; without it, the checks for empty pixels would also pass on an image with no
    // frame.
    EXPECT_EQ(ink.pixel(1, 30), 0xFFFF0000u) << "the outline below the cell";
    EXPECT_EQ(qAlpha(ink.pixel(0, 0)), 0);
}

struct DpiCase {
    int dpi;
    bool transparent;
};

class ResolutionTest : public ::testing::TestWithParam<DpiCase> {};

// Measures a render at the case's resolution against a 96-dpi render of the same seal: first its
// size, then the resolution written to the file, then the reach of the ink, and at high
// resolutions the smoothness of a diagonal.
TEST_P(ResolutionTest, ScalesTheSealAndRecordsTheResolution) {
    const DpiCase& p = GetParam();
    const SealSettings seal = LoadFixture("full_seal");
    const CellTextSource own = [&seal](int c, int r) { return seal.cell(c, r); };
    // The base is ink-only whatever the case asks for, so its ink bounds do not depend on the
    // window colour.
    const QImage base = RenderSealImage(seal, own, SealImageOptions{StandardDpi, true})
                            .convertToFormat(QImage::Format_ARGB32);
    const QImage rendered = RenderSealImage(seal, own, SealImageOptions{p.dpi, p.transparent});
    const QImage image = p.transparent ? rendered.convertToFormat(QImage::Format_ARGB32) : rendered;
    ASSERT_FALSE(image.isNull());
    const double scale = p.dpi / 96.0;
    // The 148-pixel box is scaled once and rounded, with halves going up: 148 x 300 / 96 = 462.5
    // gives 463, and 148 x 150 / 96 = 231.25 gives 231.
    EXPECT_EQ(image.width(), std::lround(148 * scale));
    EXPECT_EQ(image.height(), std::lround(148 * scale));
    EXPECT_EQ(image.hasAlphaChannel(), p.transparent);
    // With a ratio other than 1, the sizes and coordinates used here would no longer be plain
    // device pixels.
    EXPECT_EQ(image.devicePixelRatio(), 1.0);

    // The file says the resolution, so the printed size stays 148 px at 96 dpi.
    const QByteArray png = EncodePng(rendered);
    // PNG stores whole dots per metre, so 96 dpi becomes 3780 (from 3779.53) and 300 dpi becomes
    // 11811.
    const int dotsPerMetre = int(std::lround(p.dpi / 0.0254));
    EXPECT_EQ(PngResolution(png), dotsPerMetre);
    // Both sides are millimetres: 148 / 3.780 = 39.15 at 96 dpi, and 463 / 11.811 = 39.20 at 300.
    // The margin of 0.2 takes up the rounding of the pixel count and of the dots per metre.
    EXPECT_NEAR(image.width() / (dotsPerMetre / 1000.0), 148 / (3780 / 1000.0), 0.2) << "mm";

    // Drawn at that scale: the ink covers the same area as at 96 dpi.
    const QRect inkAt96 = InkBounds(base, QColor(Qt::white).rgb());
    // InkBounds skips alpha 0 as well as the colour it is given, so one call serves both the
    // ink-only and the opaque cases.
    const QRect inkHere = InkBounds(image, ResolveColor(clWindow).rgb());
    // One 96-dpi pixel at the new scale plus one device pixel, 4.125 at 300 dpi, because an edge
    // in the base image is known only to the nearest whole pixel.
    const double tolerance = scale + 1.0;
    EXPECT_NEAR(inkHere.left(), inkAt96.left() * scale, tolerance);
    EXPECT_NEAR(inkHere.top(), inkAt96.top() * scale, tolerance);
    // QRect::right() is the last pixel inside the rectangle. Adding 1 gives the far edge, which is
    // what scales: ink ending in pixel 9 at scale 2 ends in pixel 19, not 18.
    EXPECT_NEAR(inkHere.right() + 1, (inkAt96.right() + 1) * scale, tolerance);
    EXPECT_NEAR(inkHere.bottom() + 1, (inkAt96.bottom() + 1) * scale, tolerance);

    if (p.dpi >= 300) {
        // Not a resampled bitmap: the chamfer's diagonal is smooth, with many
        // partly covered pixels, where a blown-up 96-dpi line has none.
        int partial = 0;
        // Steps up and to the right across the corner. At 300 dpi the scale is 3.125, so the walk
        // starts at (12, 37) and takes 31 steps to (42, 7).
        for (int i = 0; i < int(10 * scale); ++i) {
            const QRgb px = image.pixel(int(4 * scale) + i, int(4 * scale) + int(8 * scale) - i);
            // Alpha is the coverage itself in an ink-only image. In an opaque one green stands in
            // for it: red ink on white takes green from 255 down to 0 while red stays at 255.
            const int level = p.transparent ? qAlpha(px) : qGreen(px);
            partial += level > 20 && level < 235;
        }
        EXPECT_GT(partial, 0);
    }
}

// 72 and 1200 are the ends of the accepted range; the test of refused sizes below shows 71 and
// 1201 drawing nothing.
INSTANTIATE_TEST_SUITE_P(Dpis, ResolutionTest,
                         ::testing::Values(DpiCase{72, false}, DpiCase{96, true}, DpiCase{150, true},
                                           DpiCase{300, false}, DpiCase{300, true},
                                           DpiCase{600, true}, DpiCase{1200, false}),
                         [](const ::testing::TestParamInfo<DpiCase>& info) {
                             return std::to_string(info.param.dpi) +
                                    (info.param.transparent ? "_transparent" : "_opaque");
                         });

TEST(ResolutionTest, ANinetyFivePixelSealIsAboutFiveHundredNinetyFourAtSixHundred) {
    SealSettings seal = DefaultSeal();
    seal.FrameLeft = seal.FrameTop = 1;
    // The box is the frame's extent plus 8 pixels: 88 - 1 + 8 = 95.
    seal.FrameRight = seal.FrameBottom = 88; // a 95-px box
    // 95 x 600 / 96 = 593.75, rounded to 594.
    EXPECT_EQ(SealImageSizeAt(seal, 600).width, 594);
    EXPECT_EQ(SealImageSizeAt(seal, 96).width, 95);
    const QSizeF mm = SealPageSizeMm(seal);
    // The page is measured from the 95-pixel box and not from a rounded render: 95 x 25.4 / 96 =
    // 25.135 mm.
    EXPECT_NEAR(mm.width(), 25.135, 0.001);
}

TEST(ResolutionTest, RefusesSizesBeyondTheLimitAndReportsThem) {
    SealSettings seal = DefaultSeal();
    seal.FrameLeft = seal.FrameTop = 0;
    seal.FrameRight = seal.FrameBottom = 3000; // 3008 px at 96 dpi, 18800 at 600
    const CellTextSource own = [&seal](int c, int r) { return seal.cell(c, r); };
    EXPECT_TRUE(RenderSealImage(seal, own, SealImageOptions{600, false}).isNull());
    // The same seal is accepted at 96 dpi, so the refusal depends on the scaled size and not on
    // the frame's own values.
    EXPECT_FALSE(RenderSealImage(seal, own, SealImageOptions{96, true}).isNull());
    QString error;
    SealFileOptions options;
    options.image.dpi = 600;
    EXPECT_FALSE(RenderSealFile(seal, own, options, &error));
    // The message has to name both the limit and the width that was asked for, 3008 x 600 / 96 =
    // 18800.
    EXPECT_TRUE(error.contains(QStringLiteral("16384"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("18800"))) << error.toStdString();
    // Out-of-range resolutions draw nothing.
    EXPECT_TRUE(RenderSealImage(seal, own, SealImageOptions{71, false}).isNull());
    EXPECT_TRUE(RenderSealImage(seal, own, SealImageOptions{1201, true}).isNull());
    // Frames of any 32-bit values are measured without overflow.
    seal.FrameLeft = INT_MIN;
    // The frame is now 4,294,967,295 wide, which no 32-bit int holds. The size must be worked out
    // in 64 bits; a wrapped difference could come out small and pass the limit.
    seal.FrameRight = INT_MAX;
    EXPECT_GT(SealImageSizeAt(seal, 1200).width, std::int64_t{INT_MAX});
    // The vector pages have no pixel buffer to run out of, yet they refuse such a box too, with an
    // empty array as the sign.
    EXPECT_TRUE(RenderSealSvg(seal, own).isEmpty());
    EXPECT_TRUE(RenderSealPdf(seal, own).isEmpty());
}

TEST(VectorPageTest, SvgPageIsTheBoxInMillimetresWithOutlinesOnly) {
    const SealSettings seal = LoadFixture("styled_overlap");
    const QByteArray svg = RenderSealSvg(seal, [&seal](int c, int r) { return seal.cell(c, r); });
    ASSERT_FALSE(svg.isEmpty());
    // Group 1 is the width and group 2 the height. Both must carry the mm unit and stand first in
    // the svg tag, in that order.
    const QRegularExpression size(QStringLiteral(R"(<svg width="([0-9.]+)mm" height="([0-9.]+)mm")"));
    const QRegularExpressionMatch m = size.match(QString::fromUtf8(svg));
    ASSERT_TRUE(m.hasMatch()) << svg.left(400).toStdString();
    // Box 101 x 94 px at 96 dpi.
    EXPECT_NEAR(m.captured(1).toDouble(), 101 * 25.4 / 96, 0.001);
    EXPECT_NEAR(m.captured(2).toDouble(), 94 * 25.4 / 96, 0.001);
    // The view box stays in 96-dpi pixels while the page is in millimetres, so the drawing keeps
    // the stamp's own coordinates and the viewer does the scaling.
    EXPECT_TRUE(svg.contains("viewBox=\"0 0 101 94\""));
    // No text a viewer would have to set in a font, no picture.
    EXPECT_FALSE(svg.contains("<text"));
    EXPECT_FALSE(svg.contains("<image"));
    // Looks for at least one path, because an empty page would also hold no text and no image.
    EXPECT_TRUE(svg.contains("<path"));
}

TEST(VectorPageTest, PdfPageIsTheBoxInPointsWithOutlinesOnly) {
    const SealSettings seal = LoadFixture("styled_overlap");
    const QByteArray pdf = RenderSealPdf(seal, [&seal](int c, int r) { return seal.cell(c, r); });
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    const QRegularExpression box(QStringLiteral(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])"));
    // Latin-1 maps each byte to one character, so the binary streams in a PDF pass through the
    // conversion without upsetting the search.
    const QRegularExpressionMatch m = box.match(QString::fromLatin1(pdf));
    ASSERT_TRUE(m.hasMatch());
    // Whole points (Qt's page sizes), within half a point of 101 x 94 px.
    EXPECT_NEAR(m.captured(1).toDouble(), 101 * 0.75, 0.5);
    EXPECT_NEAR(m.captured(2).toDouble(), 94 * 0.75, 0.5);
    // No font is embedded: every glyph is a path.
    EXPECT_FALSE(pdf.contains("/FontFile"));
    EXPECT_FALSE(pdf.contains("/FontDescriptor"));
}

// Every cell of a six-by-six seal holding `count` characters at 300 points.
SealSettings LongCellSeal(int count) {
    SealSettings seal = LoadFixture("full_seal");
    seal.FontSize = 300;
    const QString pair = QStringLiteral("印鑑");
    QString text;
    // The two characters alternate, so a longer text starts with exactly the characters of a
    // shorter one and differs only further along.
    for (int i = 0; i < count; ++i)
        text += pair.at(i % 2);
    for (int c = 1; c <= 6; ++c)
        for (int r = 1; r <= 6; ++r)
            seal.cell(c, r) = text;
    return seal;
}

// The outlines a vector drawing holds, in path elements.
qsizetype OutlineElements(const SealSettings& seal) {
    const SealImageSize box = SealImageSizeAt(seal, StandardDpi);
    OutlineCanvas canvas(WindowFont(), Qt::white, QRectF(0, 0, double(box.width), double(box.height)),
                         OutlineCanvas::Cells::Clear);
    DrawSeal(canvas, seal, [&seal](int c, int r) { return seal.cell(c, r); });
    return canvas.elementCount();
}

class LongCellTest : public ::testing::TestWithParam<int> {};

// A cell text wider than the box costs what the box shows: beyond a few
// characters the drawing holds no more, however long the texts grow.
TEST_P(LongCellTest, HoldsNoMoreOutlineThanTheBoxShows) {
    // Computed by the first case that runs and kept for the others in the same process. The check
    // after it matters, since two drawings that are both empty would compare equal.
    static const qsizetype few = OutlineElements(LongCellSeal(20));
    ASSERT_GT(few, 0);
    EXPECT_EQ(OutlineElements(LongCellSeal(GetParam())), few);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongCellTest, ::testing::Values(50, 200, 2047));

struct VisiblePartCase {
    const char* name;
    const char* text; // repeated to 2,047 characters
    // A negative value moves the start of the text out of the box on the left, so that a part from
    // further along is what shows.
    int offsetX;      // of the only cell
    // 1 is bold, 2 italic, 4 underline and 8 strike-out, as the reference font in SingleLayoutTest
    // sets them; 2 | 4 is an underlined italic.
    int style;        // FontStyle bits
};

class VisiblePartTest : public ::testing::TestWithParam<VisiblePartCase> {};

// Only the part of a long text that the box shows is made into outlines, and
// it is exactly the part that the whole text's outline shows there.
TEST_P(VisiblePartTest, DrawsWhatTheWholeTextDraws) {
    const VisiblePartCase& p = GetParam();
    SealSettings seal = LoadFixture("two_squares");
    // With a grid of one, the cell at (1, 1) holds the only text, and its offset alone decides
    // which part falls in the box.
    seal.GridSize = QStringLiteral("1");
    seal.FontSize = 20;
    seal.FontStyle = p.style;
    const QString unit = QString::fromUtf8(p.text);
    QString text;
    while (text.size() < 2047)
        text += unit;
    seal.cell(1, 1) = text.left(2047);
    seal.offset(1, 1) = {p.offsetX, 0};
    const CellTextSource own = [&seal](int c, int r) { return seal.cell(c, r); };
    const SealImageSize box = SealImageSizeAt(seal, StandardDpi);
    const QRectF area(0, 0, double(box.width), double(box.height));

    // The reference keeps every glyph: its area reaches past both ends of
    // the text.
    auto paint = [&](const QRectF& reach) {
        // Only `reach` differs between the two calls. The seal, the canvas settings and the image
        // size stay the same, so a difference in the pixels can only come from what was left out.
        OutlineCanvas canvas(WindowFont(), Qt::white, reach, OutlineCanvas::Cells::Clear);
        DrawSeal(canvas, seal, own);
        QImage image(int(box.width), int(box.height), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        canvas.Paint(painter);
        painter.end();
        // The element count goes back with the image, so the caller can check both that the pixels
        // agree and that less was kept to make them.
        return std::pair{image, canvas.elementCount()};
    };
    const auto [culled, culledElements] = paint(area);
    // The area grows by 200,000 pixels to each side and keeps its height, so no glyph along the
    // line is left out, while the image painted from it still shows just the box.
    const auto [whole, wholeElements] = paint(area.adjusted(-200000, 0, 200000, 0));
    // The part drawn for the box must be less than a tenth of the whole. Without this check, a
    // canvas that kept every glyph would pass the pixel comparison easily.
    EXPECT_LT(culledElements * 10, wholeElements) << "the whole text was kept";
    // Where a text mixes faces, the part starts on a position summed in
    // another order, which may move an edge by a rounding error: a trace of
    // antialiasing, never a glyph.
    int ink = 0;
    int worst = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) {
            const QRgb a = culled.pixel(x, y);
            const QRgb b = whole.pixel(x, y);
            ink += qAlpha(b) > 128;
            // Holds the largest difference found in any one of the four channels at any pixel, so
            // a single wrong glyph edge cannot be averaged away.
            worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                              std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 8);
    // Counted in the reference image. An offset that moved the text past the box would leave both
    // images blank and equal.
    EXPECT_GT(ink, 100) << "the box shows no glyph";
}

void PrintTo(const VisiblePartCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Parts, VisiblePartTest,
    ::testing::Values(VisiblePartCase{"start", "印鑑", 0, 0},
                      VisiblePartCase{"middle", "印鑑", -20000, 0},
                      VisiblePartCase{"middle_off_the_glyph_grid", "印鑑", -20013, 0},
                      VisiblePartCase{"latin_italic_underlined", "Wafj", -9001, 2 | 4},
                      VisiblePartCase{"italic_strike_out_mixed", "Ag印f", -7777, 2 | 8},
                      VisiblePartCase{"bold_mixed_from_the_start", "Ag印f", 0, 1 | 8}),
    [](const ::testing::TestParamInfo<VisiblePartCase>& info) { return std::string(info.param.name); });

struct FormatNameCase {
    const char* path;
    // Empty when the path names no known format; an empty optional equals only another empty one,
    // so a wrong guess fails the test.
    std::optional<SealFormat> format;
};

class FormatNameTest : public ::testing::TestWithParam<FormatNameCase> {};

TEST_P(FormatNameTest, ExtensionPicksTheFormatInAnyCase) {
    EXPECT_EQ(FormatFromPath(QString::fromUtf8(GetParam().path)), GetParam().format);
}

// Only the last extension of the last path component counts, so "dir.png/seal" and "seal.png.txt"
// give nothing. A name that is all extension, such as ".png", gives nothing either.
INSTANTIATE_TEST_SUITE_P(
    Names, FormatNameTest,
    ::testing::Values(FormatNameCase{"seal.png", SealFormat::Png},
                      FormatNameCase{"/tmp/x/SEAL.PNG", SealFormat::Png},
                      FormatNameCase{"a.b.Svg", SealFormat::Svg},
                      FormatNameCase{"印.pDf", SealFormat::Pdf},
                      FormatNameCase{"seal.jpg", std::nullopt}, FormatNameCase{"seal", std::nullopt},
                      FormatNameCase{".png", std::nullopt},
                      FormatNameCase{"dir.png/seal", std::nullopt},
                      FormatNameCase{"seal.png.txt", std::nullopt}));

struct StampOptionsCase {
    int transparent;
    int resolution;
    SealImageOptions expected;
};

class StampOptionsTest : public ::testing::TestWithParam<StampOptionsCase> {};

TEST_P(StampOptionsTest, OnlyOneAndThreeHundredSwitchTheImage) {
    ProgramOptions options = DefaultOptions();
    options.TransparentStamp = GetParam().transparent;
    options.StampResolution = GetParam().resolution;
    EXPECT_EQ(StampImageOptions(options), GetParam().expected);
}

// The last two rows hold values outside the known ones. Each setting falls back on its own
// default, so 2 and 600 give an opaque 96-dpi image and not a 600-dpi one.
INSTANTIATE_TEST_SUITE_P(Values, StampOptionsTest,
                         ::testing::Values(StampOptionsCase{0, 96, {96, false}},
                                           StampOptionsCase{1, 96, {96, true}},
                                           StampOptionsCase{0, 300, {300, false}},
                                           StampOptionsCase{1, 300, {300, true}},
                                           StampOptionsCase{2, 600, {96, false}},
                                           StampOptionsCase{-1, 0, {96, false}}));

} // namespace
} // namespace sealora

namespace sealora {
namespace {

struct TextCase {
    const char* name;
    const char* text;
};

// Each case pairs one of 18 texts with one of 6 styles, 108 in all, and the test body runs each
// pair in two faces.
class SingleLayoutTest : public ::testing::TestWithParam<std::tuple<TextCase, int>> {};

// TextOut lays each text out once (a single glyph without any layout at
// all); the pixels must stay those of filling horizontalAdvance() x (ascent
// + descent) and then QPainter::drawText, which the stamp drew before.
TEST_P(SingleLayoutTest, DrawsWhatDrawTextDrew) {
    const auto& [textCase, style] = GetParam();
    const QString text = QString::fromUtf8(textCase.text);
    for (const char* face : {"ＭＳ 明朝", "ＭＳ Ｐゴシック"}) {
        QImage drawn(160, 48, QImage::Format_RGB32);
        // The ground is mid-grey so that the white box behind the text shows. On a white ground, a
        // box of the wrong width or height would go unnoticed.
        drawn.fill(QColor(0x80, 0x80, 0x80));
        // Copied before anything is drawn, so both images start from the same pixels; painting on
        // one detaches it from the other.
        QImage reference = drawn;
        {
            QPainter painter(&drawn);
            QPainterCanvas canvas(painter, WindowFont(), Qt::white);
            canvas.SetBrushColor(clWhite);
            canvas.SetFontName(QString::fromUtf8(face));
            canvas.SetFontStyle(style);
            canvas.SetFontSize(20);
            canvas.SetFontColor(clRed);
            canvas.TextOut(7, 5, text);
        }
        {
            QFont font = WindowFont();
            // The canvas is given the face name as it stands, so the reference has to apply the
            // substitution itself to arrive at the same font.
            font.setFamily(SubstituteFaceName(QString::fromUtf8(face)));
            font.setBold(style & 1);
            font.setItalic(style & 2);
            font.setUnderline(style & 4);
            font.setStrikeOut(style & 8);
            font.setPixelSize(FontPixelSize(20));
            QPainter painter(&reference);
            painter.setFont(font);
            // Taken from the painter after setFont, so the metrics are those of the font as it is
            // used on this image.
            const QFontMetrics metrics = painter.fontMetrics();
            painter.fillRect(QRect(7, 5, metrics.horizontalAdvance(text), metrics.ascent() + metrics.descent()),
                             Qt::white);
            painter.setPen(QColor(Qt::red));
            painter.setRenderHint(QPainter::TextAntialiasing, true);
            // drawText with a point takes the baseline, while TextOut takes the top of the text.
            // The ascent is added to bring both to the same place.
            painter.drawText(QPoint(7, 5 + metrics.ascent()), text);
        }
        EXPECT_EQ(drawn, reference) << textCase.name << " in " << face << ", style " << style;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SingleLayoutTest,
    ::testing::Combine(
        ::testing::Values(TextCase{"kanji", "株"}, TextCase{"ideographic_space", "\u3000"},
                          TextCase{"ascii_space", " "}, TextCase{"latin", "a"},
                          TextCase{"two_latin", "fi"}, TextCase{"two_kanji", "鑑証"},
                          TextCase{"full_width", "Ａ"}, TextCase{"half_width_kana", "ｶﾞ"},
                          TextCase{"circled", "①"}, TextCase{"long_vowel", "ー"},
                          TextCase{"outside_bmp", "𠮷"}, TextCase{"emoji", "😀"},
                          TextCase{"precomposed", "é"}, TextCase{"combining", "e\u0301"},
                          TextCase{"tab", "\t"}, TextCase{"arabic", "سلام"},
                          TextCase{"hebrew_letter", "א"}, TextCase{"digit", "7"}),
        ::testing::Values(0, 1, 2, 4, 8, 15)),
    [](const ::testing::TestParamInfo<std::tuple<TextCase, int>>& info) {
        // The style is part of the name because each text appears once per style; style 15 sets
        // all four bits.
        return std::string(std::get<0>(info.param).name) + "_style" +
               std::to_string(std::get<1>(info.param));
    });


struct LongTextCase {
    const char* name;
    const char* text; // repeated to 2,047 characters
    int x;            // where the text starts
    int style;        // FontStyle bits
};

class PixelLongTextTest : public ::testing::TestWithParam<LongTextCase> {};

// A text thousands of pixels wider than the image draws only the glyphs
// near the image, and the pixels are still those of drawText drawing it all.
TEST_P(PixelLongTextTest, DrawsWhatDrawTextDrew) {
    const LongTextCase& p = GetParam();
    const QString unit = QString::fromUtf8(p.text);
    QString text;
    while (text.size() < 2047)
        text += unit;
    // The units are appended whole and overshoot, so the text is cut to exactly 2,047 UTF-16
    // units, which can end it in the middle of a unit.
    text.truncate(2047);
    QImage drawn(160, 48, QImage::Format_RGB32);
    drawn.fill(QColor(0x80, 0x80, 0x80));
    QImage reference = drawn;
    {
        QPainter painter(&drawn);
        QPainterCanvas canvas(painter, WindowFont(), Qt::white);
        canvas.SetBrushColor(clWhite);
        // No face name is set in this test, so both drawings start from WindowFont() and differ
        // only in how they treat the length.
        canvas.SetFontStyle(p.style);
        canvas.SetFontSize(20);
        canvas.SetFontColor(clRed);
        canvas.TextOut(p.x, 5, text);
    }
    {
        QFont font = WindowFont();
        PrepareDrawingFont(font);
        font.setBold(p.style & 1);
        font.setItalic(p.style & 2);
        font.setUnderline(p.style & 4);
        font.setStrikeOut(p.style & 8);
        font.setPixelSize(FontPixelSize(20));
        QPainter painter(&reference);
        painter.setFont(font);
        const QFontMetrics metrics = painter.fontMetrics();
        // Starts at the text's own x, thousands of pixels left of the image in most cases, and
        // spans its full width. The painter clips it, so the image receives only the piece of
        // white box that crosses it.
        painter.fillRect(QRect(p.x, 5, metrics.horizontalAdvance(text), metrics.ascent() + metrics.descent()),
                         Qt::white);
        painter.setPen(QColor(Qt::red));
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.drawText(QPoint(p.x, 5 + metrics.ascent()), text);
    }
    EXPECT_EQ(drawn, reference);
    // Counts pixels whose red exceeds their green by more than 128. Red glyphs reach 255, while
    // the white box and the grey ground give 0, so the count shows that text really falls inside
    // the image.
    int ink = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            ink += qRed(drawn.pixel(x, y)) - qGreen(drawn.pixel(x, y)) > 128;
    EXPECT_GT(ink, 50) << "no glyph in the image";
}

void PrintTo(const LongTextCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Texts, PixelLongTextTest,
    ::testing::Values(LongTextCase{"kanji_from_the_start", "印鑑", 7, 0},
                      LongTextCase{"kanji_middle", "印鑑", -20000, 0},
                      LongTextCase{"kanji_middle_underlined", "印鑑", -20013, 4},
                      LongTextCase{"mixed_middle_all_styles", "Ag印f", -7777, 15},
                      LongTextCase{"latin_middle_italic", "Wafj", -9001, 2}),
    [](const ::testing::TestParamInfo<LongTextCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace sealora
