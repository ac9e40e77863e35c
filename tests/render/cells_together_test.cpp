// The canvas fills a seal's cells first and draws their glyphs in one run
// where that gives the pixels of drawing cell after cell; and its direct
// fills of image memory give the pixels of QPainter::fillRect.
#include "draw_seal.h"
#include "qpainter_canvas.h"
#include "render_test_support.h"
#include "seal_image.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTransform>

#include "qt_print.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>

namespace sealora {
namespace {

// ---------------------------------------------------------------------------
// FillWholePixels against the painter's own fill

struct FillCase {
    const char* name;
    QImage::Format format;
    QColor color;
    bool clear;
    QPointF shift;
    QRect rect;
};

void PrintTo(const FillCase& c, std::ostream* os) {
    *os << c.name;
}

// An image with something in every pixel, so that a fill shows wherever it
// goes and a clear differs from what was there.
QImage Patterned(QImage::Format format) {
    QImage image(23, 17, format);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(x * 11, y * 15, (x * y) % 256, 255 - x * 3));
    return image;
}

class FillWholePixelsTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillWholePixelsTest, WritesWhatFillRectWrites) {
    const FillCase& p = GetParam();
    QImage expected = Patterned(p.format);
    {
        QPainter painter(&expected);
        painter.translate(p.shift);
        if (p.clear) {
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.fillRect(p.rect, Qt::transparent);
        } else {
            painter.fillRect(p.rect, p.color);
        }
    }
    const QImage before = Patterned(p.format);
    QImage direct = before;
    {
        QPainter painter(&direct);
        painter.translate(p.shift);
        ASSERT_TRUE(FillWholePixels(painter, p.rect, p.color, p.clear));
    }
    EXPECT_TRUE(direct == expected);
    EXPECT_FALSE(direct == before) << "the fill changed nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Fills, FillWholePixelsTest,
    ::testing::Values(
        FillCase{"rgb32_white", QImage::Format_RGB32, Qt::white, false, {}, QRect(2, 3, 7, 5)},
        FillCase{"rgb32_red_shifted",
                 QImage::Format_RGB32,
                 QColor(200, 10, 30),
                 false,
                 {3, -2},
                 QRect(2, 3, 7, 5)},
        FillCase{"argb32_teal_past_the_edges",
                 QImage::Format_ARGB32,
                 QColor(0, 128, 128),
                 false,
                 {},
                 QRect(-4, 10, 40, 20)},
        FillCase{"premultiplied_white",
                 QImage::Format_ARGB32_Premultiplied,
                 Qt::white,
                 false,
                 {1, 1},
                 QRect(0, 0, 5, 5)},
        FillCase{"premultiplied_clear",
                 QImage::Format_ARGB32_Premultiplied,
                 Qt::white,
                 true,
                 {},
                 QRect(5, 2, 9, 9)},
        FillCase{"argb32_clear_shifted",
                 QImage::Format_ARGB32,
                 Qt::white,
                 true,
                 {-2, 4},
                 QRect(5, 2, 9, 9)}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

// Anything in the painter that changes what a fill writes sends it back to
// the painter, with nothing written.
TEST(FillWholePixelsTest, LeavesEverythingElseToThePainter) {
    const QRect rect(2, 2, 6, 6);
    const std::vector<std::pair<const char*, std::function<void(QPainter&)>>> setups = {
        {"clip", [](QPainter& p) { p.setClipRect(0, 0, 4, 4); }},
        {"opacity", [](QPainter& p) { p.setOpacity(0.5); }},
        {"scale", [](QPainter& p) { p.scale(2, 2); }},
        {"fractional shift", [](QPainter& p) { p.translate(0.5, 0); }},
        {"xor", [](QPainter& p) { p.setCompositionMode(QPainter::RasterOp_SourceXorDestination); }},
        {"source", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Source); }},
        {"window", [](QPainter& p) { p.setWindow(0, 0, 46, 34); }},
    };
    for (const auto& [name, setup] : setups) {
        QImage image = Patterned(QImage::Format_ARGB32_Premultiplied);
        const QImage before = image;
        QPainter painter(&image);
        setup(painter);
        EXPECT_FALSE(FillWholePixels(painter, rect, Qt::white, false)) << name;
        painter.end();
        EXPECT_TRUE(image == before) << name;
    }
    // A colour that blends, clearing an image without alpha, other formats
    // and devices.
    QImage rgb = Patterned(QImage::Format_RGB32);
    QPainter onRgb(&rgb);
    EXPECT_FALSE(FillWholePixels(onRgb, rect, QColor(255, 0, 0, 128), false));
    EXPECT_FALSE(FillWholePixels(onRgb, rect, Qt::white, true));
    onRgb.end();
    QImage small = Patterned(QImage::Format_RGB16);
    QPainter onSmall(&small);
    EXPECT_FALSE(FillWholePixels(onSmall, rect, Qt::white, false));
    onSmall.end();
    QPixmap pixmap(10, 10);
    QPainter onPixmap(&pixmap);
    EXPECT_FALSE(FillWholePixels(onPixmap, rect, Qt::white, false));
}

// ---------------------------------------------------------------------------
// Cells together against cell after cell

// The canvas drawing each cell, and each outline segment, on its own.
class OneByOneCanvas : public QPainterCanvas {
public:
    using QPainterCanvas::QPainterCanvas;
    void Polyline(std::span<const QPoint> points) override { Canvas::Polyline(points); }
    void BeginCells() override {}
    void EndCells() override {}
};

struct Drawn {
    QImage image;
    bool together = false;
};

struct Painting {
    int dpi = StandardDpi;
    bool transparent = false;
    std::function<void(QPainter&)> painter;
};

template <typename CanvasType> Drawn Draw(const SealSettings& seal, const Painting& setup) {
    const SealImageSize size = SealImageSizeAt(seal, setup.dpi);
    Drawn out;
    out.image =
        QImage(int(size.width), int(size.height),
               setup.transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    out.image.fill(setup.transparent ? QColor(Qt::transparent) : QColor(Qt::white));
    QPainter painter(&out.image);
    if (setup.dpi != StandardDpi)
        painter.scale(double(setup.dpi) / StandardDpi, double(setup.dpi) / StandardDpi);
    if (setup.painter)
        setup.painter(painter);
    CanvasType canvas(
        painter, WindowFont(), Qt::white,
        setup.transparent ? QPainterCanvas::Cells::Clear : QPainterCanvas::Cells::Fill,
        setup.dpi == StandardDpi ? QPainterCanvas::Lines::Pixels : QPainterCanvas::Lines::Smooth);
    DrawSeal(canvas, seal);
    out.together = canvas.cellsDrawnTogether();
    painter.end();
    return out;
}

// Draws `seal` both ways; the images must be equal and hold ink. Returns
// whether the cells were drawn together.
bool ExpectSamePixels(const SealSettings& seal, const Painting& setup, const std::string& label) {
    const Drawn together = Draw<QPainterCanvas>(seal, setup);
    const Drawn alone = Draw<OneByOneCanvas>(seal, setup);
    EXPECT_FALSE(alone.together);
    EXPECT_TRUE(together.image == alone.image) << label;
    EXPECT_FALSE(test::InkBounds(together.image, setup.transparent ? 0u : 0xFFFFFFFFu).isEmpty())
        << label;
    return together.together;
}

SealSettings SixBySix(int style) {
    SealSettings s = test::LoadFixture("full_seal");
    s.GridSize = QStringLiteral("6");
    s.FontStyle = style;
    s.PenColor = clRed;
    return s;
}

// Whole seals as the program draws them: the usual ones are drawn together,
// those the run cannot carry cell after cell, and every one gives the same
// pixels.
TEST(CellsTogetherTest, SealsGiveTheSamePixels) {
    struct Case {
        const char* name;
        SealSettings seal;
        Painting setup;
        bool together;
    };
    SealSettings twoChars = SixBySix(0);
    twoChars.cell(3, 3) = QStringLiteral("株式");
    SealSettings bigAt300 = SixBySix(1);
    bigAt300.FontSize = 22;
    SealSettings mincho = SixBySix(3);
    mincho.FontName = QStringLiteral("IPAMincho");
    const std::vector<Case> cases = {
        {"regular", SixBySix(0), {}, true},
        {"bold", SixBySix(1), {}, true},
        {"bold italic in Mincho: the slant could reach the next cell", mincho, {}, false},
        {"transparent", SixBySix(1), {StandardDpi, true, {}}, true},
        {"300 dpi", SixBySix(0), {300, false, {}}, true},
        {"xor",
         SixBySix(0),
         {StandardDpi, false,
          [](QPainter& p) { p.setCompositionMode(QPainter::RasterOp_SourceXorDestination); }},
         true},
        {"clipped, shifted by half a pixel",
         SixBySix(0),
         {StandardDpi, false,
          [](QPainter& p) {
              p.setClipRect(20, 10, 90, 100);
              p.translate(0.5, 0.5);
          }},
         true},
        {"underlined", SixBySix(4), {}, false},
        {"a cell of two characters", twoChars, {}, false},
        {"glyphs past the glyph cache", bigAt300, {300, false, {}}, false},
        {"rotated", SixBySix(0), {StandardDpi, false, [](QPainter& p) { p.rotate(3); }}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpectSamePixels(c.seal, c.setup, c.name), c.together) << c.name;
}

// A cell drawn later brought closer and closer to the ink of one drawn
// earlier, from each side, until they overlap, in each face and style, with
// characters that reach past their boxes: wherever the cells are drawn
// together, the pixels are those of cell after cell. Sweeping the distance
// finds any ink the canvas's box for a glyph misses, and any edge of a fill
// its box for the fill leaves out.
TEST(CellsTogetherTest, CellsMovedTogetherKeepThePixels) {
    int together = 0;
    int apart = 0;
    // Characters whose synthetic bold or italic ink reaches a pixel or two
    // past their box in the IPA faces at these sizes, left or below.
    const QString texts[] = {QStringLiteral("株"), QStringLiteral("本"), QStringLiteral("~"),
                             QStringLiteral(")"), QStringLiteral("j")};
    struct Size {
        int dpi;
        int points;
        double shift; // of the painter, in device pixels
    };
    // A three-by-three grid holding two texts: the middle cell (2, 2), and a
    // cell of the third column, or the one below the middle, all drawn after
    // it. The later cell comes from the left, from below, from the right
    // (starting in the empty first column) or from above (starting in the
    // empty cell above the middle).
    struct Approach {
        const char* name;
        int c, r;
        std::function<CellOffsetXY(int pitch, int step)> offset;
    };
    const Approach approaches[] = {
        {"from the left", 3, 2,
         [](int, int step) {
             return CellOffsetXY{step, 0};
         }},
        {"from below", 2, 3,
         [](int, int step) {
             return CellOffsetXY{0, -step};
         }},
        {"from the right", 3, 2,
         [](int p, int step) {
             return CellOffsetXY{2 * p - step, 0};
         }},
        {"from above", 3, 1,
         [](int p, int step) {
             return CellOffsetXY{p, step};
         }},
    };
    for (const char* face : {"IPAGothic", "IPAMincho", "DejaVu Sans"})
        for (int style : {0, 1, 2, 3})
            for (const Size size : {Size{96, 9, 0}, Size{96, 14, 0}, Size{96, 22, 0},
                                    Size{300, 9, 0}, Size{96, 14, 0.5}})
                for (const QString& text : texts) {
                    SealSettings seal = test::LoadFixture("full_seal");
                    seal.FontName = QString::fromLatin1(face);
                    seal.FontStyle = style;
                    seal.FontSize = size.points;
                    seal.GridSize = QStringLiteral("3");
                    for (auto& column : seal.CellText)
                        for (QString& cell : column)
                            cell.clear();
                    const int pitch = FontPixelSize(size.points) + 6;
                    seal.FrameRight = seal.FrameLeft + 3 * pitch + 10;
                    seal.FrameBottom = seal.FrameTop + 3 * pitch + 10;
                    seal.AutoPitch = QStringLiteral("Y");
                    seal.cell(2, 2) = text;
                    Painting painting{size.dpi, false, {}};
                    if (size.shift != 0)
                        painting.painter = [shift = size.shift](QPainter& p) {
                            p.setTransform(p.transform() * QTransform::fromTranslate(shift, shift));
                        };
                    for (const Approach& approach : approaches)
                        for (int step = 0; step <= pitch; ++step) {
                            SealSettings moved = seal;
                            moved.cell(approach.c, approach.r) = text;
                            moved.offset(approach.c, approach.r) = approach.offset(pitch, step);
                            const std::string label =
                                std::string(face) + " style " + std::to_string(style) + " " +
                                std::to_string(size.points) + " pt at " + std::to_string(size.dpi) +
                                " dpi shifted " + std::to_string(size.shift) + " " +
                                text.toStdString() + " " + approach.name + " " +
                                std::to_string(step);
                            (ExpectSamePixels(moved, painting, label) ? together : apart)++;
                            if (::testing::Test::HasFailure())
                                return;
                        }
                }
    // Both ways were taken, so both were compared.
    EXPECT_GT(together, 100);
    EXPECT_GT(apart, 100);
}

// The fixture seals' kept images (seal_image_test) are drawn together, so
// they hold this way of drawing to the images from before it.
TEST(CellsTogetherTest, TheFixtureSealIsDrawnTogether) {
    const SealSettings seal = test::LoadFixture("company_seal");
    QImage image(150, 150, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QPainterCanvas canvas(painter, WindowFont(), Qt::white);
    DrawSeal(canvas, seal);
    EXPECT_TRUE(canvas.cellsDrawnTogether());
}

} // namespace
} // namespace sealora
