// The 丸印 and the 日付印: their geometry from the recording canvas (ring,
// lines, where each text is placed), their ink in real images, and the
// files they make.
#include "recording_canvas.h"
#include "round_seals.h"
#include "seal_export.h"
#include "seal_image.h"

#include <QImage>

#include "render_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace sealora {
namespace {

using Kind = CanvasOp::Kind;

// A placed text's box corners, from the recording canvas's text boxes.
struct Box {
    double left, top, right, bottom;
};

// v[0] and v[1] are the text's centre, v[2] scales the unit box and v[3] narrows its width. A unit
// box 3 by 1 at (50, 50) with scale 10 and squeeze 0.5 becomes 15 by 10, so it runs from 42.5 to
// 57.5 across. The turn in v[4] is left out, so the result fits upright texts.
Box BoxOf(const CanvasOp& op) {
    RecordingCanvas measure;
    const QSizeF unit = measure.TextBox(op.text);
    const double w = unit.width() * op.v[2] * op.v[3];
    const double h = unit.height() * op.v[2];
    return {op.v[0] - w / 2, op.v[1] - h / 2, op.v[0] + w / 2, op.v[1] + h / 2};
}

// A circle is convex, so a box with its four corners inside lies inside whole. The centre is (c,
// c), and the 1e-9 forgives rounding when a corner touches the edge.
bool InsideCircle(const Box& b, double c, double r) {
    for (double x : {b.left, b.right})
        for (double y : {b.top, b.bottom})
            if (std::hypot(x - c, y - c) > r + 1e-9)
                return false;
    return true;
}

struct DateGeometryCase {
    const char* name;
    int diameterMm;
    // Height of the middle band in per cent of the diameter: 32 on a 15 mm seal is 18.14 of its
    // 56.69 pixels, so the lines lie 9.07 px above and below the centre.
    int middleBand;
    int penWidth;
    const char* top;
    const char* date;
    const char* bottom;
};

class DateSealGeometryTest : public ::testing::TestWithParam<DateGeometryCase> {};

TEST_P(DateSealGeometryTest, RingLinesAndTextsLieWhereTheSettingsSay) {
    const DateGeometryCase& p = GetParam();
    DateSealSettings seal = DefaultSealKinds().Date;
    seal.DiameterMm = p.diameterMm;
    seal.MiddleBand = p.middleBand;
    seal.PenWidth = p.penWidth;
    seal.TopText = QString::fromUtf8(p.top);
    seal.BottomText = QString::fromUtf8(p.bottom);
    RecordingCanvas canvas;
    DrawDateSeal(canvas, seal, QString::fromUtf8(p.date));

    const double diameter = p.diameterMm * 96.0 / 25.4;
    const double c = RoundSealBoxSide(p.diameterMm) / 2.0;
    const double w = std::max(p.penWidth, 1);
    const auto circles = canvas.OfKind(Kind::Circle);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_DOUBLE_EQ(circles[0].v[0], c);
    EXPECT_DOUBLE_EQ(circles[0].v[1], c);
    // The recorded radius runs to the middle of the pen line, so half the pen width lies outside
    // it. At 15 mm and pen 2 it is 28.35 - 1 = 27.35.
    const double r = circles[0].v[2];
    EXPECT_DOUBLE_EQ(r + w / 2, diameter / 2) << "the ink's outer edge is the seal's size";
    EXPECT_LE(c + diameter / 2, RoundSealBoxSide(p.diameterMm)) << "the box holds the seal";

    // Two horizontal chords, the middle band's height apart, centred.
    const auto lines = canvas.OfKind(Kind::Segment);
    ASSERT_EQ(lines.size(), 2u);
    const double half = diameter * p.middleBand / 100.0 / 2;
    const double expectedY[] = {c - half, c + half};
    for (int i = 0; i < 2; ++i) {
        const CanvasOp& line = lines[i];
        EXPECT_DOUBLE_EQ(line.v[1], line.v[3]) << "horizontal";
        EXPECT_NEAR(line.v[1], expectedY[i], 1e-9);
        EXPECT_NEAR(std::hypot(line.v[0] - c, line.v[1] - c), r, 1e-9) << "ends on the ring";
        EXPECT_NEAR(std::hypot(line.v[2] - c, line.v[3] - c), r, 1e-9) << "ends on the ring";
        EXPECT_NEAR(line.v[0] + line.v[2], 2 * c, 1e-9);
    }

    // Each text's box lies inside its band and inside the ring.
    const double inner = r - w / 2;
    const auto texts = canvas.OfKind(Kind::PlacedText);
    ASSERT_EQ(texts.size(), 3u);
    // The bands are what the strokes leave free: the ring takes its whole pen width, a line half
    // of its own to either side of its y. With the defaults the middle band runs from c - 8.07 to
    // c + 8.07.
    const double bandTop[] = {c - inner, c - half + w / 2, c + half + w / 2};
    const double bandBottom[] = {c - half - w / 2, c + half - w / 2, c + inner};
    const char* const expectedText[] = {p.top, p.bottom, p.date}; // drawn top, bottom, date
    // Maps the drawing order to the bands counted from the top: the second text drawn is the
    // bottom one, band 2, and the date, drawn last, belongs to band 1.
    const int band[] = {0, 2, 1};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expectedText[i]);
        EXPECT_EQ(texts[i].text, QString::fromUtf8(expectedText[i]));
        const Box b = BoxOf(texts[i]);
        EXPECT_GT(b.top, bandTop[band[i]]);
        EXPECT_LT(b.bottom, bandBottom[band[i]]);
        EXPECT_TRUE(InsideCircle(b, c, inner));
        EXPECT_NEAR((b.left + b.right) / 2, c, 1e-9) << "centred across";
        EXPECT_DOUBLE_EQ(texts[i].v[4], 0.0) << "upright";
        EXPECT_LE(texts[i].v[3], 1.0) << "squeezed, never stretched";
    }
}

// The smallest seal gets the longest texts, where there is least room for them. The lambda makes
// the case's name part of the test's name, so names must be unique and hold just letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Bands, DateSealGeometryTest,
    ::testing::Values(
        DateGeometryCase{"defaults", 15, 32, 2, "総務部", "R8.12.16", "山田"},
        DateGeometryCase{"narrow_middle", 15, 20, 1, "総務部", "2026.12.16", "山田"},
        DateGeometryCase{"wide_middle", 15, 60, 3, "総務部", "'26.12.16", "山田"},
        DateGeometryCase{"smallest", 9, 32, 2, "株式会社見本商事総務部", "令和8年12月16日", "山田太郎"},
        DateGeometryCase{"largest", 30, 40, 4, "総務", "8.12.16", "山"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DateSealGeometryTest, ALongTextIsSqueezedToItsBandAndAShortOneIsNot) {
    DateSealSettings seal = DefaultSealKinds().Date;
    seal.TopText = QStringLiteral("株式会社見本商事総務部");
    seal.BottomText = QStringLiteral("山");
    RecordingCanvas canvas;
    DrawDateSeal(canvas, seal, QStringLiteral("8.12.16"));
    const auto texts = canvas.OfKind(Kind::PlacedText);
    ASSERT_EQ(texts.size(), 3u);
    // Eleven characters have to give up more than half their width, while the single one in the
    // other outer band keeps a factor of exactly 1. The equal v[2] shows that length changes the
    // width and not the height.
    EXPECT_LT(texts[0].v[3], 0.5);
    EXPECT_DOUBLE_EQ(texts[1].v[3], 1.0);
    EXPECT_DOUBLE_EQ(texts[0].v[2], texts[1].v[2]) << "both outer bands' texts are one height";
}

// Angles are in degrees, clockwise from the top: start is where the first glyph stands, spread the
// arc from the first glyph to the last.
struct RingCase {
    const char* name;
    const char* ring;
    int start;
    int spread;
};

class RoundSealRingTest : public ::testing::TestWithParam<RingCase> {};

TEST_P(RoundSealRingTest, RingGlyphsStandAtEvenAnglesOnOneCircle) {
    const RingCase& p = GetParam();
    RoundSealSettings seal = DefaultSealKinds().Round;
    seal.DiameterMm = 21;
    seal.Layout = 1;
    seal.RingText = QString::fromUtf8(p.ring);
    seal.StartAngle = p.start;
    seal.Spread = p.spread;
    seal.CentreText = QStringLiteral("代表印");
    RecordingCanvas canvas;
    DrawRoundSeal(canvas, seal);

    const QStringList chars = SealCharacters(seal.RingText, MaxRingCharacters);
    const int n = int(chars.size());
    const auto texts = canvas.OfKind(Kind::PlacedText);
    // Ring glyphs are recorded first, in text order, then the three centre glyphs; the indices
    // below rely on this.
    ASSERT_EQ(int(texts.size()), n + 3);
    const auto circles = canvas.OfKind(Kind::Circle);
    ASSERT_EQ(circles.size(), 1u);
    const double c = circles[0].v[0];
    // Half the pen width comes off the ring's centre line to reach the ink's inner edge. The width
    // is the default one, so a new default needs another number here.
    const double inner = circles[0].v[2] - 1; // pen width 2
    // Taken from the first glyph, and the others are held to it: the test demands one common
    // circle without repeating how the drawing code picks its size.
    const double radius = std::hypot(texts[0].v[0] - c, texts[0].v[1] - c);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const CanvasOp& glyph = texts[i];
        EXPECT_EQ(glyph.text, chars[i]);
        // The spread is divided into n - 1 steps: eight glyphs from -120 over 240 stand 34.29
        // degrees apart and the last is at 120. A single glyph stands at the start angle, which
        // also avoids a division by zero.
        const double expected = p.start + (n > 1 ? double(p.spread) * i / (n - 1) : 0.0);
        EXPECT_NEAR(glyph.v[4], expected, 1e-9) << "turned by its angle";
        // Where it stands: clockwise from the top.
        const double at = std::atan2(glyph.v[0] - c, -(glyph.v[1] - c)) * 180 / std::numbers::pi;
        // atan2 of x and the negated y is 0 at the top and grows clockwise, as y points down. It
        // answers between -180 and 180, so a glyph expected at 330 is measured at -30; remainder
        // folds the difference of -360 to 0.
        EXPECT_NEAR(std::remainder(at - expected, 360.0), 0.0, 1e-6);
        EXPECT_NEAR(std::hypot(glyph.v[0] - c, glyph.v[1] - c), radius, 1e-9);
        // The glyph's box, turned, stays inside the ring.
        const double em = glyph.v[2];
        EXPECT_LT(radius + em / 2, inner);
    }
    // The centre text keeps clear of the ring text.
    for (int i = n; i < n + 3; ++i) {
        const Box b = BoxOf(texts[i]);
        // The limit is the inner edge of the ring text: its radius less half an em of the ring
        // glyphs, whose size is read from the first one.
        EXPECT_TRUE(InsideCircle(b, c, radius - texts[0].v[2] / 2)) << texts[i].text.toStdString();
    }
}

// With one glyph the spread has no effect, and the 330 degree case passes 180, where the measured
// angle wraps. 𠮷 lies outside the BMP, so 𠮷野家 is four UTF-16 units for three characters; as three
// glyphs they stand at -60, 0 and 60.
INSTANTIATE_TEST_SUITE_P(
    Angles, RoundSealRingTest,
    ::testing::Values(RingCase{"one_glyph", "社", 0, 240},
                      RingCase{"default_spread", "株式会社見本商事", -120, 240},
                      RingCase{"half_round", "見本商事", -90, 180},
                      RingCase{"whole_round", "株式会社見本商事株式会社", 0, 330},
                      RingCase{"surrogate_pair", "𠮷野家", -60, 120}),
    [](const auto& info) { return std::string(info.param.name); });

struct CentreCase {
    const char* name;
    const char* text;
    int columns;
    int expectedColumns;
};

class RoundSealCentreTest : public ::testing::TestWithParam<CentreCase> {};

TEST_P(RoundSealCentreTest, CentreTextFillsColumnsFromTheRightInsideTheRing) {
    const CentreCase& p = GetParam();
    RoundSealSettings seal = DefaultSealKinds().Round;
    seal.CentreText = QString::fromUtf8(p.text);
    seal.CentreColumns = p.columns;
    // LineKind 1 adds a second, smaller ring, so the text has to fit inside that one.
    seal.LineKind = 1;
    RecordingCanvas canvas;
    DrawRoundSeal(canvas, seal);
    const auto circles = canvas.OfKind(Kind::Circle);
    ASSERT_EQ(circles.size(), 2u) << "two rings";
    EXPECT_LT(circles[1].v[2], circles[0].v[2]);
    const double c = circles[0].v[0];
    const double inner = circles[1].v[2] - 1;
    const auto texts = canvas.OfKind(Kind::PlacedText);
    // The centre takes at most four characters, so 山田太郎印 loses its last one.
    const QStringList chars = SealCharacters(seal.CentreText, 4);
    ASSERT_EQ(texts.size(), size_t(chars.size()));
    std::vector<double> columnsSeen;
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i].text, chars[int(i)]);
        EXPECT_TRUE(InsideCircle(BoxOf(texts[i]), c, inner)) << i;
        // A column is counted when x differs from the previous glyph's. A glyph that jumped back
        // to an earlier column would be counted again, so the right count also proves that one
        // column is finished before the next begins.
        if (columnsSeen.empty() || std::abs(columnsSeen.back() - texts[i].v[0]) > 1e-9)
            columnsSeen.push_back(texts[i].v[0]);
        if (i > 0 && texts[i].v[0] == texts[i - 1].v[0]) {
            EXPECT_GT(texts[i].v[1], texts[i - 1].v[1]) << "a column reads downwards";
        }
    }
    ASSERT_EQ(int(columnsSeen.size()), p.expectedColumns);
    if (p.expectedColumns == 2) {
        EXPECT_GT(columnsSeen[0], columnsSeen[1]) << "the first column is the right one";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Columns, RoundSealCentreTest,
    ::testing::Values(CentreCase{"one_character", "印", 2, 1},
                      CentreCase{"name_one_column", "山田", 1, 1},
                      CentreCase{"name_two_columns", "山田", 2, 2},
                      CentreCase{"three_two_columns", "山田印", 2, 2},
                      CentreCase{"four_one_column", "山田太郎", 1, 1},
                      CentreCase{"five_cut_to_four", "山田太郎印", 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Real images: all ink within the seal's circle, whatever the texts.
struct InkCase {
    const char* name;
    SealKind kind;
    int dpi;
    bool transparent;
};

// Fills a seal with texts long enough to strain the squeezing. Settings for both round kinds are
// filled in and kind picks the one drawn; today is fixed, so the picture does not depend on the
// day the test runs.
SealToDraw Crowded(SealKind kind) {
    SealToDraw seal;
    seal.kind = kind;
    seal.today = QDate(2026, 12, 16);
    seal.kinds.Round.DiameterMm = 15;
    seal.kinds.Round.Layout = kind == SealKind::Round ? 1 : 0;
    seal.kinds.Round.LineKind = 1;
    seal.kinds.Round.RingText = QStringLiteral("株式会社見本商事株式会社見本");
    seal.kinds.Round.CentreText = QStringLiteral("代表取締役印");
    seal.kinds.Round.CentreColumns = 2;
    seal.kinds.Round.FontStyle = 1 | 2; // bold italic reach further
    seal.kinds.Date.TopText = QStringLiteral("株式会社見本商事総務部");
    seal.kinds.Date.BottomText = QStringLiteral("山田太郎左衛門");
    seal.kinds.Date.Form = int(DateForm::Pattern);
    seal.kinds.Date.Pattern = QStringLiteral("gggE年MM月dd日WWWW");
    seal.kinds.Date.FontStyle = 1 | 2;
    return seal;
}

class RoundSealInkTest : public ::testing::TestWithParam<InkCase> {};

TEST_P(RoundSealInkTest, AllInkLiesInsideTheSealsCircle) {
    const InkCase& p = GetParam();
    const SealToDraw seal = Crowded(p.kind);
    SealImageOptions options;
    options.dpi = p.dpi;
    options.transparent = p.transparent;
    const QImage image = RenderSealImage(seal, options);
    const int mm = p.kind == SealKind::Date ? seal.kinds.Date.DiameterMm : seal.kinds.Round.DiameterMm;
    const double scale = p.dpi / 96.0;
    const int side = RoundSealBoxSide(mm);
    ASSERT_EQ(image.width(), std::lround(side * scale));
    ASSERT_EQ(image.height(), image.width());
    const double c = side * scale / 2;
    const double limit = SealDiameterPixels(mm) * scale / 2 + 1.0; // antialiased edge
    const QRgb window = ResolveColor(clWindow).rgb();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            // Background is a transparent pixel in the ink-only image and the window colour in the
            // opaque one. Setting the alpha bits on both sides leaves just the colours to compare.
            if (qAlpha(px) == 0 || (px | 0xFF000000u) == (window | 0xFF000000u))
                continue;
            ++ink;
            // The 0.5 moves from the pixel's corner to its centre, so opposite sides of the seal
            // are measured alike. ASSERT stops at the first stray pixel instead of reporting one
            // after another.
            ASSERT_LE(std::hypot(x + 0.5 - c, y + 0.5 - c), limit) << x << "," << y;
        }
    // An empty image would pass the loop above, having nothing to check.
    EXPECT_GT(ink, image.width() * 3) << "something was drawn";
}

INSTANTIATE_TEST_SUITE_P(
    Images, RoundSealInkTest,
    ::testing::Values(InkCase{"round_stamp", SealKind::Round, 96, false},
                      InkCase{"round_300dpi_ink", SealKind::Round, 300, true},
                      InkCase{"date_stamp", SealKind::Date, 96, false},
                      InkCase{"date_300dpi", SealKind::Date, 300, false},
                      InkCase{"date_ink", SealKind::Date, 96, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The pixels of one band's text, told apart from the ring and lines by
// colour: text red, lines blue.
QRect RedInk(const QImage& image) {
    // Starts as a null rectangle, which united() ignores, so the first red pixel sets the bounds.
    // Without a red pixel it is returned null, and isEmpty() is true.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor px = image.pixelColor(x, y);
            // Red ink over white with coverage a has red 255 and blue 255 * (1 - a), so a
            // difference above 40 means more than about 16 per cent coverage. Blue lines give a
            // negative difference and greys give 0.
            if (px.red() - px.blue() > 40)
                bounds = bounds.united(QRect(x, y, 1, 1));
        }
    return bounds;
}

TEST(DateSealInkTest, EachTextsInkStaysInItsBand) {
    SealToDraw seal;
    seal.kind = SealKind::Date;
    seal.kinds.Date.PenColor = clBlue;
    seal.kinds.Date.FontColor = clRed;
    seal.kinds.Date.FixedDate = 1;
    seal.kinds.Date.Date = QDate(2026, 12, 16);
    seal.kinds.Date.Form = int(DateForm::FullYear);
    const DateSealSettings full = seal.kinds.Date;
    const double c = RoundSealBoxSide(full.DiameterMm) / 2.0;
    const double half = SealDiameterPixels(full.DiameterMm) * full.MiddleBand / 100.0 / 2;
    const double inner = SealDiameterPixels(full.DiameterMm) / 2 - full.PenWidth;

    struct Band {
        const char* name;
        QString top, bottom;
        int form;
        double from, to; // rows the ink must stay within
    };
    // Each entry keeps one text and blanks the other two, so the red pixels found can belong to
    // that text alone.
    const Band bands[] = {
        {"top", QStringLiteral("株式会社総務部"), {}, int(DateForm::Pattern), c - inner, c - half},
        {"date", {}, {}, int(DateForm::FullYear), c - half, c + half},
        {"bottom", {}, QStringLiteral("山田"), int(DateForm::Pattern), c + half, c + inner},
    };
    for (const Band& band : bands) {
        SCOPED_TRACE(band.name);
        SealToDraw one = seal;
        one.kinds.Date.TopText = band.top;
        one.kinds.Date.BottomText = band.bottom;
        one.kinds.Date.Form = band.form; // an empty pattern: no date
        const QRect ink = RedInk(RenderSealImage(one, SealImageOptions{}));
        ASSERT_FALSE(ink.isEmpty());
        // The limits are widened to whole rows, as they may fall inside a pixel: a band from 19.9
        // to 38.1 admits rows 19 to 38. bottom() is the last row itself, hence the + 1 for its
        // lower edge.
        EXPECT_GE(ink.top(), std::floor(band.from)) << ink.top();
        EXPECT_LE(ink.bottom() + 1, std::ceil(band.to)) << ink.bottom();
        EXPECT_NEAR((ink.left() + ink.right() + 1) / 2.0, c, 1.5) << "centred";
    }
}

TEST(SealToDrawTest, TheDateDecidesTheBytesAndTheSquareSealIsUnchanged) {
    SealToDraw seal;
    seal.kind = SealKind::Date;
    seal.today = QDate(2019, 4, 30);
    SealFileOptions png;
    SealFileOptions svg;
    svg.format = SealFormat::Svg;
    const QByteArray a = RenderSealFile(seal, png, nullptr).value();
    const QByteArray a2 = RenderSealFile(seal, png, nullptr).value();
    const QByteArray aSvg = RenderSealFile(seal, svg, nullptr).value();
    EXPECT_EQ(a, a2);
    EXPECT_EQ(aSvg, RenderSealFile(seal, svg, nullptr).value());
    seal.today = QDate(2019, 5, 1);
    EXPECT_NE(RenderSealFile(seal, png, nullptr).value(), a);
    EXPECT_NE(RenderSealFile(seal, svg, nullptr).value(), aSvg);
    // A fixed date ignores the day.
    seal.kinds.Date.FixedDate = 1;
    seal.kinds.Date.Date = QDate(2019, 4, 30);
    // today is still 1 May, yet the fixed 30 April gives the bytes of the first file again.
    EXPECT_EQ(RenderSealFile(seal, png, nullptr).value(), a);
    EXPECT_TRUE(aSvg.contains("<title>日付印</title>"));

    // The 角印 goes through the routines it always took.
    SealToDraw square;
    square.square = test::LoadFixture("company_seal");
    for (const SealImageOptions& options :
         {SealImageOptions{}, SealImageOptions{300, false}, SealImageOptions{96, true}}) {
        EXPECT_EQ(RenderSealImage(square, options), RenderSealImage(square.square,
                  [&square](int c, int r) { return square.square.cell(c, r); }, options));
    }
}

TEST(SealToDrawTest, ARoundSealMakesEveryFormatAtItsPrintedSize) {
    SealToDraw seal;
    seal.kind = SealKind::Round;
    const QImage stamp = RenderSealImage(seal, SealImageOptions{});
    EXPECT_EQ(stamp.size(), QSize(RoundSealBoxSide(12), RoundSealBoxSide(12)));
    EXPECT_EQ(stamp.format(), QImage::Format_RGB32);
    const QImage fine = RenderSealImage(seal, SealImageOptions{300, true});
    EXPECT_EQ(fine.format(), QImage::Format_ARGB32_Premultiplied);
    // 300 / 0.0254 is 11811.02, kept as the whole number 11811.
    EXPECT_EQ(fine.dotsPerMeterX(), std::lround(300 / 0.0254));
    EXPECT_EQ(qAlpha(fine.pixel(0, 0)), 0);
    SealFileOptions pdf;
    pdf.format = SealFormat::Pdf;
    const QByteArray bytes = RenderSealFile(seal, pdf, nullptr).value();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    QString error;
    SealFileOptions wrong;
    wrong.image.dpi = 5000;
    EXPECT_FALSE(RenderSealFile(seal, wrong, &error));
    EXPECT_FALSE(error.isEmpty());
}


// The IPA faces have no bold of their own: bold must still thicken the
// round kinds' texts as it does the 角印's (the painter emboldens those).
TEST(RoundSealBoldTest, BoldThickensTheTextsOfAFaceWithoutABoldOfItsOwn) {
    // Adds up alpha instead of counting pixels, so a stroke that grows by part of a pixel still
    // shows. This needs the transparent image, whose background adds 0. Font and style go to both
    // kinds, and kind picks the one drawn.
    const auto inkOf = [](SealKind kind, int style, int dpi) {
        SealToDraw seal;
        seal.kind = kind;
        seal.today = QDate(2026, 12, 16);
        seal.kinds.Round.FontName = QStringLiteral("IPAGothic");
        seal.kinds.Date.FontName = QStringLiteral("IPAGothic");
        seal.kinds.Round.FontStyle = style;
        seal.kinds.Date.FontStyle = style;
        const QImage image = RenderSealImage(seal, SealImageOptions{dpi, true});
        long ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += qAlpha(image.pixel(x, y));
        return ink;
    };
    for (SealKind kind : {SealKind::Round, SealKind::Date})
        for (int dpi : {96, 300}) {
            // The regular weight is the measure: bold must exceed it by more than 2 per cent, so a
            // sum of 1,000,000 has to pass 1,020,000.
            const long regular = inkOf(kind, 0, dpi);
            const long bold = inkOf(kind, 1, dpi);
            // The rings and lines are the same; the texts gain a 24th of the
            // em in stroke width, several per cent of all the ink.
            EXPECT_GT(bold, regular + regular / 50) << int(kind) << " at " << dpi;
            EXPECT_EQ(inkOf(kind, 1, dpi), bold) << "kept shapes draw the same";
        }
}
} // namespace
} // namespace sealora
