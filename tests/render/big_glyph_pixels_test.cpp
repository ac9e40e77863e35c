// The 角印's glyphs above the raster engine's glyph-cache size are kept as
// ink images and laid over the device; every drawing must give the very
// bytes drawing them directly gives. Each case is drawn directly (with kept
// shapes switched off) and then three times with them: with nothing kept,
// again as a repaint draws it, and once more after another seal has been
// drawn in between.
#include "draw_seal.h"
#include "placed_text.h"
#include "qpainter_canvas.h"
#include "seal_image.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace sealora {
namespace {

// Three by three characters of 22 points (29 pixels) in a bold Mincho face
// with a 3-pixel outline: at 300 dpi each glyph is about 90 pixels.
SealSettings ThreeByThree() {
    SealSettings s = DefaultSeal();
    s.FrameLeft = 2;
    s.FrameTop = 2;
    s.FrameRight = 110;
    s.FrameBottom = 110;
    s.GridSize = QStringLiteral("3");
    s.PenWidth = 3;
    s.FontName = QStringLiteral("ＭＳ 明朝");
    s.FontStyle = 1;
    s.FontSize = 22;
    const QString text = QStringLiteral("株式会社見本商事印");
    for (int c = 1; c <= 3; ++c)
        for (int r = 1; r <= 3; ++r)
            s.cell(c, r) = text.at((c - 1) * 3 + r - 1);
    return s;
}

void AsIs(SealSettings&) {}

// Seals drawn in between: the same characters in other places, and in
// another style in the same places. What is kept for one seal must never be
// laid over another.
void Moved(SealSettings& s) {
    const QString text = QStringLiteral("印事商本見社会式株");
    for (int c = 1; c <= 3; ++c)
        for (int r = 1; r <= 3; ++r)
            s.cell(c, r) = text.at((c - 1) * 3 + r - 1);
}

void Restyled(SealSettings& s) {
    s.FontStyle ^= 1;
}

// Cells of two and three characters take the text layout's glyph runs.
void LongerCells(SealSettings& s) {
    s.cell(1, 1) = QStringLiteral("株式");
    s.cell(2, 2) = QStringLiteral("見本A");
    s.cell(3, 3) = QStringLiteral("Wg");
}

// An underlined run is drawn as it is: its line comes from its glyphs.
void Underlined(SealSettings& s) {
    LongerCells(s);
    s.FontStyle = 1 | 4;
}

void Gothic(SealSettings& s) {
    s.FontName = QStringLiteral("ＭＳ Ｐゴシック");
    s.FontStyle = 2;
    s.FontColor = clBlue;
}

// A seal drawn the stamp's way (RenderSealImage at `dpi`, opaque or ink
// only) or, with `dpi` 0, by DrawSeal onto an RGB32 image under a painter
// scaled by `scale` with lines drawn by the pixel rules. `kept`: whether
// the glyphs are kept (an underlined run never is).
struct GlyphCase {
    const char* name;
    int dpi;
    bool transparent;
    double scale;
    void (*shape)(SealSettings&);
    bool kept = true;
};

const GlyphCase Cases[] = {
    {"stamp_300", 300, false, 0, AsIs},
    {"stamp_300_ink", 300, true, 0, AsIs},
    {"stamp_600", 600, false, 0, AsIs},
    {"stamp_600_ink", 600, true, 0, AsIs},
    {"stamp_600_longer_cells", 600, false, 0, LongerCells},
    {"stamp_300_underlined_ink", 300, true, 0, Underlined, false},
    {"stamp_450_gothic_italic", 450, false, 0, Gothic},
    {"scaled_painter_4", 0, false, 4.0, AsIs},
    {"scaled_painter_2_5_longer_cells", 0, false, 2.5, LongerCells},
    {"scaled_painter_3_25_uneven", 0, false, 3.25, Gothic},
};

void PrintTo(const GlyphCase& p, std::ostream* os) {
    *os << p.name;
}

// The case's seal, then changed by `then`.
SealSettings SealOf(const GlyphCase& p, void (*then)(SealSettings&) = AsIs) {
    SealSettings seal = ThreeByThree();
    p.shape(seal);
    then(seal);
    return seal;
}

QImage Draw(const GlyphCase& p, const SealSettings& seal) {
    if (p.dpi != 0)
        return RenderSealImage(
            seal, [&seal](int c, int r) { return seal.cell(c, r); },
            SealImageOptions{p.dpi, p.transparent});
    const int side = int(std::ceil(115 * p.scale));
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(250, 248, 240));
    QPainter painter(&image);
    painter.scale(p.scale, p.scale);
    QPainterCanvas canvas(painter, WindowFont(), Qt::white);
    DrawSeal(canvas, seal);
    painter.end();
    return image;
}

QImage Direct(const GlyphCase& p, const SealSettings& seal) {
    SetShapesKept(false);
    QImage image = Draw(p, seal);
    SetShapesKept(true);
    return image;
}

std::string FirstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return "sizes differ";
    if (a.format() != b.format())
        return "formats differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return "at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                       std::to_string(a.pixel(x, y)) + " vs " + std::to_string(b.pixel(x, y));
    return "resolutions differ";
}

class BigGlyphPixelsTest : public ::testing::TestWithParam<GlyphCase> {
protected:
    void SetUp() override { SetShapesKept(true); }
    void TearDown() override { SetShapesKept(true); }
};

TEST_P(BigGlyphPixelsTest, KeptGlyphsGiveTheDirectDrawingsBytes) {
    const GlyphCase& p = GetParam();
    const SealSettings seal = SealOf(p);
    const QImage direct = Direct(p, seal);
    ASSERT_FALSE(direct.isNull());
    void (*const others[])(SealSettings&) = {Moved, Restyled};

    ClearPlacedShapes();
    const QImage cold = Draw(p, seal);
    // Every one of the nine cells' glyphs is kept.
    if (p.kept)
        EXPECT_GE(KeptShapeCount(), 9);
    else
        EXPECT_EQ(KeptShapeCount(), 0);
    const QImage warm = Draw(p, seal);
    EXPECT_EQ(cold, direct) << "cold " << FirstDifference(cold, direct);
    EXPECT_EQ(warm, direct) << "warm " << FirstDifference(warm, direct);
    for (auto* other : others) {
        SCOPED_TRACE(other == Moved ? "moved" : "restyled");
        const SealSettings otherSeal = SealOf(p, other);
        const QImage otherDirect = Direct(p, otherSeal);
        ASSERT_NE(otherDirect, direct) << "the other seal must draw other pixels";
        const QImage otherKept = Draw(p, otherSeal);
        EXPECT_EQ(otherKept, otherDirect)
            << "other seal " << FirstDifference(otherKept, otherDirect);
        const QImage again = Draw(p, seal);
        EXPECT_EQ(again, direct) << "after another seal " << FirstDifference(again, direct);
    }
}

INSTANTIATE_TEST_SUITE_P(Seals, BigGlyphPixelsTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Where laying kept ink over the device could not give the same bytes (a
// clip, a turned painter, an unpremultiplied image, a viewport the scratch
// image would not share), nothing is kept and the glyphs are drawn directly.
TEST(BigGlyphRefusalTest, StatesThatCannotMatchDrawDirectly) {
    SetShapesKept(true);
    struct StateCase {
        const char* name;
        QImage::Format format;
        void (*setUp)(QPainter&);
    };
    const StateCase states[] = {
        {"clipped", QImage::Format_RGB32,
         [](QPainter& p) { p.setClipRect(QRect(10, 10, 70, 60)); }},
        {"turned", QImage::Format_RGB32, [](QPainter& p) { p.rotate(7); }},
        {"unpremultiplied", QImage::Format_ARGB32, [](QPainter&) {}},
        {"viewport", QImage::Format_RGB32, [](QPainter& p) { p.setViewport(20, 10, 400, 400); }},
    };
    const SealSettings seal = ThreeByThree();
    const auto draw = [&seal](const StateCase& c) {
        QImage image(460, 460, c.format);
        image.fill(QColor(250, 248, 240));
        QPainter painter(&image);
        c.setUp(painter);
        painter.scale(4.0, 4.0);
        QPainterCanvas canvas(painter, WindowFont(), Qt::white);
        DrawSeal(canvas, seal);
        painter.end();
        return image;
    };
    for (const StateCase& c : states) {
        SCOPED_TRACE(c.name);
        SetShapesKept(false);
        const QImage direct = draw(c);
        SetShapesKept(true);
        ClearPlacedShapes();
        for (int round = 0; round < 2; ++round) {
            const QImage image = draw(c);
            EXPECT_EQ(KeptShapeCount(), 0) << "round " << round;
            EXPECT_EQ(image, direct) << "round " << round << " " << FirstDifference(image, direct);
        }
    }
}

// Glyphs the engine takes from its own cache are drawn as before: a 32-pixel
// face is cached up to a scale of exactly 2 (64 pixels), filled as outlines
// beyond it. The 96-dpi stamp's 29-pixel glyphs are cached.
TEST(BigGlyphRefusalTest, OnlyGlyphsPastTheCacheLimitAreKept) {
    SetShapesKept(true);
    struct LimitCase {
        const char* name;
        int points;
        double scale;
        bool kept;
    };
    const LimitCase limits[] = {
        {"29 px unscaled", 22, 1.0, false}, {"29 px at 2", 22, 2.0, false},
        {"29 px at 2.25", 22, 2.25, true},  {"32 px at 2", 24, 2.0, false},
        {"32 px at 2.01", 24, 2.01, true},  {"64 px unscaled", 48, 1.0, false},
        {"65 px unscaled", 49, 1.0, true},
    };
    for (const LimitCase& c : limits) {
        SCOPED_TRACE(c.name);
        SealSettings seal = ThreeByThree();
        seal.FontSize = c.points;
        const auto draw = [&] {
            QImage image(int(std::ceil(c.scale * 115)) * 2, int(std::ceil(c.scale * 115)) * 2,
                         QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.scale(c.scale, c.scale);
            QPainterCanvas canvas(painter, WindowFont(), Qt::white);
            DrawSeal(canvas, seal);
            painter.end();
            return image;
        };
        SetShapesKept(false);
        const QImage direct = draw();
        SetShapesKept(true);
        ClearPlacedShapes();
        const QImage image = draw();
        if (c.kept)
            EXPECT_GE(KeptShapeCount(), 9);
        else
            EXPECT_EQ(KeptShapeCount(), 0);
        EXPECT_EQ(image, direct) << FirstDifference(image, direct);
    }
}

// The 96-dpi stamp keeps nothing: its glyphs are the engine's cached ones.
TEST(BigGlyphRefusalTest, StandardStampKeepsNothing) {
    SetShapesKept(true);
    const SealSettings seal = ThreeByThree();
    ClearPlacedShapes();
    const QImage image = RenderSealImage(
        seal, [&seal](int c, int r) { return seal.cell(c, r); },
        SealImageOptions{StandardDpi, false});
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(KeptShapeCount(), 0);
}

} // namespace
} // namespace sealora
