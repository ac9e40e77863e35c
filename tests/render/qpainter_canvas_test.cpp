// Pixels that QPainterCanvas puts on a QImage: one-pixel and wide lines,
// character cells, fonts and colours.
#include "draw_seal.h"
#include "qpainter_canvas.h"
#include "seal_image.h"
#include "thin_line_pixels.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "qt_print.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sealora {

using test::ThinLinePixels;

namespace {

using PointSet = std::set<std::pair<int, int>>;

// Renders one callback's drawing into a fresh image and hands the image back, so the pixel tests
// share the same set-up. The composition mode is put on the painter before the canvas exists,
// which lets the XOR test reuse this. The painter is ended before the return, so nothing is still
// painting on the image when the caller reads it.
QImage Draw(int w, int h, QColor background, const std::function<void(QPainterCanvas&)>& draw,
            QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.setCompositionMode(mode);
    QPainterCanvas canvas(painter, WindowFont(), Qt::white);
    draw(canvas);
    painter.end();
    return image;
}

// Drops the alpha byte. An RGB32 image reports alpha 0xFF for its pixels, so without the mask no
// pixel would equal constants such as 0xFF0000.
QRgb Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

// Matches are exact: a blended edge pixel belongs to no colour's set. The tests rely on this when
// they add up two sets to show that no third colour appeared. The argument is masked too, so a
// value with or without alpha finds the same pixels.
PointSet PixelsOf(const QImage& image, QRgb rgb) {
    PointSet found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Rgb(image, x, y) == (rgb & 0xFFFFFF))
                found.emplace(x, y);
    return found;
}

// Keeps failure messages short: the counter is raised before it is compared, so twelve points are
// printed and a thirteenth becomes the dots. An empty set gives an empty string.
std::string Describe(const PointSet& points) {
    std::string s;
    int shown = 0;
    for (const auto& [x, y] : points) {
        if (++shown > 12) {
            s += " ...";
            break;
        }
        s += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
    }
    return s;
}

// The difference goes one way, so callers ask twice: expected minus drawn gives missing pixels,
// drawn minus expected gives extra ones.
PointSet Minus(const PointSet& a, const PointSet& b) {
    PointSet out;
    for (const auto& p : a)
        if (!b.count(p))
            out.insert(p);
    return out;
}

// The outline vertices DrawSeal visits, computed here from the frame.
std::vector<QPoint> OutlinePath(int l, int t, int r, int b, int c, int g) {
    // The last point repeats the first, which closes the path. With l=2, t=3, r=40, b=30, c=5, g=0
    // the top runs from (7,3) to (35,3) and the next chamfer ends at (40,8). A gap moves every
    // side inwards by g. With c=0 the two points of each corner coincide and make a segment of
    // length zero.
    return {{l + g, t + c + g}, {l + c + g, t + g}, {r - c - g, t + g}, {r - g, t + c + g},
            {r - g, b - c - g}, {r - c - g, b - g}, {l + c + g, b - g}, {l + g, b - c - g},
            {l + g, t + c + g}};
}

// How often a one-pixel pen touches each pixel along horizontal, vertical and
// 45-degree segments, each segment without its end point.
std::map<std::pair<int, int>, int> ThinPathCounts(const std::vector<std::vector<QPoint>>& paths) {
    // Counts add up over all the paths, so a pixel shared by two outlines, or crossed twice by
    // one, ends above 1. Leaving out each end point counts a joint once, because the next segment
    // starts there.
    std::map<std::pair<int, int>, int> counts;
    for (const auto& path : paths) {
        for (std::size_t i = 1; i < path.size(); ++i) {
            const QPoint a = path[i - 1];
            const QPoint b = path[i];
            const int sx = (b.x() > a.x()) - (b.x() < a.x());
            const int sy = (b.y() > a.y()) - (b.y() < a.y());
            // The larger of the two distances is the step count. It reaches the end point only for
            // horizontal, vertical and 45-degree segments, where sx and sy move at the same pace.
            // A zero-length segment gives 0 steps and touches nothing.
            const int len = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
            for (int k = 0; k < len; ++k)
                ++counts[{a.x() + k * sx, a.y() + k * sy}];
        }
    }
    return counts;
}

// Plain RGB without alpha, in the form that Rgb returns.
constexpr QRgb Red = 0xFF0000;
constexpr QRgb White = 0xFFFFFF;
constexpr QRgb Black = 0x000000;

struct OutlineCase {
    const char* name;
    int l, t, r, b, chamfer, lineKind, gap;
};

class ThinOutlineTest : public ::testing::TestWithParam<OutlineCase> {
protected:
    SealSettings Seal() const {
        const OutlineCase& p = GetParam();
        SealSettings s = DefaultSeal();
        s.FrameLeft = p.l;
        s.FrameTop = p.t;
        s.FrameRight = p.r;
        s.FrameBottom = p.b;
        s.Chamfer = p.chamfer;
        s.LineKind = p.lineKind;
        s.LineGap = p.gap;
        s.PenColor = clRed;
        // Takes the width from the gap's parity, so the cases run through both widths without a
        // field of their own: gaps 1, 3 and 7 draw with width 1, gaps 0 and 4 with width 0.
        s.PenWidth = GetParam().gap % 2; // 0 and 1 both mean one pixel
        s.GridSize = QString();          // outline only
        return s;
    }
    std::map<std::pair<int, int>, int> Expected() const {
        const OutlineCase& p = GetParam();
        // The first path is the frame itself, with gap 0. Any line kind other than 0 adds a second
        // path inset by the case's gap, so kinds 1 and 2 are expected to give the same pixels.
        std::vector<std::vector<QPoint>> paths{OutlinePath(p.l, p.t, p.r, p.b, p.chamfer, 0)};
        if (p.lineKind != 0)
            paths.push_back(OutlinePath(p.l, p.t, p.r, p.b, p.chamfer, p.gap));
        // What falls outside the image is clipped.
        std::map<std::pair<int, int>, int> counts = ThinPathCounts(paths);
        // The limits 60 and 50 must stay equal to the image size that both outline tests pass to
        // Draw; otherwise clipped pixels would be reported as missing.
        std::erase_if(counts, [](const auto& entry) {
            const auto [x, y] = entry.first;
            return x < 0 || y < 0 || x >= 60 || y >= 50;
        });
        return counts;
    }
};

// GoogleTest finds this overload through the type's namespace and uses it to show the parameter in
// its messages by name.
void PrintTo(const OutlineCase& c, std::ostream* os) { *os << c.name; }

TEST_P(ThinOutlineTest, DrawsEveryOutlinePixelAndNothingElse) {
    const SealSettings seal = Seal();
    const QImage image = Draw(60, 50, Qt::white, [&](QPainterCanvas& c) { DrawSeal(c, seal); });
    // Only the keys matter here: painting red over red leaves red, so how often a pixel is touched
    // cannot be seen. The XOR test below checks the counts.
    PointSet expected;
    for (const auto& [p, n] : Expected())
        expected.insert(p);
    const PointSet red = PixelsOf(image, Red);
    EXPECT_EQ(Minus(expected, red), PointSet()) << "missing:" << Describe(Minus(expected, red));
    EXPECT_EQ(Minus(red, expected), PointSet()) << "extra:" << Describe(Minus(red, expected));
    // Red and white together must account for all 3000 pixels, which rules out blended shades from
    // smoothing that neither set would contain.
    EXPECT_EQ(PixelsOf(image, White).size() + red.size(), 60u * 50u);
}

// Drawn with XOR, a pixel drawn twice turns back to the background: only the
// pixels the model touches an odd number of times may show, so a path that
// draws a vertex twice (or leaves one out) fails here.
TEST_P(ThinOutlineTest, TouchesEachPixelOncePerSegment) {
    const SealSettings seal = Seal();
    // On black, one XOR with red gives red and a second gives black again, so the colour left
    // behind shows the parity of the touches.
    const QImage image = Draw(60, 50, Qt::black, [&](QPainterCanvas& c) { DrawSeal(c, seal); },
                              QPainter::RasterOp_SourceXorDestination);
    PointSet odd;
    // In the case whose second outline has gap 0, both paths coincide, all counts are even and no
    // red may remain. With the negative chamfer the sides cross: the top runs along y=10 from x=7
    // and the left side along x=10 up to y=7, so (10,10) is touched twice and must be black.
    for (const auto& [p, n] : Expected())
        if (n % 2 == 1)
            odd.insert(p);
    const PointSet red = PixelsOf(image, Red);
    EXPECT_EQ(Minus(odd, red), PointSet()) << "missing:" << Describe(Minus(odd, red));
    EXPECT_EQ(Minus(red, odd), PointSet()) << "extra:" << Describe(Minus(red, odd));
    EXPECT_EQ(PixelsOf(image, Black).size() + red.size(), 60u * 50u);
}

INSTANTIATE_TEST_SUITE_P(
    Outlines, ThinOutlineTest,
    ::testing::Values(OutlineCase{"square", 2, 3, 40, 30, 0, 0, 0},
                      OutlineCase{"chamfered", 2, 3, 40, 30, 5, 0, 1},
                      OutlineCase{"chamfered_double", 1, 1, 50, 45, 6, 1, 4},
                      OutlineCase{"square_double", 4, 2, 30, 40, 0, 2, 3},
                      OutlineCase{"double_on_itself", 4, 2, 30, 40, 3, 1, 0},
                      OutlineCase{"partly_outside", -5, 10, 70, 60, 8, 1, 7},
                      OutlineCase{"negative_chamfer", 10, 10, 40, 40, -3, 0, 0}),
    [](const ::testing::TestParamInfo<OutlineCase>& info) { return std::string(info.param.name); });

struct LineCase {
    const char* name;
    QPoint from, to;
    std::vector<QPoint> pixels;
};

class ThinLinePixelsTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ThinLinePixelsTest, StepsFromStartToBeforeEnd) {
    const LineCase& p = GetParam();
    // The area runs from -20 to 20 inclusive on both axes. The vectors are compared whole, so the
    // order of the pixels matters as well as their positions.
    const std::vector<QPoint> got = ThinLinePixels(p.from, p.to, QRect(-20, -20, 41, 41));
    EXPECT_EQ(got, p.pixels);
}

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// The two shallow cases fix how ties round: towards the start's row. From (0,0) to (4,2) the first
// step has y=0.5 and takes 0; going back, the first step has y=1.5 and takes 2. A line and its
// reverse therefore cover different pixels. The steep case has no ties: x is 0.33, then 0.67,
// giving 0 and 1.
INSTANTIATE_TEST_SUITE_P(
    Lines, ThinLinePixelsTest,
    ::testing::Values(
        LineCase{"right", {0, 0}, {3, 0}, {{0, 0}, {1, 0}, {2, 0}}},
        LineCase{"up", {0, 0}, {0, -3}, {{0, 0}, {0, -1}, {0, -2}}},
        LineCase{"diagonal", {1, 1}, {-2, 4}, {{1, 1}, {0, 2}, {-1, 3}}},
        LineCase{"shallow", {0, 0}, {4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        LineCase{"shallow_back", {4, 2}, {0, 0}, {{4, 2}, {3, 2}, {2, 1}, {1, 1}}},
        LineCase{"steep", {0, 0}, {1, 3}, {{0, 0}, {0, 1}, {1, 2}}},
        LineCase{"point", {5, 5}, {5, 5}, {}},
        LineCase{"single_step", {5, 5}, {6, 5}, {{5, 5}}},
        // Only the part inside the area is stepped through.
        LineCase{"clipped", {-30, 0}, {-17, 0}, {{-20, 0}, {-19, 0}, {-18, 0}}},
        LineCase{"outside", {-30, 30}, {30, 30}, {}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// The ends lie 4294967295 steps apart, a distance that does not fit in an int and is far too long
// to walk and store pixel by pixel. Just the 11 columns inside the area may come back, starting
// exactly at its edge; the diagonal must also keep x and y in step over that distance.
TEST(ThinLinePixelsTest, FarEndsCostOnlyTheVisibleSteps) {
    const std::vector<QPoint> got = ThinLinePixels({INT_MIN, 5}, {INT_MAX, 5}, QRect(0, 0, 11, 11));
    ASSERT_EQ(got.size(), 11u);
    for (int x = 0; x <= 10; ++x)
        EXPECT_EQ(got[std::size_t(x)], QPoint(x, 5));
    const std::vector<QPoint> diagonal =
        ThinLinePixels({INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, QRect(0, 0, 11, 11));
    ASSERT_EQ(diagonal.size(), 11u);
    EXPECT_EQ(diagonal.front(), QPoint(0, 0));
    EXPECT_EQ(diagonal.back(), QPoint(10, 10));
}

// Distance from p to the segment a-b.
double SegmentDistance(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    // t is the place along the segment nearest to p, from 0 at a to 1 at b. A zero-length segment,
    // as a square outline has at its corners, would divide by zero, so t stays 0 and the distance
    // is taken to a.
    double t = len2 == 0 ? 0 : QPointF::dotProduct(p - a, ab) / len2;
    // Past an end the distance is measured to the end point, which gives the band its round caps.
    // For p=(5,3) and the segment (0,0) to (4,0), t=20/16=1.25 becomes 1 and the distance is that
    // from (4,0), about 3.16.
    t = std::clamp(t, 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

struct WideCase {
    const char* name;
    int chamfer;
    int lineKind;
    int gap;
};

class WideOutlineTest : public ::testing::TestWithParam<WideCase> {};

// A three-pixel pen covers the pixels whose centre lies within 1.5 of the
// path (pixel (x, y) is centred on the path point (x, y)); round ends make
// consecutive segments join without a notch.
TEST_P(WideOutlineTest, CoversThreePixelBandWithRoundJoins) {
    const WideCase& p = GetParam();
    SealSettings s = DefaultSeal();
    // These four values are repeated in the OutlinePath calls below and must change together with
    // them. They leave more than 1.5 pixels to each image edge, so the whole band is visible.
    s.FrameLeft = 6;
    s.FrameTop = 5;
    s.FrameRight = 48;
    s.FrameBottom = 40;
    s.Chamfer = p.chamfer;
    s.LineKind = p.lineKind;
    s.LineGap = p.gap;
    s.PenColor = clRed;
    s.PenWidth = 3;
    s.GridSize = QString();
    const QImage image = Draw(56, 48, Qt::white, [&](QPainterCanvas& c) { DrawSeal(c, s); });

    std::vector<std::vector<QPoint>> paths{OutlinePath(6, 5, 48, 40, p.chamfer, 0)};
    if (p.lineKind != 0)
        paths.push_back(OutlinePath(6, 5, 48, 40, p.chamfer, p.gap));
    int checked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Starts above any real distance, then keeps the smallest over all segments of all
            // paths. Taking the nearest segment makes overlapping bands and joints count as one
            // covered area.
            double d = 1e9;
            for (const auto& path : paths)
                for (std::size_t i = 1; i < path.size(); ++i)
                    d = std::min(d, SegmentDistance(QPointF(x, y), path[i - 1], path[i]));
            if (std::abs(d - 1.5) < 0.05)
                continue; // on the pen's edge: either way is right
            ++checked;
            // Beside a straight side the distances are whole numbers, so 1 is inside and 2
            // outside. Across a chamfer they go in steps of about 0.707, so 1.414 is inside and
            // 2.121 outside.
            const bool inside = d < 1.5;
            EXPECT_EQ(Rgb(image, x, y), inside ? Red : White)
                << "pixel (" << x << "," << y << ") at distance " << d;
        }
    }
    // Guards the skip rule above: if it passed over too many pixels the test would prove little.
    // More than 2419 of the 2688 pixels must have been compared.
    EXPECT_GT(checked, 56 * 48 * 9 / 10);
}

void PrintTo(const WideCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Outlines, WideOutlineTest,
                         ::testing::Values(WideCase{"square", 0, 0, 0},
                                           WideCase{"chamfered", 7, 0, 0},
                                           WideCase{"chamfered_double", 5, 1, 6}),
                         [](const ::testing::TestParamInfo<WideCase>& info) {
                             return std::string(info.param.name);
                         });

struct PenWidthCase {
    const char* name;
    std::vector<int> widths; // set in this order
    int kept;
    int rows; // rows a horizontal line then covers
};

class PenWidthTest : public ::testing::TestWithParam<PenWidthCase> {};

TEST_P(PenWidthTest, KeepsTheLastValidWidth) {
    const PenWidthCase& p = GetParam();
    // A width no case expects, so the check below fails if the callback never stored one.
    int kept = -100;
    const QImage image = Draw(30, 20, Qt::white, [&](QPainterCanvas& c) {
        c.SetPenColor(clRed);
        for (int w : p.widths)
            c.SetPenWidth(w);
        kept = c.penWidth();
        c.MoveTo(10, 10);
        c.LineTo(20, 10);
    });
    EXPECT_EQ(kept, p.kept);
    // The middle of the line is that many rows thick, centred on y = 10.
    int rows = 0;
    // Column 15 is halfway between the ends, so the count gives the line's thickness alone and the
    // round caps of wide lines do not matter.
    for (int y = 0; y < 20; ++y)
        if (Rgb(image, 15, y) == Red) {
            ++rows;
            // The bound is a whole-number division: 5 rows allow a distance of 2 (rows 8 to 12), 3
            // rows allow 1, and a single row must be y=10 itself.
            EXPECT_LE(std::abs(y - 10), p.rows / 2) << "row " << y;
        }
    EXPECT_EQ(rows, p.rows);
    // The end point is checked just for thin lines, which cover x=10 to 19. A wide line has a
    // round cap that reaches past x=20.
    if (p.rows == 1) {
        // One-pixel lines stop before their end point.
        EXPECT_EQ(PixelsOf(image, Red).size(), 10u);
        EXPECT_EQ(Rgb(image, 20, 10), White);
    }
}

void PrintTo(const PenWidthCase& c, std::ostream* os) { *os << c.name; }

// A negative width is ignored and the previous one stays, or the initial 1 if none was set. Zero
// is stored and reported as 0 but still draws one row, so the kept width and the row count differ
// in those cases.
INSTANTIATE_TEST_SUITE_P(
    Widths, PenWidthTest,
    ::testing::Values(PenWidthCase{"initial", {}, 1, 1}, PenWidthCase{"zero", {0}, 0, 1},
                      PenWidthCase{"one", {1}, 1, 1}, PenWidthCase{"three", {3}, 3, 3},
                      PenWidthCase{"five", {5}, 5, 5},
                      PenWidthCase{"negative_first", {-4}, 1, 1},
                      PenWidthCase{"negative_after_three", {3, -1}, 3, 3},
                      PenWidthCase{"zero_after_three", {3, 0}, 0, 1}),
    [](const ::testing::TestParamInfo<PenWidthCase>& info) { return std::string(info.param.name); });

// The ends are the extreme int values, so the difference between them overflows an int. Rows 9 to
// 11 must be blue in all 30 columns, with no gap or cap showing at the image's edges.
TEST(QPainterCanvasTest, WideLinesFarOffTheImageStillCrossIt) {
    const QImage image = Draw(30, 20, Qt::white, [&](QPainterCanvas& c) {
        c.SetPenColor(clBlue);
        c.SetPenWidth(3);
        c.MoveTo(INT_MIN, 10);
        c.LineTo(INT_MAX, 10);
    });
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 20; ++y)
            EXPECT_EQ(Rgb(image, x, y), std::abs(y - 10) <= 1 ? 0x0000FFu : White)
                << x << "," << y;
}

// A canvas set up like DrawSeal leaves it: white brush, the given font colour
// and size.
void SetUpText(QPainterCanvas& c, ColorValue fontColor, int points) {
    // The white brush is what TextOut fills a cell with. The callers draw on blue, so the extent
    // of a cell can be told apart from the background.
    c.SetBrushColor(clWhite);
    c.SetFontName(QStringLiteral("ＭＳ Ｐゴシック"));
    c.SetFontStyle(0);
    c.SetFontSize(points);
    c.SetFontColor(fontColor);
}

struct CellBox {
    int width;
    int height;
};

// Measures through a painter on an RGB32 image, the same kind of device that Draw uses, so the
// metrics apply to what was drawn. The height is ascent plus descent, without the leading between
// lines.
CellBox CellOf(const QFont& font, const QString& text) {
    QImage probe(1, 1, QImage::Format_RGB32);
    QPainter painter(&probe);
    painter.setFont(font);
    const QFontMetrics m = painter.fontMetrics();
    return {m.horizontalAdvance(text), m.ascent() + m.descent()};
}

TEST(TextOutTest, IdeographicSpaceFillsExactlyItsCharacterCell) {
    QFont font;
    const QImage image = Draw(60, 50, Qt::blue, [&](QPainterCanvas& c) {
        SetUpText(c, clRed, 12);
        // The font is copied out here because the canvas is gone once Draw returns.
        font = c.font();
        c.TextOut(10, 12, QStringLiteral("\u3000"));
    });
    ASSERT_EQ(font.pixelSize(), 16);
    const CellBox cell = CellOf(font, QStringLiteral("\u3000"));
    EXPECT_EQ(cell.width, 16); // a full-width character is one em wide
    EXPECT_GE(cell.height, 16);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x) {
            // Right and bottom limits are exclusive: a 16-pixel cell at x=10 covers columns 10 to
            // 25. The space has no ink, so each pixel inside must be pure brush colour and each
            // one outside untouched.
            const bool inCell = x >= 10 && x < 10 + cell.width && y >= 12 && y < 12 + cell.height;
            ASSERT_EQ(Rgb(image, x, y), inCell ? White : 0x0000FFu) << x << "," << y;
        }
}

TEST(TextOutTest, GlyphsSitInTheirCellInTheFontColour) {
    QFont font;
    const QImage image = Draw(80, 60, Qt::blue, [&](QPainterCanvas& c) {
        // Colour values hold red in the lowest byte, so 0x00206080 is red 0x80, green 0x60, blue
        // 0x20, which the image shows as 0x806020.
        SetUpText(c, 0x00206080, 15); // 20 px
        font = c.font();
        c.TextOut(7, 9, QStringLiteral("■■"));
    });
    const CellBox cell = CellOf(font, QStringLiteral("■■"));
    EXPECT_EQ(font.pixelSize(), 20);
    EXPECT_GE(cell.width, 2 * 14);
    int solid = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            const bool inCell = x >= 7 && x < 7 + cell.width && y >= 9 && y < 9 + cell.height;
            const QRgb rgb = Rgb(image, x, y);
            if (!inCell) {
                ASSERT_EQ(rgb, 0x0000FFu) << x << "," << y;
                continue;
            }
            EXPECT_NE(rgb, 0x0000FFu) << "cell not filled at " << x << "," << y;
            // Smoothed glyph edges may blend with the white cell, so only full-strength pixels
            // count towards the solid area. The check before this one accepts any shade but the
            // background's.
            if (rgb == 0x806020u)
                ++solid;
        }
    // Two solid squares of at least half an em each way.
    EXPECT_GE(solid, 2 * 10 * 10);

    // The ink lies where the font puts the glyphs for a cell whose top-left
    // corner is (7, 9): the baseline one ascent below the top.
    QRect ink;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            const QRgb rgb = Rgb(image, x, y);
            // Blended edge pixels count as ink here, unlike in the solid count. The rectangle
            // starts null and grows to enclose each pixel found.
            if (rgb != 0x0000FFu && rgb != White)
                ink |= QRect(x, y, 1, 1);
        }
    QImage probe(1, 1, QImage::Format_RGB32);
    QPainter painter(&probe);
    painter.setFont(font);
    const QFontMetrics m = painter.fontMetrics();
    // tightBoundingRect measures from the baseline, with y negative above it. Adding the ascent to
    // the cell's top of 9 moves the box into image coordinates. The checks allow one pixel each
    // way, since drawn edges may round differently from the metrics.
    const QRect glyphs = m.tightBoundingRect(QStringLiteral("■■")).translated(7, 9 + m.ascent());
    EXPECT_LE(std::abs(ink.left() - glyphs.left()), 1) << ink.left() << " vs " << glyphs.left();
    EXPECT_LE(std::abs(ink.top() - glyphs.top()), 1) << ink.top() << " vs " << glyphs.top();
    EXPECT_LE(std::abs(ink.right() - glyphs.right()), 1) << ink.right() << " vs " << glyphs.right();
    EXPECT_LE(std::abs(ink.bottom() - glyphs.bottom()), 1) << ink.bottom() << " vs " << glyphs.bottom();
}

// Not even a white cell may appear, so the background has to survive in all 900 pixels.
TEST(TextOutTest, EmptyTextDrawsNothing) {
    const QImage image = Draw(30, 30, Qt::blue, [&](QPainterCanvas& c) {
        SetUpText(c, clRed, 12);
        c.TextOut(5, 5, QString());
    });
    EXPECT_EQ(PixelsOf(image, 0x0000FF).size(), 30u * 30u);
}

// The first two positions sit at the ends of the int range: at INT_MAX - 3 a cell wider than 3
// pixels has a right edge that no int can hold. If that sum wrapped round, the cell could land on
// the image. The last one lies just plainly left of it.
TEST(TextOutTest, FarOffCellsDrawNothing) {
    const QImage image = Draw(30, 30, Qt::blue, [&](QPainterCanvas& c) {
        SetUpText(c, clRed, 12);
        c.TextOut(INT_MAX - 3, 5, QStringLiteral("■"));
        c.TextOut(5, INT_MIN, QStringLiteral("■"));
        c.TextOut(-40, 5, QStringLiteral("■"));
    });
    EXPECT_EQ(PixelsOf(image, 0x0000FF).size(), 30u * 30u);
}

TEST(TextOutTest, HugeFontStillFillsFromItsCorner) {
    const QImage image = Draw(40, 40, Qt::blue, [&](QPainterCanvas& c) {
        // Converting this size to pixels overflows an int. The cell is expected to start at (6,6)
        // and run past the right and bottom of the image, so its top and left edges are the only
        // ones to be seen.
        SetUpText(c, clRed, INT_MAX);
        c.TextOut(6, 6, QStringLiteral("\u3000"));
    });
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(Rgb(image, x, y), x >= 6 && y >= 6 ? White : 0x0000FFu) << x << "," << y;
}

struct SizeCase {
    int points;
    int pixels;
};

class FontSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FontSizeTest, ConvertsPointsAtNinetySixDpi) {
    // Pixels are points times 96/72, rounded to the nearest: 20 gives 26.67 and so 27, 10 gives
    // 13.33 and so 13. The sign is kept, so -20 gives -27, and 0 stays 0.
    EXPECT_EQ(FontPixelSize(GetParam().points), GetParam().pixels);
}

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.points << " pt"; }

INSTANTIATE_TEST_SUITE_P(Sizes, FontSizeTest,
                         ::testing::Values(SizeCase{9, 12}, SizeCase{12, 16}, SizeCase{20, 27},
                                           SizeCase{10, 13}, SizeCase{1, 1}, SizeCase{2, 3},
                                           SizeCase{50, 67}, SizeCase{0, 0}, SizeCase{-9, -12},
                                           SizeCase{-20, -27}));

TEST(FontSizeTest, CanvasKeepsHeightForZeroAndUsesMagnitudeForNegative) {
    QImage image(4, 4, QImage::Format_RGB32);
    QPainter painter(&image);
    QPainterCanvas canvas(painter, WindowFont(), Qt::white);
    // The size that WindowFont brings, before any size is set.
    EXPECT_EQ(canvas.font().pixelSize(), 12);
    canvas.SetFontSize(20);
    EXPECT_EQ(canvas.font().pixelSize(), 27);
    // Zero leaves the last height in force instead of asking for a font of no height.
    canvas.SetFontSize(0);
    EXPECT_EQ(canvas.font().pixelSize(), 27);
    // -9 converts to -12, and the canvas takes its magnitude.
    canvas.SetFontSize(-9);
    EXPECT_EQ(canvas.font().pixelSize(), 12);
}

struct StyleCase {
    int bits;
    bool bold, italic, underline, strikeOut;
};

class FontStyleTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(FontStyleTest, MapsStyleBits) {
    const StyleCase& p = GetParam();
    QImage image(4, 4, QImage::Format_RGB32);
    QPainter painter(&image);
    QPainterCanvas canvas(painter, WindowFont(), Qt::white);
    canvas.SetFontStyle(0xF); // every style first, so clearing is tested too
    canvas.SetFontStyle(p.bits);
    EXPECT_EQ(canvas.font().bold(), p.bold);
    EXPECT_EQ(canvas.font().italic(), p.italic);
    EXPECT_EQ(canvas.font().underline(), p.underline);
    EXPECT_EQ(canvas.font().strikeOut(), p.strikeOut);
}

void PrintTo(const StyleCase& c, std::ostream* os) { *os << "bits " << c.bits; }

// Bit 1 is bold, 2 italic, 4 underline and 8 strike-out; higher bits have no effect. 0x15 is
// 16+4+1, so it gives bold and underline, and 0xF0 gives no style at all.
INSTANTIATE_TEST_SUITE_P(Bits, FontStyleTest,
                         ::testing::Values(StyleCase{0, false, false, false, false},
                                           StyleCase{1, true, false, false, false},
                                           StyleCase{2, false, true, false, false},
                                           StyleCase{4, false, false, true, false},
                                           StyleCase{8, false, false, false, true},
                                           StyleCase{0xF, true, true, true, true},
                                           StyleCase{0xF0, false, false, false, false},
                                           StyleCase{0x15, true, false, true, false}));

// The face is the one thing that varies between calls, so a difference between two of these images
// comes from the font.
QImage TextWithFace(const QString& face) {
    return Draw(40, 30, Qt::white, [&](QPainterCanvas& c) {
        c.SetBrushColor(clWhite);
        c.SetFontName(face);
        c.SetFontSize(15);
        c.SetFontColor(clBlack);
        c.TextOut(2, 2, QStringLiteral("永"));
    });
}

TEST(FontNameTest, EmptyNameKeepsTheDefaultFace) {
    const QImage keptDefault = TextWithFace(QString());
    const QImage windowFace = TextWithFace(QStringLiteral("ＭＳ Ｐゴシック"));
    const QImage mincho = TextWithFace(QStringLiteral("ＭＳ 明朝"));
    EXPECT_EQ(keptDefault, windowFace);
    EXPECT_NE(keptDefault, mincho);
    // Two blank images would also be equal, so this makes sure the comparison above was between
    // drawn glyphs.
    EXPECT_LT(PixelsOf(keptDefault, White).size(), 40u * 30u) << "no glyph drawn";

    QImage image(4, 4, QImage::Format_RGB32);
    QPainter painter(&image);
    QPainterCanvas canvas(painter, WindowFont(), Qt::white);
    const QString before = canvas.font().family();
    canvas.SetFontName(QString());
    EXPECT_EQ(canvas.font().family(), before);
    canvas.SetFontName(QStringLiteral("ＭＳ 明朝"));
    // QFontInfo reports the family that was actually matched, not the name asked for, so this
    // check needs IPAMincho to be installed where the test runs.
    EXPECT_EQ(QFontInfo(canvas.font()).family(), QStringLiteral("IPAMincho"));
}

TEST(QPainterCanvasTest, LineAndTextColoursResolveFromColourValues) {
    const QImage image = Draw(40, 30, Qt::white, [&](QPainterCanvas& c) {
        c.SetPenColor(0x00804020);
        c.MoveTo(1, 1);
        c.LineTo(30, 1);
        c.SetPenColor(0xFF000008); // the window text colour
        c.MoveTo(1, 3);
        c.LineTo(30, 3);
    });
    // With red in the lowest byte, 0x00804020 is red 0x20, green 0x40, blue 0x80. The lines lie on
    // separate rows, so each check reads a single pen colour.
    EXPECT_EQ(Rgb(image, 10, 1), 0x204080u);
    EXPECT_EQ(Rgb(image, 10, 3), ResolveColor(0xFF000008).rgb() & 0xFFFFFF);
}

} // namespace
} // namespace sealora
