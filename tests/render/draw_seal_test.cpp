// DrawSeal's calls on the canvas: order, outline points, font settings, grid
// count, pitch and cell positions.
#include "draw_seal.h"
#include "recording_canvas.h"

#include "qt_print.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace sealora {
namespace {

using K = CanvasOp::Kind;

// Joins column and row with no separator, so column 1, row 2 gives "12". The key is unique only
// while both numbers have one digit.
QString CellName(int c, int r) { return QStringLiteral("%1%2").arg(c).arg(r); }

// A seal whose cells hold their own two-digit keys, so every TextOut says
// which cell it drew.
SealSettings KeyedSeal() {
    // All cells up to GridMax are filled, not only those of the grid a test picks later, so
    // GridSize can be set afterwards and each drawn cell still carries its key.
    SealSettings s = DefaultSeal();
    for (int c = 1; c <= GridMax; ++c)
        for (int r = 1; r <= GridMax; ++r)
            s.cell(c, r) = CellName(c, r);
    return s;
}

// Takes the seal by value and returns the changed copy, so calls can be nested around KeyedSeal()
// or DefaultSeal(). The order is left, top, right, bottom; all other fields stay as they were.
SealSettings Frame(SealSettings s, int l, int t, int r, int b) {
    s.FrameLeft = l;
    s.FrameTop = t;
    s.FrameRight = r;
    s.FrameBottom = b;
    return s;
}

// With chamfer 3 the path starts at (left, top + 3) = (1, 4) and runs clockwise through eight
// points back to it. The second outline is the same path on the frame moved in by LineGap: 1 + 4 =
// 5 and 100 - 4 = 96. Columns count from the right, so column 1 lands at x = 6 + 44 = 50 and
// column 2 at x = 6.
TEST(DrawSealTest, MakesEveryCallInOrder) {
    SealSettings s = Frame(KeyedSeal(), 1, 1, 100, 100);
    s.Chamfer = 3;
    s.LineKind = 1;
    s.LineGap = 4;
    s.PenColor = clBlue;
    s.PenWidth = 2;
    s.FontName = QStringLiteral("Some Face");
    s.FontStyle = 0x1F3; // only the low byte reaches the font
    s.FontSize = 20;
    s.FontColor = 0x00123456;
    s.GridSize = QStringLiteral("2");
    s.AutoPitch = QStringLiteral("Y");
    s.Pitch = 80; // not used with automatic pitch

    RecordingCanvas canvas;
    DrawSeal(canvas, s);

    // Pitch: nearest(89 / 2 = 44.5) = 44 (tie to even); X0 = Y0 = 6.
    const std::vector<CanvasOp> expected = {
        CanvasOp::PenColor(clBlue),
        CanvasOp::PenWidth(2),
        CanvasOp::BrushColor(0x00FFFFFF),
        CanvasOp::MoveTo(1, 4),
        CanvasOp::LineTo(4, 1),
        CanvasOp::LineTo(97, 1),
        CanvasOp::LineTo(100, 4),
        CanvasOp::LineTo(100, 97),
        CanvasOp::LineTo(97, 100),
        CanvasOp::LineTo(4, 100),
        CanvasOp::LineTo(1, 97),
        CanvasOp::LineTo(1, 4),
        CanvasOp::MoveTo(5, 8),
        CanvasOp::LineTo(8, 5),
        CanvasOp::LineTo(93, 5),
        CanvasOp::LineTo(96, 8),
        CanvasOp::LineTo(96, 93),
        CanvasOp::LineTo(93, 96),
        CanvasOp::LineTo(8, 96),
        CanvasOp::LineTo(5, 93),
        CanvasOp::LineTo(5, 8),
        CanvasOp::FontName(QStringLiteral("Some Face")),
        CanvasOp::FontStyle(0xF3),
        CanvasOp::FontSize(20),
        CanvasOp::FontColor(0x00123456),
        CanvasOp::TextOut(50, 6, QStringLiteral("11")),
        CanvasOp::TextOut(50, 50, QStringLiteral("12")),
        CanvasOp::TextOut(6, 6, QStringLiteral("21")),
        CanvasOp::TextOut(6, 50, QStringLiteral("22")),
    };
    // Comparing the whole list means that an extra, missing or reordered call fails too, not just
    // a wrong value.
    EXPECT_EQ(canvas.ops, expected);
}

TEST(DrawSealTest, DrawingTwiceRepeatsTheSameCalls) {
    SealSettings s = Frame(KeyedSeal(), 3, 3, 90, 90);
    s.GridSize = QStringLiteral("3");
    RecordingCanvas first;
    RecordingCanvas second;
    DrawSeal(first, s);
    DrawSeal(second, s);
    EXPECT_EQ(first.ops, second.ops);
    // Two lists without any text would also compare equal; nine TextOut calls for the 3 by 3 grid
    // rule that out.
    EXPECT_EQ(first.OfKind(K::TextOut).size(), 9u);
}

// LineKind: 0 draws one outline, anything else two.
struct LineKindCase {
    int lineKind;
    // Distance the second outline is moved inwards on each side. Zero puts it on top of the first,
    // and a negative value puts it outside; neither suppresses it.
    int gap;
    std::size_t outlines;
};

class LineKindTest : public ::testing::TestWithParam<LineKindCase> {};

// The frame is (10, 20)-(60, 90) with chamfer 5, so the first path starts at (10, 25). Four
// different edges and a top that differs from the left make swapped coordinates show up.
TEST_P(LineKindTest, DrawsOneOrTwoClosedOutlines) {
    const LineKindCase& p = GetParam();
    SealSettings s = Frame(DefaultSeal(), 10, 20, 60, 90);
    s.Chamfer = 5;
    s.LineKind = p.lineKind;
    s.LineGap = p.gap;
    RecordingCanvas canvas;
    DrawSeal(canvas, s);

    const std::vector<CanvasOp> moves = canvas.OfKind(K::MoveTo);
    const std::vector<CanvasOp> lines = canvas.OfKind(K::LineTo);
    // These two must be ASSERTs, because the loop below indexes both lists by the expected number
    // of outlines.
    ASSERT_EQ(moves.size(), p.outlines);
    ASSERT_EQ(lines.size(), 8 * p.outlines);
    for (std::size_t i = 0; i < p.outlines; ++i) {
        // Zero for the first outline and the gap for the second: with gap 7 the second path starts
        // at (17, 32), with gap -3 at (7, 22).
        const int g = static_cast<int>(i) * p.gap;
        EXPECT_EQ(moves[i], CanvasOp::MoveTo(10 + g, 25 + g));
        // Each path closes where it began.
        EXPECT_EQ(lines[8 * i + 7], CanvasOp::LineTo(10 + g, 25 + g));
        // The corner cut keeps its length on the inner outline.
        EXPECT_EQ(lines[8 * i + 2], CanvasOp::LineTo(60 - g, 25 + g));
        // The fifth line ends on the bottom edge, one chamfer left of the right edge: (55, 90) on
        // the first outline and (48, 83) on the second with gap 7.
        EXPECT_EQ(lines[8 * i + 4], CanvasOp::LineTo(55 - g, 90 - g));
    }
}

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// its type. Without it a failing case would be shown as raw bytes.
void PrintTo(const LineKindCase& c, std::ostream* os) {
    *os << "kind " << c.lineKind << " gap " << c.gap;
}

INSTANTIATE_TEST_SUITE_P(Kinds, LineKindTest,
                         ::testing::Values(LineKindCase{0, 7, 1}, LineKindCase{1, 7, 2},
                                           LineKindCase{2, 3, 2}, LineKindCase{-1, 4, 2},
                                           LineKindCase{1, 0, 2}, LineKindCase{1, -3, 2}));

// Where one cell lands for a given frame, grid and pitch.
struct CellCase {
    const char* name;
    int l, t, r, b;
    const char* grid;
    const char* autoPitch;
    // Only counts when autoPitch is not exactly "Y". It is the pitch before division by the grid
    // count, so 50 on a grid of 4 gives steps of 12.
    int pitch;
    int c, row;
    CellOffsetXY offset;
    int x, y;
};

class CellPositionTest : public ::testing::TestWithParam<CellCase> {};

// The expected x is left + 5 + (N - c) * pitch + offset, and y is top + 5 + (row - 1) * pitch +
// offset. For the "offset" case that is 6 + 2 * 22 - 7 = 43 and 6 + 2 * 22 + 11 = 61.
TEST_P(CellPositionTest, PlacesTheCell) {
    const CellCase& p = GetParam();
    SealSettings s = Frame(KeyedSeal(), p.l, p.t, p.r, p.b);
    s.GridSize = QString::fromUtf8(p.grid);
    s.AutoPitch = QString::fromUtf8(p.autoPitch);
    s.Pitch = p.pitch;
    s.offset(p.c, p.row) = p.offset;
    RecordingCanvas canvas;
    DrawSeal(canvas, s);

    const std::vector<CanvasOp> texts = canvas.OfKind(K::TextOut);
    const int n = GridCount(s.GridSize);
    ASSERT_EQ(texts.size(), static_cast<std::size_t>(n * n));
    const QString key = CellName(p.c, p.row);
    int found = 0;
    for (const CanvasOp& op : texts) {
        // The cell is looked up by its key rather than by its place in the list, so this test does
        // not depend on the drawing order.
        if (op.text == key) {
            ++found;
            EXPECT_EQ(op.x, p.x) << "cell " << key.toStdString();
            EXPECT_EQ(op.y, p.y) << "cell " << key.toStdString();
        }
    }
    // Without this count a cell that was never drawn would pass, since the position checks above
    // would not run.
    EXPECT_EQ(found, 1);
}

void PrintTo(const CellCase& c, std::ostream* os) { *os << c.name; }

// In automatic mode the horizontal and vertical pitch are worked out separately: "auto_tie_down"
// steps 22 across but 18 down, giving x = 5 + 3 * 22 = 71 and y = 5 + 3 * 18 = 59. A negative
// pitch is used as it is, so cells then run left and up from the origin.
INSTANTIATE_TEST_SUITE_P(
    Cells, CellPositionTest,
    ::testing::Values(
        // Frame (1,1)-(100,100), grid 4, automatic: pitch nearest(22.25) = 22.
        CellCase{"auto_cell12", 1, 1, 100, 100, "4", "Y", 0, 1, 2, {}, 72, 28},
        CellCase{"auto_cell41", 1, 1, 100, 100, "4", "Y", 0, 4, 1, {}, 6, 6},
        CellCase{"auto_cell14", 1, 1, 100, 100, "4", "Y", 0, 1, 4, {}, 72, 72},
        // Manual pitch 50 / 4 = 12.5 -> 12.
        CellCase{"manual_cell12", 1, 1, 100, 100, "4", "N", 50, 1, 2, {}, 42, 18},
        // R - L - 10 = 90, 90 / 4 = 22.5 -> 22; rows from B - T - 10 = 70 -> 17.5 -> 18.
        CellCase{"auto_tie_down", 0, 0, 100, 80, "4", "Y", 0, 1, 4, {}, 71, 59},
        // 54 / 4 = 13.5 -> 14.
        CellCase{"manual_tie_up", 1, 1, 100, 100, "4", "N", 54, 1, 2, {}, 48, 20},
        // -10 / 4 = -2.5 -> -2.
        CellCase{"negative_pitch", 1, 1, 100, 100, "4", "N", -10, 1, 2, {}, 0, 4},
        // Only an upper-case "Y" alone selects the automatic pitch.
        CellCase{"lower_y_is_manual", 1, 1, 100, 100, "4", "y", 50, 1, 2, {}, 42, 18},
        CellCase{"empty_is_manual", 1, 1, 100, 100, "4", "", 50, 1, 2, {}, 42, 18},
        CellCase{"Y_space_is_manual", 1, 1, 100, 100, "4", "Y ", 50, 1, 2, {}, 42, 18},
        CellCase{"fullwidth_Y_is_manual", 1, 1, 100, 100, "4", "Ｙ", 50, 1, 2, {}, 42, 18},
        // Pitch 0: every cell at the text origin plus its offset.
        CellCase{"zero_pitch", 1, 1, 100, 100, "4", "N", 0, 3, 3, {}, 6, 6},
        // A single cell sits at the origin whatever the pitch.
        CellCase{"single_cell", 1, 1, 100, 100, "1", "N", 77, 1, 1, {3, -2}, 9, 4},
        CellCase{"offset", 1, 1, 100, 100, "4", "Y", 0, 2, 3, {-7, 11}, 43, 61},
        // A frame narrower than 10 pixels gives a negative pitch: -3 / 2 -> -2.
        CellCase{"narrow_frame", 1, 1, 8, 8, "2", "Y", 0, 1, 2, {}, 4, 4},
        CellCase{"grid6_cell66", 2, 2, 122, 122, "6", "Y", 0, 6, 6, {}, 7, 97}),
    [](const ::testing::TestParamInfo<CellCase>& info) { return std::string(info.param.name); });

// Grid texts other than exactly "1".."6" draw the outline and no cell.
class NoCellGridTest : public ::testing::TestWithParam<const char*> {};

TEST_P(NoCellGridTest, DrawsOutlineOnly) {
    SealSettings s = Frame(KeyedSeal(), 1, 1, 100, 100);
    s.GridSize = QString::fromUtf8(GetParam());
    RecordingCanvas canvas;
    int asked = 0;
    // The callback supplies the text of each cell in place of the seal's own. Counting its calls
    // shows that no cell is even asked for, which an empty TextOut list alone would not prove.
    DrawSeal(canvas, s, [&asked](int, int) {
        ++asked;
        return QStringLiteral("x");
    });
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(canvas.OfKind(K::TextOut).empty());
    EXPECT_EQ(canvas.OfKind(K::MoveTo).size(), 1u);
    EXPECT_EQ(canvas.OfKind(K::LineTo).size(), 8u);
    // The font is still set, once each.
    EXPECT_EQ(canvas.OfKind(K::FontSize).size(), 1u);
    // The font colour is the last setting made before the cells, so with no cells it ends the
    // list.
    EXPECT_EQ(canvas.ops.back().kind, K::FontColor);
}

// Several of these, such as " 3", "+3" and "03", would pass a lenient number parser; the grid text
// has to match exactly. The full-width digit is refused as well.
INSTANTIATE_TEST_SUITE_P(Texts, NoCellGridTest,
                         ::testing::Values("", "7", "0", "-1", "４", " 3", "3 ", "03", "3.0",
                                           "+3", "66", "\t2", "Y"));

// For each grid count the cells c = 1..N, r = 1..N are asked for and drawn in
// that order, each once, and as they are drawn.
class GridOrderTest : public ::testing::TestWithParam<int> {};

TEST_P(GridOrderTest, AsksAndDrawsCellsColumnByColumn) {
    const int n = GetParam();
    SealSettings s = Frame(DefaultSeal(), 1, 1, 130, 130);
    s.GridSize = QString::number(n);
    RecordingCanvas canvas;
    std::vector<std::pair<int, int>> asked;
    std::vector<std::size_t> drawnBefore;
    // The callback reads the canvas while DrawSeal is still writing to it. For a 2 by 2 grid the
    // recorded counts must be 0, 1, 2, 3; collecting all the texts first would give 0 each time.
    DrawSeal(canvas, s, [&](int c, int r) {
        asked.emplace_back(c, r);
        drawnBefore.push_back(canvas.OfKind(K::TextOut).size());
        return CellName(c, r);
    });

    std::vector<std::pair<int, int>> expected;
    for (int c = 1; c <= n; ++c)
        for (int r = 1; r <= n; ++r)
            expected.emplace_back(c, r);
    EXPECT_EQ(asked, expected);

    const std::vector<CanvasOp> texts = canvas.OfKind(K::TextOut);
    ASSERT_EQ(texts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(texts[i].text, CellName(expected[i].first, expected[i].second));
        EXPECT_EQ(drawnBefore[i], i) << "cell asked for before the previous one was drawn";
    }
}

// The end of Range is exclusive, so this runs the counts 1 to 6.
INSTANTIATE_TEST_SUITE_P(Counts, GridOrderTest, ::testing::Range(1, 7));

TEST(DrawSealTest, OwnCellTextsPassThroughUnchanged) {
    SealSettings s = Frame(DefaultSeal(), 1, 1, 60, 60);
    s.GridSize = QStringLiteral("2");
    s.cell(1, 1) = QStringLiteral("株式会社");
    s.cell(1, 2) = QString();                   // empty: still handed over
    s.cell(2, 1) = QStringLiteral("  a ");      // blank and spaces kept as they are
    s.cell(3, 1) = QStringLiteral("not drawn"); // outside the grid
    RecordingCanvas canvas;
    DrawSeal(canvas, s);
    const std::vector<CanvasOp> texts = canvas.OfKind(K::TextOut);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].text, QStringLiteral("株式会社"));
    // QString compares null and empty as equal, so this checks that the call is made with no text,
    // not which of the two arrives.
    EXPECT_EQ(texts[1].text, QString());
    EXPECT_EQ(texts[2].text, QStringLiteral("  a "));
    // Cell (2, 2) was not set, so it still holds the default seal's full-width space and is drawn
    // like any other text.
    EXPECT_EQ(texts[3].text, QStringLiteral("\u3000"));
}

// Signed overflow is undefined in C++, so the drawing code must not rely on plain int addition
// here. With chamfer 2, top INT_MAX + 2 wraps to INT_MIN + 1, and left INT_MAX - 1 + 2 wraps to
// INT_MIN. The single cell keeps the pitch out of the result.
TEST(DrawSealTest, CoordinatesWrapLikeThirtyTwoBitIntegers) {
    SealSettings s = Frame(DefaultSeal(), INT_MAX - 1, INT_MAX, INT_MIN, 0);
    s.Chamfer = 2;
    s.GridSize = QStringLiteral("1");
    s.offset(1, 1) = {INT_MAX, INT_MIN};
    RecordingCanvas canvas;
    DrawSeal(canvas, s);
    const std::vector<CanvasOp> moves = canvas.OfKind(K::MoveTo);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], CanvasOp::MoveTo(INT_MAX - 1, INT_MIN + 1));
    EXPECT_EQ(canvas.OfKind(K::LineTo)[0], CanvasOp::LineTo(INT_MIN, INT_MAX));
    // X0 = INT_MAX - 1 + 5 wraps to INT_MIN + 3; adding INT_MAX gives 2.
    // Y0 = INT_MAX + 5 wraps to INT_MIN + 4; adding INT_MIN gives 4.
    EXPECT_EQ(canvas.OfKind(K::TextOut)[0], CanvasOp::TextOut(2, 4, QStringLiteral("\u3000")));
}

struct RoundCase {
    double value;
    int expected;
};

class RoundHalfEvenTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundHalfEvenTest, RoundsToNearestTiesToEven) {
    EXPECT_EQ(RoundHalfEven(GetParam().value), GetParam().expected) << GetParam().value;
}

void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.value; }

// Ties go to the even neighbour on both sides of zero: 12.5 gives 12, 13.5 gives 14 and -3.5 gives
// -4. Values beyond int stop at its limits and NaN gives 0, where a bare cast to int would be
// undefined.
INSTANTIATE_TEST_SUITE_P(
    Values, RoundHalfEvenTest,
    ::testing::Values(RoundCase{22.5, 22}, RoundCase{13.5, 14}, RoundCase{12.5, 12},
                      RoundCase{-2.5, -2}, RoundCase{-3.5, -4}, RoundCase{0.5, 0},
                      RoundCase{1.5, 2}, RoundCase{-0.5, 0}, RoundCase{22.25, 22},
                      RoundCase{22.75, 23}, RoundCase{-22.75, -23}, RoundCase{0.0, 0},
                      RoundCase{2147483647.0, INT_MAX}, RoundCase{1e12, INT_MAX},
                      RoundCase{-1e12, INT_MIN}, RoundCase{std::nan(""), 0}));

} // namespace
} // namespace sealora
