// The canvas's quick ways of drawing against the plain ones they replace:
// one-pixel lines filled as runs against the same pixels filled one by one,
// whole seals at several resolutions against a canvas that draws its lines
// pixel by pixel, and the remembered face name and visible area against
// fresh lookups after the seal or the painter changes.
#include "draw_seal.h"
#include "qpainter_canvas.h"
#include "render_test_support.h"
#include "seal_image.h"
#include "thin_line_pixels.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTransform>

#include "qt_print.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace sealora {

using test::ThinLinePixels;

namespace {

// The runs' pixels in order, each run walked from the end the line reaches
// first.
std::vector<QPoint> RunPixels(const std::vector<QRect>& runs, QPoint from, QPoint to) {
    std::vector<QPoint> pixels;
    const bool xMajor = std::llabs(std::int64_t{to.x()} - from.x()) >=
                        std::llabs(std::int64_t{to.y()} - from.y());
    const bool backwards = xMajor ? to.x() < from.x() : to.y() < from.y();
    for (const QRect& run : runs) {
        const int length = xMajor ? run.width() : run.height();
        for (int k = 0; k < length; ++k) {
            const int step = backwards ? length - 1 - k : k;
            pixels.push_back(xMajor ? QPoint(run.left() + step, run.top())
                                    : QPoint(run.left(), run.top() + step));
        }
    }
    return pixels;
}

struct RunCase {
    const char* name;
    QPoint from, to;
    QRect area;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class ThinLineRunsTest : public ::testing::TestWithParam<RunCase> {};

// Runs hold exactly the pixels ThinLinePixels steps through, in its order,
// each run one pixel thick across the line and as long as its pixels allow:
// two runs in a row never share their cross coordinate unless a gap
// (clipped pixels) lies between them.
TEST_P(ThinLineRunsTest, HoldTheLinesPixelsInMaximalRuns) {
    const RunCase& p = GetParam();
    const std::vector<QPoint> pixels = ThinLinePixels(p.from, p.to, p.area);
    const std::vector<QRect> runs = ThinLineRuns(p.from, p.to, p.area);
    EXPECT_EQ(RunPixels(runs, p.from, p.to), pixels);
    const bool xMajor = std::llabs(std::int64_t{p.to.x()} - p.from.x()) >=
                        std::llabs(std::int64_t{p.to.y()} - p.from.y());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(xMajor ? runs[i].height() : runs[i].width(), 1) << i;
        if (i == 0)
            continue;
        const QRect& a = runs[i - 1];
        const QRect& b = runs[i];
        const bool sameRow = xMajor ? a.top() == b.top() : a.left() == b.left();
        const bool touching = xMajor ? (a.right() + 1 == b.left() || b.right() + 1 == a.left())
                                     : (a.bottom() + 1 == b.top() || b.bottom() + 1 == a.top());
        EXPECT_FALSE(sameRow && touching) << "runs " << i - 1 << " and " << i << " not merged";
    }
}

const QRect Small(-20, -20, 41, 41);

INSTANTIATE_TEST_SUITE_P(
    Lines, ThinLineRunsTest,
    ::testing::Values(
        RunCase{"right", {0, 0}, {15, 0}, Small}, RunCase{"left", {15, 3}, {-4, 3}, Small},
        RunCase{"down", {2, -5}, {2, 17}, Small}, RunCase{"up", {2, 17}, {2, -5}, Small},
        RunCase{"diagonal", {-9, -9}, {12, 12}, Small},
        RunCase{"antidiagonal", {12, -9}, {-9, 12}, Small},
        RunCase{"shallow", {-15, 0}, {16, 5}, Small},
        RunCase{"shallow_back", {16, 5}, {-15, 0}, Small},
        RunCase{"shallow_ties", {0, 0}, {8, 2}, Small},
        RunCase{"steep", {0, -15}, {3, 16}, Small}, RunCase{"steep_back", {3, 16}, {0, -15}, Small},
        RunCase{"nearly_diagonal", {-10, -10}, {11, 9}, Small},
        RunCase{"point", {5, 5}, {5, 5}, Small},
        // Clipped at the ends, and across: the minor coordinate leaves the
        // area midway, which splits what would be one run.
        RunCase{"clipped_ends", {-300, 4}, {300, 4}, Small},
        RunCase{"leaves_across", {-20, -25}, {20, 25}, QRect(-20, -10, 41, 21)},
        RunCase{"outside", {-30, 30}, {30, 30}, Small},
        RunCase{"far_horizontal", {INT_MIN, 5}, {INT_MAX, 5}, Small},
        RunCase{"far_shallow", {INT_MIN, -3}, {INT_MAX, 9}, Small},
        RunCase{"far_steep", {-1, INT_MIN}, {1, INT_MAX}, Small},
        RunCase{"far_diagonal", {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, Small},
        RunCase{"far_antidiagonal", {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}, Small}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// Every direction and slope from one point, ends on a square around it: the
// stepping that carries a remainder from pixel to pixel must give the same
// rounding as working each pixel out on its own.
TEST(ThinLineRunsTest, MatchPixelsForEverySlope) {
    const QPoint from(3, -2);
    const QRect area(-40, -40, 81, 81);
    int lines = 0;
    for (int d = -37; d <= 37; ++d) {
        for (const QPoint to : {QPoint(from.x() + 37, from.y() + d), QPoint(from.x() - 37, from.y() + d),
                                QPoint(from.x() + d, from.y() + 37), QPoint(from.x() + d, from.y() - 37)}) {
            ASSERT_EQ(RunPixels(ThinLineRuns(from, to, area), from, to), ThinLinePixels(from, to, area))
                << "to " << to.x() << "," << to.y();
            ++lines;
        }
    }
    EXPECT_EQ(lines, 4 * 75);
}

// The canvas as it drew lines before runs: each pixel of a one-pixel line
// from ThinLinePixels filled on its own, a wider one stroked by the painter,
// each segment and each cell in turn. Everything else is the canvas's own.
class PixelByPixelCanvas : public QPainterCanvas {
public:
    PixelByPixelCanvas(QPainter& painter, const QColor& brush, Cells cells, Lines lines)
        : QPainterCanvas(painter, WindowFont(), brush, cells, lines), painter_(painter),
          lines_(lines) {}

    void SetPenColor(ColorValue color) override {
        QPainterCanvas::SetPenColor(color);
        pen_ = ResolveColor(color);
    }
    void MoveTo(int x, int y) override {
        QPainterCanvas::MoveTo(x, y);
        at_ = QPoint(x, y);
    }
    void Polyline(std::span<const QPoint> points) override { Canvas::Polyline(points); }
    void LineTo(int x, int y) override {
        const QPoint to(x, y);
        if (lines_ == Lines::Smooth) {
            QPainterCanvas::MoveTo(at_.x(), at_.y());
            QPainterCanvas::LineTo(x, y);
        } else if (penWidth() > 1) {
            // The pen and brush as the canvas last set them, for its text.
            painter_.save();
            painter_.setRenderHint(QPainter::Antialiasing, false);
            painter_.setPen(QPen(pen_, penWidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter_.setBrush(Qt::NoBrush);
            const QPointF half(0.5, 0.5);
            painter_.drawLine(QLineF(QPointF(at_) + half, QPointF(to) + half));
            painter_.restore();
            painter_.setRenderHint(QPainter::Antialiasing, false);
            QPainterCanvas::MoveTo(x, y);
        } else {
            bool invertible = false;
            const QTransform toLogical = painter_.worldTransform().inverted(&invertible);
            QPaintDevice* device = painter_.device();
            if (invertible) {
                const QRect area = toLogical.mapRect(QRectF(0, 0, device->width(), device->height()))
                                       .toAlignedRect()
                                       .adjusted(-1, -1, 1, 1);
                for (const QPoint& p : ThinLinePixels(at_, to, area))
                    painter_.fillRect(QRect(p, QSize(1, 1)), pen_);
            }
            QPainterCanvas::MoveTo(x, y);
        }
        at_ = to;
    }

private:
    QPainter& painter_;
    Lines lines_;
    QColor pen_{Qt::black};
    QPoint at_;
};

struct SealCase {
    const char* name;
    const char* grid;
    int dpi;
    int penWidth;
    bool transparent;
    int chamfer;
    int lineKind;
    // Painter set-up before the canvas: a fractional shift, and XOR.
    double shift;
    bool xorMode;
};

void PrintTo(const SealCase& c, std::ostream* os) { *os << c.name; }

SealSettings TableSeal(const SealCase& p) {
    SealSettings s = test::LoadFixture("full_seal");
    s.GridSize = QString::fromLatin1(p.grid);
    s.PenWidth = p.penWidth;
    s.PenColor = clRed;
    s.Chamfer = p.chamfer;
    s.LineKind = p.lineKind;
    s.LineGap = 4;
    return s;
}

// A seal drawn as the image functions draw it, with the canvas `Make` gives.
template <typename MakeCanvas>
QImage DrawTableSeal(const SealCase& p, const SealSettings& seal, MakeCanvas make) {
    const SealImageSize size = SealImageSizeAt(seal, p.dpi);
    QImage image(int(size.width), int(size.height),
                 p.transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    image.fill(p.transparent ? QColor(Qt::transparent) : QColor(Qt::white));
    QPainter painter(&image);
    if (p.xorMode)
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    if (p.shift != 0)
        painter.translate(p.shift, p.shift);
    const auto lines = p.dpi == StandardDpi ? QPainterCanvas::Lines::Pixels
                                            : QPainterCanvas::Lines::Smooth;
    if (p.dpi != StandardDpi)
        painter.scale(double(p.dpi) / StandardDpi, double(p.dpi) / StandardDpi);
    const auto cells = p.transparent ? QPainterCanvas::Cells::Clear : QPainterCanvas::Cells::Fill;
    auto canvas = make(painter, cells, lines);
    DrawSeal(*canvas, seal);
    painter.end();
    return image;
}

class SealPixelsTest : public ::testing::TestWithParam<SealCase> {};

// The canvas's seals match the pixel-by-pixel canvas's byte for byte, and
// carry ink at all (a blank pair would match too).
TEST_P(SealPixelsTest, MatchTheCanvasThatDrawsPixelByPixel) {
    const SealCase& p = GetParam();
    const SealSettings seal = TableSeal(p);
    const QImage fast = DrawTableSeal(p, seal, [](QPainter& painter, auto cells, auto lines) {
        return std::make_unique<QPainterCanvas>(painter, WindowFont(), Qt::white, cells, lines);
    });
    const QImage plain = DrawTableSeal(p, seal, [](QPainter& painter, auto cells, auto lines) {
        return std::make_unique<PixelByPixelCanvas>(painter, Qt::white, cells, lines);
    });
    ASSERT_EQ(fast.size(), plain.size());
    EXPECT_TRUE(fast == plain) << "the images differ";
    const QRgb background = p.transparent ? 0u : 0xFFFFFFFFu;
    EXPECT_FALSE(test::InkBounds(fast, background).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Seals, SealPixelsTest,
    ::testing::Values(
        SealCase{"grid6_96", "6", 96, 1, false, 8, 1, 0, false},
        SealCase{"grid1_96", "1", 96, 0, false, 0, 0, 0, false},
        SealCase{"grid3_96_wide", "3", 96, 3, false, 5, 1, 0, false},
        SealCase{"outline_only_96", "", 96, 1, false, 12, 1, 0, false},
        SealCase{"grid6_96_transparent", "6", 96, 1, true, 8, 1, 0, false},
        SealCase{"grid4_96_shifted", "4", 96, 1, false, 8, 1, 0.5, false},
        SealCase{"grid2_96_whole_shift", "2", 96, 1, false, 8, 1, 3, false},
        SealCase{"grid6_96_xor", "6", 96, 1, false, 8, 1, 0, true},
        SealCase{"grid5_150", "5", 150, 1, false, 8, 1, 0, false},
        SealCase{"grid6_300", "6", 300, 1, false, 8, 1, 0, false},
        SealCase{"grid6_300_transparent", "6", 300, 1, true, 8, 1, 0, false},
        SealCase{"grid3_300_wide", "3", 300, 2, false, 8, 0, 0, false},
        SealCase{"grid6_600", "6", 600, 1, false, 8, 1, 0, false},
        SealCase{"grid2_600_transparent", "2", 600, 4, true, 3, 1, 0, false}),
    [](const ::testing::TestParamInfo<SealCase>& info) { return std::string(info.param.name); });

// The whole seal image, as the window and the stamp make it, against the
// pixel-by-pixel canvas set up the same way.
TEST(SealPixelsTest, StampImageMatchesThePixelByPixelCanvas) {
    const SealSettings seal = test::LoadFixture("company_seal");
    const QImage stamp = RenderSealImage(seal);
    QImage plain(stamp.size(), QImage::Format_RGB32);
    const QColor window = ResolveColor(clWindow);
    plain.fill(window);
    QPainter painter(&plain);
    PixelByPixelCanvas canvas(painter, window, QPainterCanvas::Cells::Fill,
                              QPainterCanvas::Lines::Pixels);
    DrawSeal(canvas, seal);
    painter.end();
    EXPECT_TRUE(stamp.convertToFormat(QImage::Format_RGB32) == plain);
}

QImage SealIn(const QString& face, const QString& text) {
    SealSettings seal = test::LoadFixture("full_seal");
    seal.FontName = face;
    seal.GridSize = QStringLiteral("2");
    for (int c = 1; c <= 2; ++c)
        for (int r = 1; r <= 2; ++r)
            seal.cell(c, r) = text;
    return RenderSealImage(seal);
}

// The same seal drawn on a thread of its own, whose remembered face name
// starts empty.
QImage SealInFreshThread(const QString& face, const QString& text) {
    QImage image;
    std::thread([&] { image = SealIn(face, text); }).join();
    return image;
}

// A changed face, text or size draws the new seal, not the last one's: each
// drawing in a row matches the same seal drawn where nothing was remembered,
// and the faces really differ.
TEST(SealCacheTest, ChangedFaceTextAndSizeRedraw) {
    const QString gothic = QStringLiteral("ＭＳ Ｐゴシック");
    const QString mincho = QStringLiteral("ＭＳ 明朝");
    const QString seal = QStringLiteral("印");
    const QString book = QStringLiteral("鑑");
    const QImage a = SealIn(gothic, seal);
    const QImage b = SealIn(mincho, seal);
    const QImage c = SealIn(mincho, book);
    const QImage d = SealIn(gothic, seal);
    EXPECT_TRUE(a == SealInFreshThread(gothic, seal));
    EXPECT_TRUE(b == SealInFreshThread(mincho, seal));
    EXPECT_TRUE(c == SealInFreshThread(mincho, book));
    EXPECT_TRUE(a == d);
    EXPECT_FALSE(a == b) << "the two faces drew the same pixels";
    EXPECT_FALSE(b == c) << "the two texts drew the same pixels";

    SealSettings small = test::LoadFixture("full_seal");
    small.FontName = gothic;
    SealSettings large = small;
    large.FontSize = small.FontSize + 6;
    const QImage s1 = RenderSealImage(small);
    const QImage l1 = RenderSealImage(large);
    EXPECT_FALSE(s1 == l1) << "the two sizes drew the same pixels";
    EXPECT_TRUE(RenderSealImage(small) == s1);
}

// A styled seal (bold, italic) against the plain one, each also drawn where
// nothing was remembered.
TEST(SealCacheTest, ChangedStyleRedraws) {
    SealSettings plain = test::LoadFixture("full_seal");
    plain.FontStyle = 0;
    SealSettings styled = plain;
    styled.FontStyle = 1 | 2;
    const QImage a = RenderSealImage(plain);
    const QImage b = RenderSealImage(styled);
    QImage freshA;
    QImage freshB;
    std::thread([&] { freshB = RenderSealImage(styled); }).join();
    std::thread([&] { freshA = RenderSealImage(plain); }).join();
    EXPECT_TRUE(a == freshA);
    EXPECT_TRUE(b == freshB);
    EXPECT_FALSE(a == b) << "the styles drew the same pixels";
}

// Cell texts drawn alternately by two canvases alive at once in different
// fonts, on one thread: each image is what its canvas draws alone.
QImage CellsInFont(const std::function<void(QPainterCanvas&, QPainterCanvas&)>& both, int which,
                   bool alone) {
    QImage first(120, 60, QImage::Format_RGB32);
    QImage second(120, 60, QImage::Format_RGB32);
    first.fill(Qt::white);
    second.fill(Qt::white);
    QPainter p1(&first);
    QPainter p2(&second);
    QPainterCanvas c1(p1, WindowFont(), Qt::white);
    QPainterCanvas c2(p2, WindowFont(), Qt::white);
    c1.SetFontName(QStringLiteral("ＭＳ Ｐゴシック"));
    c1.SetFontSize(14);
    c2.SetFontName(QStringLiteral("ＭＳ 明朝"));
    c2.SetFontSize(22);
    c2.SetFontStyle(1);
    if (alone) {
        QPainterCanvas& only = which == 0 ? c1 : c2;
        both(only, only);
    } else {
        both(c1, c2);
    }
    p1.end();
    p2.end();
    return which == 0 ? first : second;
}

TEST(SealCacheTest, TwoCanvasesInTurnDrawTheirOwnFonts) {
    const QString texts[] = {QStringLiteral("印"), QStringLiteral("鑑"), QStringLiteral("A"),
                             QStringLiteral("印")};
    for (int which = 0; which < 2; ++which) {
        auto inTurn = [&](QPainterCanvas& c1, QPainterCanvas& c2) {
            for (int i = 0; i < 4; ++i) {
                QPainterCanvas& own = which == 0 ? c1 : c2;
                QPainterCanvas& other = which == 0 ? c2 : c1;
                own.TextOut(4 + 28 * i, 8, texts[i]);
                if (&other != &own)
                    other.TextOut(4 + 28 * (3 - i), 30, texts[3 - i]);
            }
        };
        const QImage together = CellsInFont(inTurn, which, false);
        QImage alone;
        std::thread([&] { alone = CellsInFont(inTurn, which, true); }).join();
        EXPECT_TRUE(together == alone) << "canvas " << which;
        EXPECT_FALSE(test::InkBounds(together, 0xFFFFFFFFu).isEmpty());
    }
}

// One canvas, the painter moved between two drawings: the lines follow the
// painter as a fresh canvas's do. The image is smaller than the seal, so the
// moved outline's right and bottom sides lie beyond what the painter showed
// before the move.
TEST(SealCacheTest, MovedPainterMovesTheLines) {
    SealSettings seal = test::LoadFixture("full_seal");
    seal.GridSize = QString();
    seal.PenColor = clRed;
    seal.PenWidth = 1;
    const QSize size(int(SealImageSizeAt(seal, 96).width) - 60,
                     int(SealImageSizeAt(seal, 96).height) - 60);
    ASSERT_GT(size.width(), 40);
    ASSERT_GT(size.height(), 40);
    QImage same(size, QImage::Format_RGB32);
    same.fill(Qt::white);
    {
        QPainter painter(&same);
        QPainterCanvas canvas(painter, WindowFont(), Qt::white);
        DrawSeal(canvas, seal);
        painter.translate(-60, -60);
        DrawSeal(canvas, seal);
    }
    QImage fresh(size, QImage::Format_RGB32);
    fresh.fill(Qt::white);
    {
        QPainter painter(&fresh);
        {
            QPainterCanvas canvas(painter, WindowFont(), Qt::white);
            DrawSeal(canvas, seal);
        }
        painter.translate(-60, -60);
        QPainterCanvas canvas(painter, WindowFont(), Qt::white);
        DrawSeal(canvas, seal);
    }
    EXPECT_TRUE(same == fresh);
    // The moved outline really is there: red where only it can be.
    QImage once(size, QImage::Format_RGB32);
    once.fill(Qt::white);
    {
        QPainter painter(&once);
        QPainterCanvas canvas(painter, WindowFont(), Qt::white);
        DrawSeal(canvas, seal);
    }
    EXPECT_FALSE(same == once);
}

// A painter set up as the stamp, the preview or a caller may leave it.
struct WidePainter {
    const char* name;
    QImage::Format format;
    QPoint shift;
    bool clip;
    double opacity;
};

// One line `width` wide from `from` to `to` on an 80 x 80 image, by the
// canvas or by the painter's own stroke.
QImage WideLine(const WidePainter& setup, int width, QPoint from, QPoint to, bool canvas,
                int* fromRuns = nullptr) {
    QImage image(80, 80, setup.format);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(setup.shift);
    if (setup.clip)
        painter.setClipRect(QRect(10, 5, 50, 60));
    painter.setOpacity(setup.opacity);
    const QColor red(Qt::red);
    if (canvas) {
        QPainterCanvas lines(painter, WindowFont(), Qt::white);
        lines.SetPenColor(clRed);
        lines.SetPenWidth(width);
        lines.MoveTo(from.x(), from.y());
        lines.LineTo(to.x(), to.y());
        if (fromRuns)
            *fromRuns += lines.wideLinesFromRuns();
    } else {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(red, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF half(0.5, 0.5);
        painter.drawLine(QLineF(QPointF(from) + half, QPointF(to) + half));
    }
    return image;
}

// Wide lines from their runs against the painter's own stroke: widths 2 to
// 6 in eight directions, from places all over the image (where an even
// width's edges fall on pixel centres, which pixels the stroke takes changes
// with the place), each drawn twice, the second time from the kept runs; on
// an opaque image, under a clip and at half opacity, where the runs go
// through the painter, and on a premultiplied image under a moved painter,
// where the painter strokes them.
TEST(WideLineRunsTest, MatchThePaintersStroke) {
    const WidePainter setups[] = {
        {"opaque", QImage::Format_RGB32, {0, 0}, false, 1.0},
        {"premultiplied, moved", QImage::Format_ARGB32_Premultiplied, {3, -2}, false, 1.0},
        {"clipped", QImage::Format_RGB32, {0, 0}, true, 1.0},
        {"half opacity", QImage::Format_RGB32, {0, 0}, false, 0.5},
    };
    const QPoint directions[] = {{37, 0}, {-37, 0}, {0, 37},  {0, -37},
                                 {9, 9},  {-5, 14}, {23, -3}, {0, 0}};
    int lines = 0, fromRuns = 0;
    for (const WidePainter& setup : setups)
        for (int width = 2; width <= 6; ++width)
            for (const QPoint direction : directions)
                for (int x = 1; x < 75; x += 9)
                    for (int y = 2; y < 75; y += 13) {
                        const QPoint from(x, y);
                        const QPoint to = from + direction;
                        const QImage stroke = WideLine(setup, width, from, to, false);
                        for (int time = 0; time < 2; ++time) {
                            ASSERT_TRUE(WideLine(setup, width, from, to, true, &fromRuns) == stroke)
                                << setup.name << ", width " << width << ", from " << x << "," << y
                                << " to " << to.x() << "," << to.y() << ", drawing " << time + 1;
                            ++lines;
                        }
                    }
    // Of the three painters that take runs, only lines that reach past the
    // image's area go to the stroke.
    EXPECT_GT(fromRuns, lines * 3 / 4 * 3 / 4);
}

// The kept runs are the pixels of the line they were asked for, wherever
// the cache stands: more lines than it keeps, then the first ones again.
TEST(WideLineRunsTest, KeptRunsAreTheLinesOwn) {
    const QSize size(90, 70);
    std::vector<std::vector<QRect>> first;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 40; ++i) {
            const QPoint from(5 + i, 10 + i % 7), to(60 - i % 5, 50 + i % 3);
            const int width = 2 + i % 4;
            const std::vector<QRect>* runs = WideLineRuns(from, to, width, QPoint(), size);
            ASSERT_NE(runs, nullptr);
            QImage painted(size, QImage::Format_RGB32);
            painted.fill(Qt::white);
            QPainter painter(&painted);
            for (const QRect& run : *runs)
                painter.fillRect(run, Qt::black);
            painter.end();
            QImage stroke(size, QImage::Format_RGB32);
            stroke.fill(Qt::white);
            QPainter plain(&stroke);
            plain.setRenderHint(QPainter::Antialiasing, false);
            plain.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF half(0.5, 0.5);
            plain.drawLine(QLineF(QPointF(from) + half, QPointF(to) + half));
            plain.end();
            ASSERT_TRUE(painted == stroke) << "line " << i << ", round " << round;
            if (round == 0)
                first.push_back(*runs);
            else
                EXPECT_EQ(*runs, first[std::size_t(i)]);
        }
    // An image too large to copy is left to the stroke.
    EXPECT_EQ(WideLineRuns({0, 0}, {10, 0}, 3, QPoint(), QSize(4096, 4096)), nullptr);
}

} // namespace
} // namespace sealora
