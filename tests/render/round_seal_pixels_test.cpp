// The 丸印's and the 日付印's images pixel for pixel against images kept in
// fixtures/round_pixels: a table of kinds, texts, dates, diameters, pen
// widths, resolutions and ink-only images. Each case is drawn three times
// (with the shapes the canvas keeps thrown away first, then as a repaint
// draws it, then once more after another seal has been drawn in between) and
// every drawing must match the kept image exactly.
//
// SEALORA_WRITE_ROUND_PIXELS=1 writes the images instead of comparing; that
// is only for a change meant to alter the drawing.
#include "placed_text.h"
#include "round_seals.h"
#include "seal_export.h"
#include "seal_image.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include "render_test_support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace sealora {
namespace {

// The name serves both as the test's name and as the file name of the kept image, so renaming a
// case cuts it off from its image. The shape function edits a seal that already holds the
// defaults.
struct PixelCase {
    const char* name;
    SealKind kind;
    int dpi;
    bool transparent;
    void (*shape)(SealToDraw&);
};

// Changes nothing, so these cases also pin the default values of SealToDraw: altering a default
// that shows in the picture makes them fail.
void RoundDefault(SealToDraw&) {}

void RoundTwoRingsTwoColumns(SealToDraw& s) {
    s.kinds.Round.DiameterMm = 18;
    s.kinds.Round.LineKind = 1;
    s.kinds.Round.LineGap = 4;
    s.kinds.Round.PenWidth = 3;
    s.kinds.Round.PenColor = clBlue;
    s.kinds.Round.CentreText = QStringLiteral("佐藤花子");
    s.kinds.Round.CentreColumns = 2;
    s.kinds.Round.FontStyle = 1;
}

// Twelve characters in the ring and six in the centre. StartAngle and Spread keep their defaults
// here, unlike in RoundFullRingThinPen.
void RoundRingText(SealToDraw& s) {
    s.kinds.Round.DiameterMm = 21;
    s.kinds.Round.Layout = 1;
    s.kinds.Round.RingText = QStringLiteral("株式会社見本商事東京支店");
    s.kinds.Round.CentreText = QStringLiteral("代表取締役印");
    s.kinds.Round.CentreColumns = 2;
}

// Spread 360 takes the text right round, so the first and last of the 24 letters come to be
// neighbours. The small diameter and the pen width of 1 leave little room for rounding errors to
// hide.
void RoundFullRingThinPen(SealToDraw& s) {
    s.kinds.Round.DiameterMm = 10;
    s.kinds.Round.PenWidth = 1;
    s.kinds.Round.Layout = 1;
    s.kinds.Round.RingText = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX");
    s.kinds.Round.StartAngle = 0;
    s.kinds.Round.Spread = 360;
    s.kinds.Round.CentreText = QStringLiteral("印");
    s.kinds.Round.FontColor = clBlack;
}

void DateDefault(SealToDraw& s) { s.today = QDate(2026, 12, 16); }

// The fixed date differs from the today that SealOf sets, so the picture also shows which of the
// two was drawn.
void DateFullYearWide(SealToDraw& s) {
    s.kinds.Date.DiameterMm = 21;
    s.kinds.Date.MiddleBand = 40;
    s.kinds.Date.PenWidth = 3;
    s.kinds.Date.Form = int(DateForm::FullYear);
    s.kinds.Date.FixedDate = 1;
    s.kinds.Date.Date = QDate(2019, 4, 30);
    s.kinds.Date.TopText = QStringLiteral("株式会社見本商事総務部経理課");
    s.kinds.Date.BottomText = QStringLiteral("鈴木");
    s.kinds.Date.PenColor = clBlue;
}

// This day is the first of the Reiwa era, so the case covers both the change of era and an era's
// first year. FontStyle gets both bits, giving 3.
void DateKanjiEraSmall(SealToDraw& s) {
    s.kinds.Date.DiameterMm = 9;
    s.kinds.Date.MiddleBand = 20;
    s.kinds.Date.PenWidth = 1;
    s.kinds.Date.Form = int(DateForm::EraKanji);
    s.kinds.Date.FontStyle = 1 | 2;
    s.today = QDate(2019, 5, 1);
}

// The first day of the Heisei era. Its month and day have one digit each, so the picture shows how
// MM and dd fill their second place. The bottom text is empty on purpose, against a short top
// text.
void DatePatternLarge(SealToDraw& s) {
    s.kinds.Date.DiameterMm = 30;
    s.kinds.Date.MiddleBand = 60;
    s.kinds.Date.Form = int(DateForm::Pattern);
    s.kinds.Date.Pattern = QStringLiteral("gggE年MM月dd日");
    s.kinds.Date.TopText = QStringLiteral("受付");
    s.kinds.Date.BottomText.clear();
    s.today = QDate(1989, 1, 8);
}

// Every row needs a kept image of its name; a new row fails until one has been written. Several
// shapes come back at another resolution or as ink only, because each of these rounds and blends
// its edges differently.
const PixelCase Cases[] = {
    {"round_default_96", SealKind::Round, 96, false, RoundDefault},
    {"round_default_300_ink", SealKind::Round, 300, true, RoundDefault},
    {"round_two_rings_96", SealKind::Round, 96, false, RoundTwoRingsTwoColumns},
    {"round_two_rings_300", SealKind::Round, 300, false, RoundTwoRingsTwoColumns},
    {"round_ring_text_96", SealKind::Round, 96, false, RoundRingText},
    {"round_ring_text_96_ink", SealKind::Round, 96, true, RoundRingText},
    {"round_ring_text_300", SealKind::Round, 300, false, RoundRingText},
    {"round_full_ring_thin_96", SealKind::Round, 96, false, RoundFullRingThinPen},
    {"round_full_ring_thin_600_ink", SealKind::Round, 600, true, RoundFullRingThinPen},
    {"date_default_96", SealKind::Date, 96, false, DateDefault},
    {"date_default_96_ink", SealKind::Date, 96, true, DateDefault},
    {"date_default_300", SealKind::Date, 300, false, DateDefault},
    {"date_full_year_wide_96", SealKind::Date, 96, false, DateFullYearWide},
    {"date_full_year_wide_300_ink", SealKind::Date, 300, true, DateFullYearWide},
    {"date_kanji_era_small_96", SealKind::Date, 96, false, DateKanjiEraSmall},
    {"date_kanji_era_small_150", SealKind::Date, 150, false, DateKanjiEraSmall},
    {"date_pattern_large_96", SealKind::Date, 96, false, DatePatternLarge},
    {"date_pattern_large_600", SealKind::Date, 600, false, DatePatternLarge},
};

void PrintTo(const PixelCase& p, std::ostream* os) { *os << p.name; }

SealToDraw SealOf(const PixelCase& p) {
    SealToDraw seal;
    seal.kind = p.kind;
    // A fixed day keeps the images independent of the day the test runs. It has to be set before
    // the shape function, which may replace it.
    seal.today = QDate(2026, 12, 16);
    p.shape(seal);
    return seal;
}

// Builds the seal afresh on each call, so whatever carries over from one drawing to the next is
// held by the drawing code, not by the seal.
QImage ImageOf(const PixelCase& p) {
    return RenderSealImage(SealOf(p), SealImageOptions{p.dpi, p.transparent});
}

QString FixtureOf(const PixelCase& p) {
    return test::FixturePath(QStringLiteral("round_pixels/%1.png").arg(QLatin1String(p.name)));
}

// PNG keeps colours unpremultiplied, which would lose the low bits of faint
// edges: an ink-only image is kept with its premultiplied bytes as they are.
QImage Stored(QImage image) {
    // Only the format label changes, not the bytes. Half-covered pure red stays (128, 0, 0) with
    // alpha 128, so the saved PNG looks too dark in an image viewer. Opaque images pass through as
    // they are.
    if (image.format() == QImage::Format_ARGB32_Premultiplied)
        image.reinterpretAsFormat(QImage::Format_ARGB32);
    return image;
}

// Undoes Stored. A null image goes back to the caller, whose assertion names the path.
QImage Loaded(const QString& path, bool transparent) {
    QImage image(path);
    if (image.isNull())
        return image;
    // The PNG reader chooses its own format, and QImage's comparison treats images of different
    // formats as different, so the kept image is brought to the format the renderer gives.
    if (!transparent)
        return image.convertToFormat(QImage::Format_RGB32);
    // First plain ARGB32, then the new label. Converting straight to the premultiplied format
    // would multiply by alpha a second time, turning a stored 128 at alpha 128 into 64.
    image = image.convertToFormat(QImage::Format_ARGB32);
    image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

// Where two images first differ, for the failure message.
std::string FirstDifference(const QImage& a, const QImage& b) {
    // The loop below reads both images at the coordinates of the first, so their sizes have to
    // agree.
    if (a.size() != b.size())
        return "sizes differ";
    // Goes row by row, so the topmost difference is reported, and the leftmost in that row. Pixels
    // print as decimal ARGB values: opaque red is 4294901760.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return "at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                       std::to_string(a.pixel(x, y)) + " vs " + std::to_string(b.pixel(x, y));
    // Reached when every pixel agrees although the comparison failed, which leaves the properties
    // outside the pixels.
    return "formats or resolutions differ";
}

class RoundSealPixelsTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(RoundSealPixelsTest, EveryDrawingMatchesTheKeptImage) {
    const PixelCase& p = GetParam();
    if (qEnvironmentVariableIntValue("SEALORA_WRITE_ROUND_PIXELS") == 1) {
        QDir().mkpath(test::FixturePath(QStringLiteral("round_pixels")));
        ASSERT_TRUE(Stored(ImageOf(p)).save(FixtureOf(p), "PNG"));
        GTEST_SKIP() << "written";
    }
    const QImage kept = Loaded(FixtureOf(p), p.transparent);
    ASSERT_FALSE(kept.isNull()) << FixtureOf(p).toStdString();

    // As the program draws: shapes kept from one drawing to the next.
    SetShapesKept(true);
    ClearPlacedShapes();
    const QImage first = ImageOf(p);
    const QImage again = ImageOf(p);
    // Another seal in between: what is kept for it must not leak into this one.
    const PixelCase& other = Cases[(&p - Cases + 1) % std::size(Cases)];
    (void)ImageOf(other);
    const QImage third = ImageOf(p);

    const QImage::Format format = p.transparent ? QImage::Format_ARGB32_Premultiplied
                                                : QImage::Format_RGB32;
    ASSERT_EQ(first.format(), format);
    EXPECT_EQ(first, kept) << "first drawing " << FirstDifference(first, kept);
    EXPECT_EQ(again, kept) << "second drawing " << FirstDifference(again, kept);
    EXPECT_EQ(third, kept) << "third drawing " << FirstDifference(third, kept);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RoundSealPixelsTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A program that does not ask for them keeps no shapes: sealora-render
// draws each once, and keeping them would only cost it time and memory.
TEST(KeptShapeTest, NoneAreKeptUnlessTurnedOn) {
    ClearPlacedShapes();
    SealToDraw seal;
    seal.kind = SealKind::Date;
    seal.today = QDate(2026, 12, 16);
    SealFileOptions options;
    options.image = SealImageOptions{600, true};
    QString error;
    ASSERT_TRUE(RenderSealFile(seal, options, &error)) << error.toStdString();
    EXPECT_EQ(KeptShapeCount(), 0);
    SetShapesKept(true);
    ASSERT_TRUE(RenderSealFile(seal, options, &error));
    EXPECT_GT(KeptShapeCount(), 0);
}

// Where a kept shape cannot give the same pixels, nothing is kept or drawn
// and the caller draws: a clip, a colour that is not opaque, a turned
// painter, another image format, a device pixel ratio. Where it can, the
// shape lands on the device as drawing it directly lands it.
TEST(KeptShapeTest, OnlyDevicesAndStatesThatGiveTheSamePixelsAreServed) {
    SetShapesKept(true);
    ClearPlacedShapes();
    const auto ring = [](QPainter& p) {
        p.setPen(QPen(QColor(200, 30, 30), 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(20.3, 19.6), 13.7, 13.7);
    };
    const QColor red(200, 30, 30);
    struct StateCase {
        const char* name;
        QImage::Format format;
        qreal ratio;
        QColor color;
        void (*setUp)(QPainter&);
        bool served;
    };
    const StateCase states[] = {
        {"plain", QImage::Format_RGB32, 1, red, [](QPainter&) {}, true},
        {"ink only", QImage::Format_ARGB32_Premultiplied, 1, red, [](QPainter&) {}, true},
        {"scaled", QImage::Format_RGB32, 1, red, [](QPainter& p) { p.scale(1.5, 1.5); }, true},
        {"clipped", QImage::Format_RGB32, 1, red, [](QPainter& p) { p.setClipRect(0, 0, 20, 40); },
         false},
        {"turned", QImage::Format_RGB32, 1, red, [](QPainter& p) { p.rotate(10); }, false},
        {"faded", QImage::Format_RGB32, 1, red, [](QPainter& p) { p.setOpacity(0.5); }, false},
        {"see-through colour", QImage::Format_RGB32, 1, QColor(200, 30, 30, 128), [](QPainter&) {},
         false},
        {"unpremultiplied", QImage::Format_ARGB32, 1, red, [](QPainter&) {}, false},
        {"16-bit", QImage::Format_RGB16, 1, red, [](QPainter&) {}, false},
        {"high dpi", QImage::Format_RGB32, 2, red, [](QPainter&) {}, false},
        {"viewport", QImage::Format_RGB32, 1, red,
         [](QPainter& p) {
             p.setViewport(5, 3, 40, 40);
             p.setWindow(0, 0, 50, 50);
         },
         false},
        {"multiply", QImage::Format_RGB32, 1, red,
         [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }, false},
    };
    for (const StateCase& c : states) {
        SCOPED_TRACE(c.name);
        QImage direct(40, 40, c.format);
        direct.setDevicePixelRatio(c.ratio);
        direct.fill(QColor(250, 240, 200));
        QImage kept = direct;
        kept.detach();
        {
            QPainter p(&direct);
            p.setRenderHint(QPainter::Antialiasing);
            c.setUp(p);
            ring(p);
        }
        for (int round = 0; round < 2; ++round) {
            QImage image = kept.copy();
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            c.setUp(p);
            const auto reach = [] { return QRectF(4, 3, 33, 33); };
            const bool served = DrawKeptShape(p, "ring", c.color, reach, ring);
            if (!served)
                ring(p);
            p.end();
            EXPECT_EQ(served, c.served) << "round " << round;
            EXPECT_EQ(image, direct) << "round " << round << " " << FirstDifference(image, direct);
        }
    }
}

} // namespace
} // namespace sealora
