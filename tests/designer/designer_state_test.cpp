// The designer's rules, exercised without a window.

#include "designer_state.h"
#include "fake_host.h"
#include "fake_pickers.h"
#include "ini_file.h"
#include "settings_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// QString lives in the global namespace, so its printer must too.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace sealora {

// googletest finds printers by argument-dependent lookup, which does not look into an unnamed
// namespace, so this one stands outside the namespace opened below. A value that is neither White
// nor Aqua is printed as yellow.
void PrintTo(BoxColour c, std::ostream* os) {
    *os << (c == BoxColour::White ? "white" : c == BoxColour::Aqua ? "aqua" : "yellow");
}

namespace {

using test::FakeHost;
using test::FakePickers;

// The two ends of int feed the wrap cases of the arrow and axis tests. There one step beyond
// kIntMax must give kIntMin and the other way round, so the designer has to wrap and not stop at
// the end.
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

// A cell number is ten times the column plus the row, so 53 is column 5, row 3, and callers take
// it apart again with / 10 and % 10. The order matters too: columns run in the outer loop, giving
// 11 to 16, then 21 to 26, and the Enter test relies on that sequence.
std::vector<int> AllCells() {
    std::vector<int> cells;
    for (int c = 1; c <= 6; ++c)
        for (int r = 1; r <= 6; ++r)
            cells.push_back(CellNumber(c, r));
    return cells;
}

// Runs `steps` in a child process whose files may grow to at most `limit`
// bytes, with SIGXFSZ ignored, so that a longer write fails with EFBIG as on
// a full disk. The hard limit stays open: a step may make room again by
// raising the soft one. True when the child ran and `steps` returned true.
bool InChildOnAFullDisk(rlim_t limit, const std::function<bool()>& steps) {
    // Output still waiting in the stdio buffers would be copied into the child by fork and then
    // printed a second time by the child's own flush.
    std::fflush(nullptr);
    // The child works on a copy of the fixture in memory but on the same files on disk. What
    // `steps` does to the seals is gone when the child ends; what it does to STAMP.INI and
    // TEMP.INI stays for the parent to read.
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{limit, RLIM_INFINITY};
        // Exit status 2 tells a limit that could not be set from a failed step, which gives 1. The
        // parent treats both as failure.
        if (setrlimit(RLIMIT_FSIZE, &small) != 0)
            _exit(2);
        const bool ok = steps();
        // _exit does not flush stdio, so messages written by the steps would be lost without this.
        // Leaving by _exit is needed all the same: a child that returned from here would carry on
        // with the parent's test run, and the fixture's QTemporaryDir would delete the folder the
        // parent still reads.
        std::fflush(nullptr);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    // The exit status has a meaning only after a normal exit, so that is asked first. A child
    // killed by a signal counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Lifts the limit of the process that calls it, so it belongs inside the steps of
// InChildOnAFullDisk. Raising the soft limit needs no privilege because the hard limit was left at
// RLIM_INFINITY.
bool MakeRoomOnTheDisk() {
    const rlimit open{RLIM_INFINITY, RLIM_INFINITY};
    return setrlimit(RLIMIT_FSIZE, &open) == 0;
}

// A check inside a child process: says what failed on stderr.
bool Expect(bool condition, const char* what) {
    // A googletest failure recorded in the child would not reach the parent's result. The outcome
    // therefore travels through the return value, which the caller gathers into one flag that
    // becomes the exit status.
    if (!condition)
        std::fprintf(stderr, "child: %s\n", what);
    return condition;
}

// A file that cannot be opened gives an empty array, the same as a file without content.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The function returns void because ASSERT_TRUE needs that. A failed open ends this function
// alone, and the calling test goes on with the failure recorded. The bytes reach the disk when `f`
// is closed by its destructor, so a caller may read the file straight after the call.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Gives each test its own folder and a designer bound to the fixture's seals and options. Tests
// prepare `current` and `options`, call FormShow to open the dialog, call handlers as the controls
// would, and then look at `working` for edits, at `current` for what OK or cancel left, and at
// `repaints` for redraws.
class DesignerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps googletest from running the test body, which could do nothing
        // useful without a folder.
        ASSERT_TRUE(dir.isValid());
        // The slash at the end is part of the value: the file names are appended to it directly,
        // here and in StampPath and TempPath.
        folder = dir.path() + QLatin1Char('/');
        current = DefaultSeal();
        options = DefaultOptions();
        // The designer is tied to these objects and does not keep the values they have now. Tests
        // change `current` and `options` afterwards, and FormShow picks the changes up. `working`
        // has no prepared content until then.
        state = std::make_unique<DesignerState>(current, working, options, folder);
        // Counts requests to redraw the preview. FormShow makes one itself, so tests note the
        // count before an action and compare the difference.
        state->SetRepaintHandler([this] { ++repaints; });
    }

    // Distinct texts in every cell, so that a mix-up of cells shows.
    void FillDistinctTexts() {
        // Has to run before FormShow, because opening is what fills the boxes from `current`. Cell
        // 53 gets 字53, for example, so a swap of column and row would show up as 字35.
        for (int cell : AllCells())
            current.cell(cell / 10, cell % 10) = QStringLiteral("字%1").arg(cell);
    }

    // Returning a set lets one comparison prove two things: the expected cells have the colour,
    // and no other cell has it.
    std::set<int> CellsOfColour(BoxColour colour) const {
        std::set<int> out;
        for (int cell : AllCells())
            if (state->CellBoxColour(cell) == colour)
                out.insert(cell);
        return out;
    }

    // STAMP.INI is the settings file that OK writes and cancel loads again. TEMP.INI is its
    // backup, which cancel copies back over it.
    QString StampPath() const { return folder + QStringLiteral("STAMP.INI"); }
    QString TempPath() const { return folder + QStringLiteral("TEMP.INI"); }

    // Members are destroyed in reverse order, so the folder, declared first, is removed last,
    // after the designer that works in it.
    QTemporaryDir dir;
    QString folder;
    SealSettings current;
    SealSettings working;
    ProgramOptions options;
    FakeHost host;
    // Declared after the seals and the options it works on, so that it is destroyed before them.
    std::unique_ptr<DesignerState> state;
    int repaints = 0;
};

// The k by k block starting at cell 11: Block(2) is 11, 12, 21 and 22. With k = 0 the loops do not
// run and the set is empty, which is what tests expect for a grid size that is no grid.
std::set<int> Block(int k) {
    std::set<int> out;
    for (int c = 1; c <= k; ++c)
        for (int r = 1; r <= k; ++r)
            out.insert(CellNumber(c, r));
    return out;
}

// ------------------------------------------------------------ cell boxes

// Part of the grid layout, column by column from the right, rows top to
// bottom: the box numbers the preview reads each cell from.
TEST(CellBoxTable, EveryCellHasItsOwnBoxInReadingOrder) {
    // Row c - 1 of the table is column c of the seal, so cell 11 is Edit25 and cell 66 is Edit46.
    // The numbers are written out because they follow no formula: column 3 jumps from 16 to 18,
    // and column 6 from 5 to 38.
    const int edits[6][6] = {{25, 26, 27, 28, 29, 30}, {19, 20, 21, 22, 23, 24},
                             {12, 13, 14, 15, 16, 18}, {32, 33, 34, 35, 36, 37},
                             {39, 40, 41, 42, 43, 44}, {3, 4, 5, 38, 45, 46}};
    // Collects the box numbers found. A number used for two cells would leave fewer than 36 in the
    // set.
    std::set<int> seen;
    for (int c = 1; c <= 6; ++c) {
        for (int r = 1; r <= 6; ++r) {
            const int cell = CellNumber(c, r);
            const CellBox* box = FindCellBox(cell);
            // Fatal on purpose, since the next lines read through the pointer.
            ASSERT_NE(box, nullptr) << cell;
            EXPECT_EQ(box->cell, cell);
            EXPECT_EQ(box->edit, edits[c - 1][r - 1]) << "cell " << cell;
            EXPECT_EQ(CellBoxName(cell), QStringLiteral("Edit%1").arg(edits[c - 1][r - 1]));
            EXPECT_EQ(CellOfEdit(box->edit), cell);
            // Shows that CellIndex and CellAtIndex undo each other for every cell. It does not fix
            // which index a cell has.
            EXPECT_EQ(CellAtIndex(CellIndex(cell)), cell);
            seen.insert(box->edit);
        }
    }
    EXPECT_EQ(seen.size(), 36u);
    // Edit31 is the arrow pad's hub, Edit17 does not exist.
    for (int notABox : {1, 2, 6, 7, 9, 17, 31, 47})
        EXPECT_EQ(CellOfEdit(notABox), 0) << notABox;
}

TEST(CellBoxTable, EnterWalksColumnsDownThenLeftAndWrapsToTheFirstCell) {
    const std::vector<int> cells = AllCells();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // AllCells is already in Enter order, so the next element is the expected target: 16 leads
        // to 21 at the change of column, and the last cell, 66, wraps to 11.
        const int expected = i + 1 < cells.size() ? cells[i + 1] : 11;
        EXPECT_EQ(FindCellBox(cells[i])->next, expected) << "Enter in " << cells[i];
    }
    // Spelled out without AllCells, so the change of column and the wrap stay pinned even if that
    // helper's order were altered.
    EXPECT_EQ(FindCellBox(16)->next, 21);
    EXPECT_EQ(FindCellBox(66)->next, 11);
}

TEST(CellBoxTable, BoxesAreLaidOutLikeTheSeal) {
    for (int c = 1; c <= 6; ++c) {
        for (int r = 1; r <= 6; ++r) {
            const CellBox* box = FindCellBox(CellNumber(c, r));
            // Same column: same x (within a pixel); columns run right to left.
            EXPECT_LE(std::abs(box->left - FindCellBox(CellNumber(c, 1))->left), 1);
            // Column 1 has no neighbour to its right to compare with. The others must start more
            // than 20 pixels further left than the column before: with column 1 at 300, column 2
            // may start at 279 but not at 280.
            if (c > 1) {
                EXPECT_LT(box->left, FindCellBox(CellNumber(c - 1, r))->left - 20);
            }
            // Same row: same y (within a pixel); rows run downwards.
            EXPECT_LE(std::abs(box->top - FindCellBox(CellNumber(1, r))->top), 1);
            if (r > 1) {
                EXPECT_GT(box->top, FindCellBox(CellNumber(c, r - 1))->top + 20);
            }
        }
    }
    // Cell 11 has a box of its own size. It is 21 high with a 13 pixel font, while cell 12 has 23
    // and 15, so a table with one size for all boxes would not pass.
    const CellBox* first = FindCellBox(11);
    EXPECT_EQ(first->height, 21);
    EXPECT_EQ(first->fontPixels, 13);
    EXPECT_EQ(FindCellBox(12)->height, 23);
    EXPECT_EQ(FindCellBox(12)->fontPixels, 15);
}

struct KeyCase {
    const char16_t* key;
    int cell;
};
class CellKeyTest : public ::testing::TestWithParam<KeyCase> {};
TEST_P(CellKeyTest, KeysAreComparedExactly) {
    EXPECT_EQ(CellFromKey(QString::fromUtf16(GetParam().key)), GetParam().cell);
}
// Only two plain digits from 1 to 6 name a cell, and everything else gives 0. "17" and "70" have a
// row or column out of range, blanks are not trimmed, full-width digits do not count, and "011" is
// refused although its numeric value is 11.
INSTANTIATE_TEST_SUITE_P(Keys, CellKeyTest,
                         ::testing::Values(KeyCase{u"11", 11}, KeyCase{u"66", 66},
                                           KeyCase{u"53", 53}, KeyCase{u"", 0}, KeyCase{u"1", 0},
                                           KeyCase{u"17", 0}, KeyCase{u"70", 0}, KeyCase{u" 11", 0},
                                           KeyCase{u"11 ", 0}, KeyCase{u"１１", 0},
                                           KeyCase{u"011", 0}));

// ------------------------------------------------------------ active grid

struct GridCase {
    const char16_t* gridSize;
    int k; // size of the aqua block, 0 for none
};

class ActiveGridTest : public DesignerTest, public ::testing::WithParamInterface<GridCase> {};

// Checks the same grid size by both ways it can arrive: from the seal when the dialog opens, and
// through the grid-size box while it is open. The two must colour the boxes alike.
TEST_P(ActiveGridTest, GridSizeColoursExactlyTheActiveBlock) {
    const QString text = QString::fromUtf16(GetParam().gridSize);
    const std::set<int> block = Block(GetParam().k);

    // At opening ...
    current.GridSize = text;
    state->FormShow();
    EXPECT_EQ(CellsOfColour(BoxColour::Aqua), block);
    EXPECT_TRUE(CellsOfColour(BoxColour::Yellow).empty());
    EXPECT_EQ(state->ComboBox1Text(), text);

    // ... and when typed or chosen in the grid-size box, from another size
    // with a yellow cell.
    current.GridSize = QStringLiteral("6");
    // Opening again with grid 6 gives a full aqua field, and the selection adds a yellow cell. The
    // change below must therefore take colour away as well as set it.
    state->FormShow();
    state->SelectCell(33);
    const int before = repaints;
    state->ComboBox1Change(text);
    EXPECT_EQ(CellsOfColour(BoxColour::Aqua), block);
    EXPECT_TRUE(CellsOfColour(BoxColour::Yellow).empty());
    // The text is stored as it was typed even when it is no grid: "7" or " 3" goes into the
    // working seal while no box is aqua.
    EXPECT_EQ(working.GridSize, text);
    EXPECT_EQ(repaints, before + 1);
    // The selection survives the colour change.
    EXPECT_EQ(state->SelectedCell(), QStringLiteral("33"));
    // The arrows stay usable although no cell is yellow any more, because they follow the
    // selection and not the colour.
    EXPECT_TRUE(state->ArrowButtonsEnabled());
}

// A grid is exactly one plain digit from 1 to 6. "0", "7", a full-width 4, an empty text and
// digits with a blank before or after them all give k = 0, so no cell is active.
INSTANTIATE_TEST_SUITE_P(Sizes, ActiveGridTest,
                         ::testing::Values(GridCase{u"1", 1}, GridCase{u"2", 2}, GridCase{u"3", 3},
                                           GridCase{u"4", 4}, GridCase{u"5", 5}, GridCase{u"6", 6},
                                           GridCase{u"7", 0}, GridCase{u"４", 0}, GridCase{u"", 0},
                                           GridCase{u" 3", 0}, GridCase{u"3 ", 0},
                                           GridCase{u"0", 0}));

// ------------------------------------------------------------ selection

struct SelectCase {
    const char* name;
    const char16_t* gridSize;
    int cell;
    int k;
};

class SelectionTest : public DesignerTest, public ::testing::WithParamInterface<SelectCase> {};

// Yellow wins over aqua for the clicked cell, and a cell outside the active block can be selected
// as well. The arrows are off after opening, so the click is what turns them on.
TEST_P(SelectionTest, ClickMarksTheCellYellowOverTheActiveBlock) {
    const SelectCase& p = GetParam();
    FillDistinctTexts();
    current.GridSize = QString::fromUtf16(p.gridSize);
    state->FormShow();
    EXPECT_FALSE(state->ArrowButtonsEnabled());

    const int before = repaints;
    state->EditClick(p.cell);
    EXPECT_EQ(state->SelectedCell(), QString::number(p.cell));
    EXPECT_TRUE(state->ArrowButtonsEnabled());
    EXPECT_EQ(state->Edit31Text(), QStringLiteral("字%1").arg(p.cell));
    EXPECT_EQ(CellsOfColour(BoxColour::Yellow), std::set<int>{p.cell});
    // The clicked cell is yellow and so no longer aqua. For cell 11 in grid 2 the aqua set becomes
    // 12, 21 and 22; for cell 66 in grid 4 erasing removes nothing and all 16 stay aqua.
    std::set<int> aqua = Block(p.k);
    aqua.erase(p.cell);
    EXPECT_EQ(CellsOfColour(BoxColour::Aqua), aqua);
    EXPECT_EQ(repaints, before + 1);
}

// The lambda makes the name of each case part of the test's name, where googletest accepts only
// letters, digits and underscores and wants no name twice.
INSTANTIATE_TEST_SUITE_P(Cells, SelectionTest,
                         ::testing::Values(SelectCase{"Box41IsCell53", u"6", 53, 6},
                                           SelectCase{"OutsideTheGrid", u"4", 66, 4},
                                           SelectCase{"InsideTheGrid", u"2", 11, 2},
                                           SelectCase{"NoGrid", u"7", 35, 0},
                                           SelectCase{"LastCell", u"6", 66, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesignerTest, TypingInABoxSelectsItAndKeepsEdit31EqualToItsText) {
    FillDistinctTexts();
    state->FormShow();
    // Selects another cell first, so that typing in 53 really has to move the selection.
    state->EditClick(12);

    state->EditChange(53, QStringLiteral("印"));
    EXPECT_EQ(state->SelectedCell(), QStringLiteral("53"));
    EXPECT_EQ(state->CellBoxText(53), QStringLiteral("印"));
    EXPECT_EQ(state->Edit31Text(), QStringLiteral("印"));
    EXPECT_EQ(state->PreviewCellText(5, 3), QStringLiteral("印"));
    EXPECT_EQ(CellsOfColour(BoxColour::Yellow), std::set<int>{53});

    state->EditChange(53, QStringLiteral("印鑑"));
    EXPECT_EQ(state->Edit31Text(), QStringLiteral("印鑑"));

    // Clearing the box empties the hub and keeps the selection.
    state->EditChange(53, QString());
    EXPECT_EQ(state->Edit31Text(), QString());
    EXPECT_EQ(state->SelectedCell(), QStringLiteral("53"));
    EXPECT_EQ(CellsOfColour(BoxColour::Yellow), std::set<int>{53});

    // The edit went nowhere but into the box.
    EXPECT_EQ(current.cell(5, 3), QStringLiteral("字53"));
    EXPECT_EQ(state->CellBoxText(12), QStringLiteral("字12"));
}

TEST_F(DesignerTest, TypingIntoTheHubChangesNothingElse) {
    FillDistinctTexts();
    state->FormShow();
    state->EditClick(21);
    // Compared as a whole further down, so that typing into the hub could not alter any value of
    // the working seal unnoticed.
    const SealSettings seal = state->WorkingSeal();
    state->TypeIntoEdit31(QStringLiteral("x"));
    EXPECT_EQ(state->Edit31Text(), QStringLiteral("x"));
    EXPECT_EQ(state->CellBoxText(21), QStringLiteral("字21"));
    EXPECT_EQ(state->WorkingSeal(), seal);
    // Clicking the cell that is already selected fills the hub from its box again, which drops the
    // typed x.
    state->EditClick(21);
    EXPECT_EQ(state->Edit31Text(), QStringLiteral("字21"));
}

// ------------------------------------------------------------ arrow pad

struct ArrowCase {
    const char* name;
    const char16_t* gridSize;
    int cell;
    const char* presses; // u d l r
    int dx;
    int dy;
    // When set, the selected cell starts at `start` and must end at `want`
    // (dx and dy are then unused).
    std::optional<CellOffsetXY> start = std::nullopt;
    // The full offset expected at the end, both parts, so that wrapping in x is also shown to
    // leave y as it was.
    CellOffsetXY want = {};
};

class ArrowPadTest : public DesignerTest, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(ArrowPadTest, MovesOnlyTheSelectedCell) {
    const ArrowCase& p = GetParam();
    current.GridSize = QString::fromUtf16(p.gridSize);
    // Gives the cells offsets that are mostly not zero, so a press that set a value instead of
    // adding to it would show. Cell 12 starts at {5, -2} and ends at {7, -2} after the presses
    // "rrrl".
    for (int cell : AllCells())
        current.offset(cell / 10, cell % 10) = {cell % 7, -(cell % 5)};
    if (p.start)
        current.offset(p.cell / 10, p.cell % 10) = *p.start;
    state->FormShow();
    state->EditClick(p.cell);

    // The working seal before the presses becomes the expected one once the selected cell's offset
    // is changed. Comparing whole seals then proves that no other cell and no other value moved.
    const SealSettings before = state->WorkingSeal();
    const int repaintsBefore = repaints;
    int presses = 0;
    for (const char* k = p.presses; *k; ++k, ++presses) {
        switch (*k) {
        case 'u':
            state->Button14Click();
            break;
        case 'd':
            state->Button16Click();
            break;
        case 'l':
            state->Button15Click();
            break;
        case 'r':
            state->Button17Click();
            break;
        }
    }
    // Every press asks for one repaint, also when presses cancel out: "rrrl" makes four repaints
    // for a net move of 2.
    EXPECT_EQ(repaints, repaintsBefore + presses);

    SealSettings expected = before;
    // Adding dx to kIntMax here would overflow a signed int, which is undefined in C++. The wrap
    // cases therefore state their result outright.
    if (p.start) {
        expected.offset(p.cell / 10, p.cell % 10) = p.want;
    } else {
        expected.offset(p.cell / 10, p.cell % 10).x += p.dx;
        expected.offset(p.cell / 10, p.cell % 10).y += p.dy;
    }
    EXPECT_EQ(state->WorkingSeal(), expected);
    // Moving touches the working copy alone. `before` still has the offset that opening copied
    // from `current`, so both must agree.
    EXPECT_EQ(current.offset(p.cell / 10, p.cell % 10), before.offset(p.cell / 10, p.cell % 10));
}

// dx and dy are the sums of the presses. "rdlldd" gives x = 1 - 1 - 1 = -1 and y = 3, and up
// counts as negative. Cells outside the grid, or with no grid at all, move just the same.
INSTANTIATE_TEST_SUITE_P(
    Presses, ArrowPadTest,
    ::testing::Values(ArrowCase{"RightThriceLeftOnce", u"6", 12, "rrrl", 2, 0},
                      ArrowCase{"UpTwenty", u"6", 11, "uuuuuuuuuuuuuuuuuuuu", 0, -20},
                      ArrowCase{"Down", u"3", 33, "dd", 0, 2},
                      ArrowCase{"OutsideTheGrid", u"4", 66, "rdlldd", -1, 3},
                      ArrowCase{"NoGrid", u"", 45, "ul", -1, -1},
                      ArrowCase{"RightWrapsFromIntMax", u"6", 12, "r", 0, 0,
                                CellOffsetXY{kIntMax, 4}, CellOffsetXY{kIntMin, 4}},
                      ArrowCase{"LeftWrapsFromIntMin", u"6", 12, "l", 0, 0,
                                CellOffsetXY{kIntMin, -4}, CellOffsetXY{kIntMax, -4}},
                      ArrowCase{"DownWrapsFromIntMax", u"3", 21, "d", 0, 0,
                                CellOffsetXY{6, kIntMax}, CellOffsetXY{6, kIntMin}},
                      ArrowCase{"UpWrapsFromIntMin", u"3", 21, "u", 0, 0, CellOffsetXY{-6, kIntMin},
                                CellOffsetXY{-6, kIntMax}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesignerTest, ArrowsDoNothingAfterOpeningUntilACellIsSelected) {
    state->FormShow();
    state->EditClick(23);
    state->Button17Click();
    // Shows that the button did move the cell while it was enabled. Without this the check at the
    // end would also pass if the arrows never worked.
    ASSERT_EQ(working.offset(2, 3).x, 1);

    // The selection outlives the dialog, but the arrows start disabled.
    state->FormShow();
    EXPECT_EQ(state->SelectedCell(), QStringLiteral("23"));
    EXPECT_FALSE(state->ArrowButtonsEnabled());
    // Taken after reopening, which has already dropped the move made above. The four presses must
    // then leave this state alone although cell 23 is still selected.
    const SealSettings before = state->WorkingSeal();
    state->Button14Click();
    state->Button15Click();
    state->Button16Click();
    state->Button17Click();
    EXPECT_EQ(state->WorkingSeal(), before);
}

// Choosing another grid removes the yellow mark but not the selection. Cell 66 lies outside grid 2
// and is still the one that the right arrow moves by 1.
TEST_F(DesignerTest, ArrowsKeepMovingThePreviousCellAfterAGridSizeChange) {
    state->FormShow();
    state->EditClick(66);
    state->ComboBox1Change(QStringLiteral("2"));
    EXPECT_TRUE(CellsOfColour(BoxColour::Yellow).empty());
    state->Button17Click();
    EXPECT_EQ(working.offset(6, 6).x, 1);
}

TEST_F(DesignerTest, ResetClearsAllSeventyTwoOffsetsAndNothingElse) {
    current.GridSize = QStringLiteral("2");
    // None of the 72 numbers starts at zero, so each must be cleared to pass. With grid 2 chosen,
    // most of these cells lie outside the active block, and they are reset as well.
    for (int cell : AllCells())
        current.offset(cell / 10, cell % 10) = {cell, -cell};
    // Frame values unlike zero, so that a reset reaching the outline would be noticed.
    current.FrameLeft = 4;
    current.FrameRight = 90;
    state->FormShow();
    SealSettings expected = state->WorkingSeal();
    for (auto& column : expected.CellOffset)
        column.fill({});

    const int before = repaints;
    state->Button10Click();
    EXPECT_EQ(state->WorkingSeal(), expected);
    EXPECT_EQ(repaints, before + 1);
}

// ------------------------------------------------------------ axis buttons

struct AxisCase {
    const char* name;
    int left, top;
    const char* presses; // X x Y y 0 (初期化)
    int wantLeft, wantTop;
};

class AxisButtonTest : public DesignerTest, public ::testing::WithParamInterface<AxisCase> {};

// X and x move the left edge by one to the right and to the left, Y and y move the top edge down
// and up, and 0 sets both to 3.
TEST_P(AxisButtonTest, MoveTheOutlineCornerOnly) {
    const AxisCase& p = GetParam();
    current.FrameLeft = p.left;
    current.FrameTop = p.top;
    // Values that none of the presses leads to, so a handler that moved the opposite corner along
    // with the first would be caught.
    current.FrameRight = 77;
    current.FrameBottom = 88;
    state->FormShow();
    EXPECT_FALSE(state->AxisButtonsShown());
    state->Button5Click();
    // Hidden buttons do nothing, so the presses below mean something only once the row is shown.
    ASSERT_TRUE(state->AxisButtonsShown());
    for (const char* k = p.presses; *k; ++k) {
        switch (*k) {
        case 'X':
            state->Button8Click();
            break;
        case 'x':
            state->Button2Click();
            break;
        case 'Y':
            state->Button3Click();
            break;
        case 'y':
            state->Button4Click();
            break;
        case '0':
            state->Button13Click();
            break;
        }
    }
    EXPECT_EQ(working.FrameLeft, p.wantLeft);
    EXPECT_EQ(working.FrameTop, p.wantTop);
    EXPECT_EQ(working.FrameRight, 77);
    EXPECT_EQ(working.FrameBottom, 88);
    EXPECT_EQ(current.FrameLeft, p.left);
}

// The results follow from counting: "xxxy" takes (1, 1) to (-2, 0). 初期化 does not count but sets
// (3, 3) from wherever the corner is, also from (-40, 90). At the ends of int both axes wrap.
INSTANTIATE_TEST_SUITE_P(
    Presses, AxisButtonTest,
    ::testing::Values(
        AxisCase{"XPlusTwice", 1, 1, "XX", 3, 1}, AxisCase{"XMinusFromZero", 0, 5, "x", -1, 5},
        AxisCase{"YPlusYMinusY", 2, 2, "YyY", 2, 3},
        AxisCase{"InitialiseAfterXMinus", 1, 1, "xxxy", -2, 0},
        AxisCase{"InitialiseGivesThreeThree", 1, 1, "xxxy0", 3, 3},
        AxisCase{"InitialiseFromFarAway", -40, 90, "0", 3, 3},
        AxisCase{"XPlusYMinusWrapAtTheEnds", kIntMax, kIntMin, "Xy", kIntMin, kIntMax},
        AxisCase{"XMinusYPlusWrapAtTheEnds", kIntMin, kIntMax, "xY", kIntMax, kIntMin}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesignerTest, OffsetButtonTogglesTheHiddenRowWithoutRepaint) {
    current.FrameLeft = 5;
    state->FormShow();
    // Hidden buttons cannot be pressed.
    state->Button8Click();
    state->Button13Click();
    // Either button would have changed the 5 if it had taken effect, the first to 6 and the second
    // to 3.
    EXPECT_EQ(working.FrameLeft, 5);

    const int before = repaints;
    state->Button5Click();
    EXPECT_TRUE(state->AxisButtonsShown());
    state->Button5Click();
    EXPECT_FALSE(state->AxisButtonsShown());
    // The row of buttons is not part of the preview, so showing and hiding it asks for no repaint.
    EXPECT_EQ(repaints, before);

    // Shown when the dialog closed, hidden at the next opening.
    state->Button5Click();
    state->FormShow();
    EXPECT_FALSE(state->AxisButtonsShown());
}

// ------------------------------------------------------------ opening

struct OpeningCase {
    const char* name;
    // Runs before FormShow and alters the seal or the options that the dialog opens with. `check`
    // then sees the opened designer, and also the options, because opening must leave an unusual
    // option value alone.
    std::function<void(SealSettings&, ProgramOptions&)> setup;
    std::function<void(const DesignerState&, const ProgramOptions&)> check;
};

class OpeningTest : public DesignerTest, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(OpeningTest, SetsTheControlsFromTheSeal) {
    GetParam().setup(current, options);
    // Opening may bring values into a standard form in the working copy, but the seal it came from
    // has to stay as it was. The comparison after FormShow holds every case to that.
    const SealSettings currentBefore = current;
    state->FormShow();
    GetParam().check(*state, options);
    EXPECT_EQ(current, currentBefore) << "opening changes nothing in CurrentSeal";
}

// The cases share one rule: a control shows the nearest thing it can, while the seal keeps a
// number that the control cannot show. Only the line kind and the automatic pitch are rewritten in
// the working copy, to 0 or 1 and to Y or N.
INSTANTIATE_TEST_SUITE_P(
    Fields, OpeningTest,
    ::testing::Values(
        OpeningCase{"LineKindTwoIsDouble", [](SealSettings& s, ProgramOptions&) { s.LineKind = 2; },
                    [](const DesignerState& d, const ProgramOptions&) {
                        EXPECT_EQ(d.RadioGroup2Index(), LineKindDouble);
                        // A line kind of 2 counts as double and becomes 1 in the working copy, so
                        // OK later writes 1. The width up-down is enabled because the outline is
                        // double.
                        EXPECT_EQ(d.WorkingSeal().LineKind, 1);
                        EXPECT_TRUE(d.UpDown1().enabled);
                    }},
        OpeningCase{"LineKindZeroIsSingle",
                    [](SealSettings& s, ProgramOptions&) { s.LineKind = 0; },
                    [](const DesignerState& d, const ProgramOptions&) {
                        EXPECT_EQ(d.RadioGroup2Index(), LineKindSingle);
                        EXPECT_EQ(d.WorkingSeal().LineKind, 0);
                        EXPECT_FALSE(d.UpDown1().enabled);
                    }},
        OpeningCase{"LowerCaseYIsManualPitch",
                    [](SealSettings& s, ProgramOptions&) { s.AutoPitch = QStringLiteral("y"); },
                    [](const DesignerState& d, const ProgramOptions&) {
                        // The comparison is case-sensitive: a small y is not automatic, and the
                        // working copy turns it into N. The pitch up-down is enabled exactly
                        // because the pitch is manual.
                        EXPECT_FALSE(d.CheckBox3Checked());
                        EXPECT_EQ(d.WorkingSeal().AutoPitch, QStringLiteral("N"));
                        EXPECT_TRUE(d.UpDown4().enabled);
                    }},
        OpeningCase{"EmptyAutoPitchIsManual",
                    [](SealSettings& s, ProgramOptions&) { s.AutoPitch.clear(); },
                    [](const DesignerState& d, const ProgramOptions&) {
                        EXPECT_FALSE(d.CheckBox3Checked());
                        EXPECT_EQ(d.WorkingSeal().AutoPitch, QStringLiteral("N"));
                    }},
        OpeningCase{"UpperCaseYIsAutomatic",
                    [](SealSettings& s, ProgramOptions&) { s.AutoPitch = QStringLiteral("Y"); },
                    [](const DesignerState& d, const ProgramOptions&) {
                        EXPECT_TRUE(d.CheckBox3Checked());
                        EXPECT_EQ(d.WorkingSeal().AutoPitch, QStringLiteral("Y"));
                        EXPECT_FALSE(d.UpDown4().enabled);
                    }},
        OpeningCase{"PenWidthFiveKeptUnderThin",
                    [](SealSettings& s, ProgramOptions&) { s.PenWidth = 5; },
                    [](const DesignerState& d, const ProgramOptions&) {
                        // No item stands for a width of 5, so the thin one is shown as selected,
                        // but the 5 stays in the seal until another item is chosen.
                        EXPECT_EQ(d.RadioGroup1Index(), PenWidthThin);
                        EXPECT_EQ(d.WorkingSeal().PenWidth, 5);
                    }},
        OpeningCase{"PenWidthThreeIsThick",
                    [](SealSettings& s, ProgramOptions&) { s.PenWidth = 3; },
                    [](const DesignerState& d, const ProgramOptions&) {
                        EXPECT_EQ(d.RadioGroup1Index(), PenWidthThick);
                        EXPECT_EQ(d.WorkingSeal().PenWidth, 3);
                    }},
        OpeningCase{"GreenPenIsOther",
                    [](SealSettings& s, ProgramOptions&) { s.PenColor = 0x008000; },
                    [](const DesignerState& d, const ProgramOptions&) {
                        // A colour that has no item of its own selects the last item and enables
                        // the colour button, and the colour itself is not touched.
                        EXPECT_EQ(d.RadioGroup3Index(), PenColourOther);
                        EXPECT_TRUE(d.Button1Enabled());
                        EXPECT_EQ(d.WorkingSeal().PenColor, 0x008000u);
                    }},
        OpeningCase{"SystemColourPenIsOther",
                    [](SealSettings& s, ProgramOptions&) { s.PenColor = clBtnFace; },
                    [](const DesignerState& d, const ProgramOptions&) {
                        EXPECT_EQ(d.RadioGroup3Index(), PenColourOther);
                        EXPECT_EQ(d.WorkingSeal().PenColor, clBtnFace);
                    }},
        OpeningCase{"BluePen", [](SealSettings& s, ProgramOptions&) { s.PenColor = clBlue; },
                    [](const DesignerState& d, const ProgramOptions&) {
                        EXPECT_EQ(d.RadioGroup3Index(), PenColourBlue);
                        EXPECT_FALSE(d.Button1Enabled());
                    }},
        OpeningCase{"BlackPen", [](SealSettings& s, ProgramOptions&) { s.PenColor = clBlack; },
                    [](const DesignerState& d, const ProgramOptions&) {
                        EXPECT_EQ(d.RadioGroup3Index(), PenColourBlack);
                        EXPECT_FALSE(d.Button1Enabled());
                    }},
        OpeningCase{"FrameRightTenShowsTenWithTheUpDownAtTwenty",
                    [](SealSettings& s, ProgramOptions&) { s.FrameRight = 10; },
                    [](const DesignerState& d, const ProgramOptions&) {
                        // The up-down cannot stand below 20, but the box beside it and the seal
                        // still say 10. The two differ until the first click that moves the
                        // up-down.
                        EXPECT_EQ(d.UpDown3().position, 20);
                        EXPECT_EQ(d.UpDown3().min, 20);
                        EXPECT_EQ(d.UpDown3().max, 143);
                        EXPECT_EQ(d.Edit1Text(), QStringLiteral("10"));
                        EXPECT_EQ(d.WorkingSeal().FrameRight, 10);
                    }},
        OpeningCase{"FrameRightBeyondTheRange",
                    [](SealSettings& s, ProgramOptions&) { s.FrameRight = 300; },
                    [](const DesignerState& d, const ProgramOptions&) {
                        EXPECT_EQ(d.UpDown3().position, 143);
                        EXPECT_EQ(d.Edit1Text(), QStringLiteral("300"));
                    }},
        OpeningCase{"PitchZero", [](SealSettings& s, ProgramOptions&) { s.Pitch = 0; },
                    [](const DesignerState& d, const ProgramOptions&) {
                        EXPECT_EQ(d.UpDown4().position, 20);
                        EXPECT_EQ(d.Edit6Text(), QStringLiteral("0"));
                        EXPECT_EQ(d.WorkingSeal().Pitch, 0);
                    }},
        OpeningCase{"FontSizeSeventyTwoShowsFifty",
                    [](SealSettings& s, ProgramOptions&) { s.FontSize = 72; },
                    [](const DesignerState& d, const ProgramOptions&) {
                        // The font size box differs from the other number boxes: it shows the
                        // limited position, 50, and not the stored 72. The seal keeps the 72 for
                        // drawing and saving.
                        EXPECT_EQ(d.Edit9Text(), QStringLiteral("50"));
                        EXPECT_EQ(d.UpDown2().position, 50);
                        EXPECT_EQ(d.WorkingSeal().FontSize, 72);
                    }},
        OpeningCase{"FontSizeOneShowsTwo", [](SealSettings& s, ProgramOptions&) { s.FontSize = 1; },
                    [](const DesignerState& d, const ProgramOptions&) {
                        EXPECT_EQ(d.Edit9Text(), QStringLiteral("2"));
                        EXPECT_EQ(d.WorkingSeal().FontSize, 1);
                    }},
        OpeningCase{"ChamferBeyondTheRange",
                    [](SealSettings& s, ProgramOptions&) { s.Chamfer = 30; },
                    [](const DesignerState& d, const ProgramOptions&) {
                        EXPECT_EQ(d.UpDown5().position, 20);
                        EXPECT_EQ(d.Edit2Text(), QStringLiteral("30"));
                    }},
        OpeningCase{"DoubleLineWidthUpDownStartsAtTheGap",
                    [](SealSettings& s, ProgramOptions&) {
                        s.LineKind = 1;
                        s.LineGap = 7;
                    },
                    [](const DesignerState& d, const ProgramOptions&) {
                        // The position begins at the stored gap, so that the first click counts on
                        // from the 7 that the user sees.
                        EXPECT_EQ(d.UpDown1().position, 7);
                        EXPECT_EQ(d.Edit7Text(), QStringLiteral("7"));
                    }},
        OpeningCase{"GapBeyondTheRange", [](SealSettings& s, ProgramOptions&) { s.LineGap = 150; },
                    [](const DesignerState& d, const ProgramOptions&) {
                        EXPECT_EQ(d.UpDown1().position, 100);
                        EXPECT_EQ(d.Edit7Text(), QStringLiteral("150"));
                    }},
        OpeningCase{"PasswordCheckOneTicks",
                    [](SealSettings&, ProgramOptions& o) { o.StartupPasswordCheck = 1; },
                    [](const DesignerState& d, const ProgramOptions& o) {
                        EXPECT_TRUE(d.CheckBox2Checked());
                        EXPECT_EQ(o.StartupPasswordCheck, 1);
                    }},
        OpeningCase{"PasswordCheckTwoIsClearedAndKept",
                    [](SealSettings&, ProgramOptions& o) { o.StartupPasswordCheck = 2; },
                    [](const DesignerState& d, const ProgramOptions& o) {
                        // Only 1 ticks the box. A 2 leaves it unticked, and opening does not
                        // replace it by 0.
                        EXPECT_FALSE(d.CheckBox2Checked());
                        EXPECT_EQ(o.StartupPasswordCheck, 2);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesignerTest, OpeningCopiesTheSealAndFillsTheBoxes) {
    FillDistinctTexts();
    current.GridSize = QStringLiteral("3");
    current.FontName = QStringLiteral("ＭＳ 明朝");
    current.FontStyle = 5;
    current.FontColor = 0x123456;
    for (int cell : AllCells())
        current.offset(cell / 10, cell % 10) = {cell, 100 - cell};
    // Left over from an earlier use, as it were. The boxes must be filled from `current`, so this
    // text may not turn up in cell 11.
    working.cell(1, 1) = QStringLiteral("stale");

    state->FormShow();
    SealSettings expected = current;
    expected.CellText = working.CellText; // the boxes hold the texts, not WorkingSeal
    expected.AutoPitch = QStringLiteral("Y");
    // Covers every field apart from the texts, which were taken over from `working` just above and
    // are checked through the boxes instead.
    EXPECT_EQ(working, expected);
    for (int cell : AllCells())
        EXPECT_EQ(state->CellBoxText(cell), QStringLiteral("字%1").arg(cell));
    EXPECT_TRUE(CellsOfColour(BoxColour::Yellow).empty());
    EXPECT_EQ(CellsOfColour(BoxColour::Aqua), Block(3));
    EXPECT_FALSE(state->ArrowButtonsEnabled());
    EXPECT_FALSE(state->AxisButtonsShown());
    EXPECT_EQ(state->Edit31Text(), QString());
    EXPECT_EQ(repaints, 1);
}

TEST_F(DesignerTest, ReopeningStartsAgainFromCurrentSealAndTheDesignState) {
    current.PenWidth = 3;
    state->FormShow();
    state->RadioGroup1Click(PenWidthMedium);
    state->EditChange(44, QStringLiteral("abandoned"));
    // Typing into box 44 selected that cell, so this press moves its offset, which is checked
    // after reopening.
    state->Button17Click();
    state->UpDown3Click(UpDownButton::Up);

    current.PenWidth = 7; // a width with no item: 細 as in a new dialog
    state->FormShow();
    EXPECT_EQ(state->RadioGroup1Index(), PenWidthThin);
    EXPECT_EQ(working.PenWidth, 7);
    EXPECT_EQ(state->CellBoxText(44), current.cell(4, 4));
    // The move made before reopening is gone, since opening takes the offsets from `current`,
    // where this one is still zero.
    EXPECT_EQ(working.offset(4, 4), CellOffsetXY{});
    EXPECT_EQ(working.FrameRight, current.FrameRight);
}

// ------------------------------------------------------------ up-downs

struct UpDownCase {
    const char* name;
    // Pointers to the members of one up-down, so that a single test body can drive all of them.
    // `field` picks the number in the seal that the control is supposed to write.
    void (DesignerState::*click)(UpDownButton);
    const UpDownState& (DesignerState::*control)() const;
    const QString& (DesignerState::*box)() const;
    std::function<int(const SealSettings&)> field;
    int min, max;
};

class UpDownTest : public DesignerTest, public ::testing::WithParamInterface<UpDownCase> {
protected:
    void SetUp() override {
        // The base must run first: it sets `current` to the defaults and would overwrite the two
        // values that follow. A disabled up-down ignores clicks, so without them the width and the
        // pitch could not be moved.
        DesignerTest::SetUp();
        // Every up-down enabled: double outline, manual pitch.
        current.LineKind = 1;
        current.AutoPitch = QStringLiteral("N");
    }
};

TEST_P(UpDownTest, StaysInRangeAndStoresWhatItShows) {
    const UpDownCase& p = GetParam();
    state->FormShow();
    DesignerState& d = *state;
    EXPECT_EQ((d.*p.control)().min, p.min);
    EXPECT_EQ((d.*p.control)().max, p.max);

    // Down to the bottom: every click stores and shows the new position.
    int steps = 0;
    // The count stops the loop if a click should fail to lower the position. The widest range, 20
    // to 155, needs 135 steps at most, so 500 does not cut a working control short.
    while ((d.*p.control)().position > p.min && steps++ < 500) {
        (d.*p.click)(UpDownButton::Down);
        const int pos = (d.*p.control)().position;
        // Fatal, so that a wrong control is reported once and not again at each of its many steps.
        ASSERT_EQ(p.field(working), pos);
        ASSERT_EQ((d.*p.box)(), QString::number(pos));
    }
    EXPECT_EQ((d.*p.control)().position, p.min);
    // One more Down at the lower end must be no change at all: the whole seal stays equal and no
    // repaint is asked for.
    const SealSettings atMin = working;
    const int repaintsAtMin = repaints;
    (d.*p.click)(UpDownButton::Down);
    EXPECT_EQ((d.*p.control)().position, p.min);
    EXPECT_EQ(working, atMin);
    EXPECT_EQ(repaints, repaintsAtMin);

    // Up to the top.
    for (int i = p.min; i < p.max; ++i)
        (d.*p.click)(UpDownButton::Up);
    // Reached with exactly max - min clicks from the lower end, for example 123 for the range 20
    // to 143, so each click moved the position by one.
    EXPECT_EQ((d.*p.control)().position, p.max);
    EXPECT_EQ(p.field(working), p.max);
    EXPECT_EQ((d.*p.box)(), QString::number(p.max));
    (d.*p.click)(UpDownButton::Up);
    EXPECT_EQ(p.field(working), p.max);
}

// The seal size appears twice with the same control and box but a different field, because one
// click has to write the right and the bottom edge together.
INSTANTIATE_TEST_SUITE_P(
    Controls, UpDownTest,
    ::testing::Values(UpDownCase{"DoubleLineWidth", &DesignerState::UpDown1Click,
                                 &DesignerState::UpDown1, &DesignerState::Edit7Text,
                                 [](const SealSettings& s) { return s.LineGap; }, 0, 100},
                      UpDownCase{"FontSize", &DesignerState::UpDown2Click, &DesignerState::UpDown2,
                                 &DesignerState::Edit9Text,
                                 [](const SealSettings& s) { return s.FontSize; }, 2, 50},
                      UpDownCase{"SealSizeRight", &DesignerState::UpDown3Click,
                                 &DesignerState::UpDown3, &DesignerState::Edit1Text,
                                 [](const SealSettings& s) { return s.FrameRight; }, 20, 143},
                      UpDownCase{"SealSizeBottom", &DesignerState::UpDown3Click,
                                 &DesignerState::UpDown3, &DesignerState::Edit1Text,
                                 [](const SealSettings& s) { return s.FrameBottom; }, 20, 143},
                      UpDownCase{"ManualPitch", &DesignerState::UpDown4Click,
                                 &DesignerState::UpDown4, &DesignerState::Edit6Text,
                                 [](const SealSettings& s) { return s.Pitch; }, 20, 155},
                      UpDownCase{"Chamfer", &DesignerState::UpDown5Click, &DesignerState::UpDown5,
                                 &DesignerState::Edit2Text,
                                 [](const SealSettings& s) { return s.Chamfer; }, 0, 20}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesignerTest, FirstSizeClickFromAnUnclampedFrameSetsBothEdges) {
    current.FrameLeft = 1;
    current.FrameTop = 2;
    current.FrameRight = 10;
    current.FrameBottom = 12;
    state->FormShow();
    // At the bottom bound the control reports no click: the shown 10 stays.
    state->UpDown3Click(UpDownButton::Down);
    EXPECT_EQ(state->Edit1Text(), QStringLiteral("10"));
    EXPECT_EQ(working.FrameRight, 10);

    // Counting goes from the position and not from the shown number: the up-down stands at 20 for
    // a frame of 10, so Up gives 21 and not 11. The bottom edge, which was 12, takes the same 21.
    state->UpDown3Click(UpDownButton::Up);
    EXPECT_EQ(working.FrameRight, 21);
    EXPECT_EQ(working.FrameBottom, 21);
    EXPECT_EQ(state->Edit1Text(), QStringLiteral("21"));
    EXPECT_EQ(working.FrameLeft, 1);
    EXPECT_EQ(working.FrameTop, 2);
}

TEST_F(DesignerTest, FirstPitchClickAfterClearingAutoPitchFromZero) {
    current.Pitch = 0;
    state->FormShow();
    state->UpDown4Click(UpDownButton::Up); // disabled while automatic
    EXPECT_EQ(working.Pitch, 0);
    // Going over to manual pitch does not change the number. The seal and the box keep their 0
    // although the up-down stands at 20, its lower end.
    state->CheckBox3Click(false);
    EXPECT_EQ(working.AutoPitch, QStringLiteral("N"));
    EXPECT_EQ(working.Pitch, 0);
    EXPECT_EQ(state->Edit6Text(), QStringLiteral("0"));
    // Now enabled, the up-down steps from 20 to 21, and the stored pitch jumps there from 0.
    state->UpDown4Click(UpDownButton::Up);
    EXPECT_EQ(working.Pitch, 21);
    state->CheckBox3Click(true);
    EXPECT_EQ(working.AutoPitch, QStringLiteral("Y"));
    EXPECT_FALSE(state->UpDown4().enabled);
}

struct GapCase {
    int gap;
    UpDownButton button;
    int want;
};
class DoubleLineWidthTest : public DesignerTest, public ::testing::WithParamInterface<GapCase> {};

// The width shown before the first click and the width after it differ by one.
TEST_P(DoubleLineWidthTest, FirstClickMovesTheShownWidthByOne) {
    current.LineKind = 1;
    current.LineGap = GetParam().gap;
    state->FormShow();
    ASSERT_EQ(state->Edit7Text(), QString::number(GetParam().gap));
    state->UpDown1Click(GetParam().button);
    EXPECT_EQ(working.LineGap, GetParam().want);
    EXPECT_EQ(state->Edit7Text(), QString::number(GetParam().want));
}

// A gap from 0 to 100 is also the position, so a click moves it by one. A gap of 250 leaves the
// up-down at its upper end, 100, and Down gives 99.
INSTANTIATE_TEST_SUITE_P(
    Gaps, DoubleLineWidthTest,
    ::testing::Values(GapCase{0, UpDownButton::Up, 1}, GapCase{7, UpDownButton::Up, 8},
                      GapCase{7, UpDownButton::Down, 6}, GapCase{2, UpDownButton::Down, 1},
                      GapCase{100, UpDownButton::Down, 99}, GapCase{250, UpDownButton::Down, 99}));

TEST_F(DesignerTest, DoubleLineWidthOnlyWhileDouble) {
    current.LineKind = 0;
    current.LineGap = 4;
    state->FormShow();
    // Ignored while the outline is single, so the gap stays at 4.
    state->UpDown1Click(UpDownButton::Up);
    EXPECT_EQ(working.LineGap, 4);
    state->RadioGroup2Click(LineKindDouble);
    EXPECT_EQ(working.LineKind, 1);
    EXPECT_TRUE(state->UpDown1().enabled);
    // The step from 4 to 5 shows that the up-down had taken its position from the gap at opening,
    // even though it was disabled then.
    state->UpDown1Click(UpDownButton::Up);
    EXPECT_EQ(working.LineGap, 5);
    state->RadioGroup2Click(LineKindSingle);
    EXPECT_EQ(working.LineKind, 0);
    EXPECT_FALSE(state->UpDown1().enabled);
    EXPECT_EQ(working.LineGap, 5) << "the gap is kept while the outline is single";
}

// ------------------------------------------------------------ radio groups

TEST_F(DesignerTest, PenWidthItemsSetOneTwoThree) {
    current.PenWidth = 5;
    state->FormShow();
    state->RadioGroup1Click(PenWidthThin); // already selected: no change
    EXPECT_EQ(working.PenWidth, 5);
    // Runs in step with `items`. Thin comes last because opening has already selected it for the
    // width of 5, and a click on the selected item changes nothing; after the other two it is a
    // real change and stores 1.
    const int expected[] = {2, 3, 1};
    const int items[] = {PenWidthMedium, PenWidthThick, PenWidthThin};
    for (int i = 0; i < 3; ++i) {
        state->RadioGroup1Click(items[i]);
        EXPECT_EQ(working.PenWidth, expected[i]);
        EXPECT_EQ(state->RadioGroup1Index(), items[i]);
    }
}

struct ColourItemCase {
    int item;
    ColorValue want;
    bool button1;
};
class PenColourTest : public DesignerTest, public ::testing::WithParamInterface<ColourItemCase> {};

TEST_P(PenColourTest, ItemSetsTheColourAndTheColourButton) {
    current.PenColor = 0x008000;
    state->FormShow();
    // Opening with a green pen has already selected the last item, so clicking it at once would be
    // no change. After the detour over red, that item keeps the red it finds, which is why its
    // case expects 0x0000FF.
    if (GetParam().item == PenColourOther)
        state->RadioGroup3Click(PenColourRed); // leave その他 first
    state->RadioGroup3Click(GetParam().item);
    EXPECT_EQ(working.PenColor, GetParam().want);
    EXPECT_EQ(state->Button1Enabled(), GetParam().button1);
}

// Red is in the lowest byte and blue in the third one, so 0x0000FF is red and 0xFF0000 is blue.
INSTANTIATE_TEST_SUITE_P(Items, PenColourTest,
                         ::testing::Values(ColourItemCase{PenColourRed, 0x0000FF, false},
                                           ColourItemCase{PenColourBlack, 0x000000, false},
                                           ColourItemCase{PenColourBlue, 0xFF0000, false},
                                           ColourItemCase{PenColourOther, 0x0000FF, true}));

TEST_F(DesignerTest, ColourDialogSetsThePenColourAndCancelKeepsIt) {
    FakePickers pickers;
    current.PenColor = clBlack;
    state->FormShow();
    state->Button1Click(pickers); // disabled until その他
    EXPECT_EQ(pickers.colourDialogs, 0);

    state->RadioGroup3Click(PenColourOther);
    EXPECT_EQ(working.PenColor, clBlack);
    // The fake answers the next colour dialog with this value. When nothing is queued, as at the
    // second click below, the dialog counts as cancelled.
    pickers.colours.push_back(0x00336699);
    int before = repaints;
    state->Button1Click(pickers);
    EXPECT_EQ(pickers.lastColourShown, clBlack);
    EXPECT_EQ(working.PenColor, 0x00336699u);
    EXPECT_EQ(repaints, before + 1);

    state->Button1Click(pickers); // cancelled
    // The dialog opens with the colour chosen before and not with black, so the working seal is
    // what it starts from.
    EXPECT_EQ(pickers.lastColourShown, 0x00336699u);
    EXPECT_EQ(working.PenColor, 0x00336699u);

    state->RadioGroup3Click(PenColourBlue);
    EXPECT_EQ(working.PenColor, clBlue);
    EXPECT_FALSE(state->Button1Enabled());
}

struct FontCase {
    const char* name;
    FontChoice chosen;
    const char16_t* edit9;
    int upDown;
};
class FontDialogTest : public DesignerTest, public ::testing::WithParamInterface<FontCase> {};

TEST_P(FontDialogTest, StoresWhatTheDialogReturnsAndShowsTheSizeInRange) {
    current.FontName = QStringLiteral("ＭＳ Ｐゴシック");
    current.FontStyle = 0;
    current.FontSize = 9;
    current.FontColor = clRed;
    state->FormShow();
    FakePickers pickers;
    pickers.fonts.push_back(GetParam().chosen);
    const int before = repaints;
    state->Button9Click(pickers);
    // The dialog has to be given the font of the working seal in all four parts, so that
    // confirming it unchanged would alter nothing.
    EXPECT_EQ(pickers.lastFontShown, (FontChoice{QStringLiteral("ＭＳ Ｐゴシック"), 0, 9, clRed}));
    const FontChoice& f = GetParam().chosen;
    EXPECT_EQ(working.FontName, f.name);
    EXPECT_EQ(working.FontStyle, f.style);
    // The size is stored as the dialog returned it. For 72 the seal holds 72 while the box and the
    // up-down show 50; for 1 they show 2.
    EXPECT_EQ(working.FontSize, f.size);
    EXPECT_EQ(working.FontColor, f.color);
    EXPECT_EQ(state->Edit9Text(), QString::fromUtf16(GetParam().edit9));
    EXPECT_EQ(state->UpDown2().position, GetParam().upDown);
    EXPECT_EQ(repaints, before + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, FontDialogTest,
    ::testing::Values(
        FontCase{"SeventyTwoPoints", {QStringLiteral("IPAMincho"), 1, 72, clBlue}, u"50", 50},
        FontCase{"InRange", {QStringLiteral("ＭＳ 明朝"), 15, 20, 0x00102030}, u"20", 20},
        FontCase{"TooSmall", {QStringLiteral("IPAGothic"), 2, 1, clBlack}, u"2", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesignerTest, CancelledFontDialogKeepsTheFont) {
    current.FontName = QStringLiteral("ＭＳ Ｐゴシック");
    current.FontStyle = 6;
    current.FontSize = 72;
    current.FontColor = 0x00ABCDEF;
    state->FormShow();
    FakePickers pickers;
    // No answer has been queued, so the dialog is cancelled, and the whole seal must come out as
    // it was, with its size of 72.
    const SealSettings before = working;
    state->Button9Click(pickers);
    EXPECT_EQ(working, before);
    EXPECT_EQ(state->Edit9Text(), QStringLiteral("50"));
    // The size up-down then counts from its position, not from 72.
    state->UpDown2Click(UpDownButton::Down);
    EXPECT_EQ(working.FontSize, 49);
}

// This option is not part of the seal. It goes straight into the program options without waiting
// for OK, and the preview has no use for it.
TEST_F(DesignerTest, PasswordOptionChangesTheProgramOptionsAtOnceWithoutRepaint) {
    options.StartupPasswordCheck = 0;
    state->FormShow();
    const int before = repaints;
    const SealSettings seal = state->WorkingSeal();
    state->CheckBox2Click(true);
    EXPECT_EQ(options.StartupPasswordCheck, 1);
    state->CheckBox2Click(false);
    EXPECT_EQ(options.StartupPasswordCheck, 0);
    EXPECT_EQ(repaints, before);
    EXPECT_EQ(state->WorkingSeal(), seal);
}

// ------------------------------------------------------------ OK and ｷｬﾝｾﾙ

TEST_F(DesignerTest, OkStoresAllThirtySixBoxesTheGridSizeAndTheWorkingSeal) {
    FillDistinctTexts();
    current.LineKind = 2;
    current.AutoPitch = QStringLiteral("y");
    current.PenWidth = 5;
    current.PenColor = 0x008000;
    current.GridSize = QStringLiteral("6");
    state->FormShow();

    state->ComboBox1Change(QStringLiteral("4"));
    state->EditChange(11, QStringLiteral("株"));
    state->EditChange(66, QStringLiteral("外"));   // outside the grid
    state->EditChange(45, QStringLiteral("二字")); // outside, two characters
    state->EditChange(23, QString());              // emptied
    state->Button17Click();
    state->Button17Click(); // cell 23 moves right by 2
    state->CheckBox2Click(true);

    state->Button6Click(host);
    EXPECT_EQ(current.GridSize, QStringLiteral("4"));
    EXPECT_EQ(current.cell(1, 1), QStringLiteral("株"));
    EXPECT_EQ(current.cell(2, 3), QString());

    // What the file now holds, read back the way the main window reads it.
    SealSettings loaded;
    ProgramOptions loadedOptions;
    FakeHost other;
    // Loaded into new objects with a host of their own, so that the values checked below can only
    // have come from the file.
    LoadSettings(StampPath(), loaded, loadedOptions, other);
    EXPECT_EQ(loaded.GridSize, QStringLiteral("4"));
    for (int cell : AllCells())
        EXPECT_EQ(loaded.cell(cell / 10, cell % 10), state->CellBoxText(cell)) << cell;
    EXPECT_EQ(loaded.cell(6, 6), QStringLiteral("外"));
    EXPECT_EQ(loaded.cell(4, 5), QStringLiteral("二字"));
    // A box outside grid 4 that nobody touched is saved too. All 36 texts go into the file, so
    // choosing a larger grid later brings them back.
    EXPECT_EQ(loaded.cell(5, 6), QStringLiteral("字56"));
    // Opening had turned the 2 into 1 and the small y into N in the working copy, and it is these
    // forms that reach the file. The pen width of 5 is written unchanged.
    EXPECT_EQ(loaded.LineKind, 1);
    EXPECT_EQ(loaded.AutoPitch, QStringLiteral("N"));
    EXPECT_EQ(loaded.PenWidth, 5);
    EXPECT_EQ(loaded.PenColor, 0x008000u);
    EXPECT_EQ(loaded.offset(2, 3), (CellOffsetXY{2, 0}));
    EXPECT_EQ(loadedOptions.StartupPasswordCheck, 1);
    // The window position is asked of the host that was passed to OK.
    EXPECT_EQ(loadedOptions.WindowLeft, host.left);
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(DesignerTest, RefusedWriteThrowsAfterTakingTheBoxesIntoCurrentSeal) {
    const QString missing = dir.path() + QStringLiteral("/no/such/folder/");
    SealSettings cur = DefaultSeal();
    SealSettings work;
    ProgramOptions opts = DefaultOptions();
    // A designer of its own, because the one in the fixture is bound to a folder that exists.
    DesignerState d(cur, work, opts, missing);
    d.FormShow();
    d.ComboBox1Change(QStringLiteral("2"));
    d.EditChange(12, QStringLiteral("印"));
    EXPECT_THROW(d.Button6Click(host), SettingsError);
    // The boxes and the grid size go into the current seal before the file is written. After the
    // exception the program therefore works with the new seal, although no file holds it.
    EXPECT_EQ(cur.GridSize, QStringLiteral("2"));
    EXPECT_EQ(cur.cell(1, 2), QStringLiteral("印"));
    EXPECT_FALSE(QFileInfo::exists(missing + QStringLiteral("STAMP.INI")));
}

// OK with nothing changed after a load that could not read two colours
// (ﾍﾟﾝｶﾗｰ=dark, an empty FontColor=): the seal is whole, and the file stays
// byte for byte as it was, the two colours as the file holds them.
TEST_F(DesignerTest, OkAfterALoadWithUnreadColoursLeavesTheFileAsItWas) {
    FakeHost writer;
    SealSettings saved = DefaultSeal();
    saved.GridSize = QStringLiteral("2");
    saved.PenWidth = 3;
    saved.FontName = QStringLiteral("ＭＳ 明朝");
    saved.FontSize = 20;
    saved.cell(1, 1) = QStringLiteral("山");
    saved.cell(1, 2) = QStringLiteral("田");
    SaveSettings(StampPath(), saved, saved, DefaultOptions(), writer);
    IniFile(StampPath())
        .WriteString(QStringLiteral("Par"), QStringLiteral("ﾍﾟﾝｶﾗｰ"), QStringLiteral("dark"));
    IniFile(StampPath()).WriteString(QStringLiteral("書式"), QStringLiteral("FontColor"), {});
    const QByteArray before = ReadBytes(StampPath());

    // The exception arrives after everything readable has been stored, as the checks below show.
    // It tells the caller that some values fell back to defaults, not that the load was given up.
    EXPECT_THROW(LoadSettings(StampPath(), current, options, host), DefaultsTaken);
    EXPECT_EQ(current.cell(1, 1), QStringLiteral("山"));
    EXPECT_EQ(current.cell(1, 2), QStringLiteral("田"));
    EXPECT_EQ(current.PenWidth, 3);
    EXPECT_EQ(current.FontName, QStringLiteral("ＭＳ 明朝"));
    EXPECT_EQ(current.FontSize, 20);

    state->FormShow();
    state->Button6Click(host);
    EXPECT_EQ(ReadBytes(StampPath()), before);
}

TEST_F(DesignerTest, CancelRestoresTheFileByteForByteAndReloadsIt) {
    // A file as another program would have written it: comments, odd
    // spacing, an unknown key, CR LF lines, Shift_JIS text.
    FakeHost writer;
    SealSettings saved = DefaultSeal();
    saved.GridSize = QStringLiteral("3");
    saved.cell(1, 1) = QStringLiteral("角");
    ProgramOptions savedOptions = DefaultOptions();
    SaveSettings(StampPath(), saved, saved, savedOptions, writer);
    // Lines that no settings writer here would produce are put around the saved text. Only a copy
    // of the bytes can bring them back; writing the loaded values out again could not.
    QByteArray original = ReadBytes(StampPath());
    original.prepend("; kept as it is\r\n");
    original.append("[Other]\r\nunknown =  value \r\n");
    WriteBytes(StampPath(), original);
    // Makes the backup that cancel relies on. It must be taken before the file is changed below.
    ASSERT_TRUE(CopySettingsFile(StampPath(), TempPath(), FileUse::Settings, writer));
    LoadSettings(StampPath(), current, options, host);

    state->FormShow();
    state->CheckBox2Click(true);
    state->EditChange(11, QStringLiteral("変"));
    state->ComboBox1Change(QStringLiteral("5"));
    // Something has changed the file meanwhile.
    WriteBytes(StampPath(), QByteArray("[書式]\r\n行列=1\r\n"));

    state->Button7Click(host);
    EXPECT_EQ(ReadBytes(StampPath()), original);
    // Restoring copies the backup and does not move it, so TEMP.INI is still there afterwards.
    EXPECT_EQ(ReadBytes(TempPath()), original);
    EXPECT_EQ(current.GridSize, QStringLiteral("3"));
    EXPECT_EQ(current.cell(1, 1), QStringLiteral("角"));
    EXPECT_EQ(options.StartupPasswordCheck, 0) << "the option change is taken back";
    EXPECT_TRUE(host.messages.isEmpty());
    // The working copy keeps the abandoned edits until the next opening.
    EXPECT_EQ(working.GridSize, QStringLiteral("5"));
}

TEST_F(DesignerTest, CancelWithoutBackupReportsTheCopyAndStillReloads) {
    FakeHost writer;
    SealSettings saved = DefaultSeal();
    saved.GridSize = QStringLiteral("2");
    SaveSettings(StampPath(), saved, saved, DefaultOptions(), writer);
    const QByteArray before = ReadBytes(StampPath());
    // Without a difference from the file the reload could not be seen. Afterwards the grid must be
    // the file's 2 and not this 5.
    current.GridSize = QStringLiteral("5"); // differs from the file

    state->FormShow();
    state->Button7Click(host);
    // Exactly one message: the copy failed because there is no TEMP.INI. Cancel still goes on to
    // load STAMP.INI, which is untouched.
    EXPECT_EQ(host.messages, QStringList{QStringLiteral("API FileCopy Error")});
    EXPECT_EQ(ReadBytes(StampPath()), before);
    EXPECT_EQ(current.GridSize, QStringLiteral("2"));
}

TEST_F(DesignerTest, CancelAfterAFailedBackupKeepsTheFileAndSaysSoUntilABackupIsMade) {
    FakeHost writer;
    SealSettings older = DefaultSeal();
    // An older backup, left from an earlier opening. Restoring it by mistake would give grid 1,
    // while the saved file has 4 and the edit in the dialog 6, so the grid tells which source was
    // used.
    older.GridSize = QStringLiteral("1");
    SaveSettings(TempPath(), older, older, DefaultOptions(), writer);
    const QByteArray olderBytes = ReadBytes(TempPath());
    SealSettings saved = DefaultSeal();
    saved.GridSize = QStringLiteral("4");
    SaveSettings(StampPath(), saved, saved, DefaultOptions(), writer);
    // Adds a value that the older backup lacks. It makes the file longer, and it would be lost if
    // that backup were copied over it.
    IniFile(StampPath())
        .WriteString(QStringLiteral("Par"), QStringLiteral("$PS"), QStringLiteral("secret"));
    const QByteArray savedBytes = ReadBytes(StampPath());
    ASSERT_GT(savedBytes.size(), olderBytes.size());
    const QByteArray changedBytes("[Postion]\r\nKFX=7\r\n");

    // The whole file does not fit, so its backup fails; every read works.
    const bool childOk = InChildOnAFullDisk(rlim_t(savedBytes.size() / 2), [&] {
        FakeHost child;
        // The designer has to remember that this backup failed, since cancel must not restore the
        // stale TEMP.INI later.
        bool ok = Expect(!state->TakeBackup(child), "the backup was made");
        state->FormShow();
        state->ComboBox1Change(QStringLiteral("6"));
        state->Button7Click(child);
        // Two messages in this order: the copy error from the failed backup, then the notice from
        // cancel that there is nothing to restore. The operator &= does not skip its right side,
        // so the later checks run even after one has failed.
        ok &= Expect(child.messages == QStringList{QStringLiteral("API FileCopy Error"),
                                                   QString::fromUtf16(NoBackupMessage)},
                     "wrong messages after the failed backup");
        ok &= Expect(ReadBytes(StampPath()) == savedBytes, "STAMP.INI changed");
        // The failed copy must leave the earlier backup whole and not cut it off at the size
        // limit.
        ok &= Expect(ReadBytes(TempPath()) == olderBytes, "TEMP.INI changed");
        ok &= Expect(current.GridSize == QStringLiteral("4"), "not reloaded from STAMP.INI");
        ok &= Expect(options.StoredPassword == QStringLiteral("secret"), "password lost");

        // The next opening's backup succeeds: its ｷｬﾝｾﾙ restores again.
        ok &= Expect(MakeRoomOnTheDisk(), "setrlimit");
        // Forgets the two expected messages, so that any message found below comes from the second
        // round.
        child.messages.clear();
        ok &= Expect(state->TakeBackup(child), "the second backup failed");
        state->FormShow();
        // Makes the file differ from its new backup, so that an actual restore can be told from
        // doing nothing. It has to follow TakeBackup, which would otherwise save these bytes.
        WriteBytes(StampPath(), changedBytes);
        state->Button7Click(child);
        ok &= Expect(child.messages.isEmpty(), "a message after a good backup");
        ok &= Expect(ReadBytes(StampPath()) == savedBytes, "the good backup was not restored");
        return ok;
    });
    EXPECT_TRUE(childOk);
    // The parent sees the files as the child left them, while its own `current` and `options` were
    // not changed by the child.
    EXPECT_EQ(ReadBytes(StampPath()), savedBytes);
}

TEST_F(DesignerTest, CancelWithAnUnreadableBackupRestoresItThenReportsTheError) {
    FakeHost writer;
    SealSettings saved = DefaultSeal();
    SaveSettings(StampPath(), saved, saved, DefaultOptions(), writer);
    IniFile(StampPath())
        .WriteString(QStringLiteral("Par"), QStringLiteral("ﾍﾟﾝｶﾗｰ"), QStringLiteral("dark"));
    ASSERT_TRUE(CopySettingsFile(StampPath(), TempPath(), FileUse::Settings, writer));
    const QByteArray backup = ReadBytes(TempPath());
    WriteBytes(StampPath(), QByteArray("[Par]\r\n"));

    state->FormShow();
    // The backup is copied back first and loaded afterwards. The load then fails on the colour
    // "dark", and the exception reaches the caller with the file already restored. EXPECT_THROW
    // also accepts a class derived from the one named.
    EXPECT_THROW(state->Button7Click(host), SettingsError);
    EXPECT_EQ(ReadBytes(StampPath()), backup);
}

TEST_F(DesignerTest, ReopeningAfterCancelShowsTheSavedSeal) {
    FakeHost writer;
    SealSettings saved = DefaultSeal();
    saved.cell(2, 2) = QStringLiteral("保");
    saved.offset(3, 3) = {4, 5};
    SaveSettings(StampPath(), saved, saved, DefaultOptions(), writer);
    ASSERT_TRUE(CopySettingsFile(StampPath(), TempPath(), FileUse::Settings, writer));
    LoadSettings(StampPath(), current, options, host);

    state->FormShow();
    state->EditChange(22, QStringLiteral("捨"));
    state->EditClick(33);
    state->Button16Click();
    state->Button7Click(host);

    // Cancel has loaded the file into `current`, and this opening copies from there. That removes
    // the typed text from box 22, and the move down by one that had made the offset {4, 6}.
    state->FormShow();
    EXPECT_EQ(state->CellBoxText(22), QStringLiteral("保"));
    EXPECT_EQ(working.offset(3, 3), (CellOffsetXY{4, 5}));
}

// ------------------------------------------------------------ repaints

struct RepaintCase {
    const char* name;
    std::function<void(DesignerState&)> action;
    int repaints;
};
class RepaintTest : public DesignerTest, public ::testing::WithParamInterface<RepaintCase> {};

TEST_P(RepaintTest, EveryChangeToWhatThePreviewDrawsRepaintsIt) {
    // Starting values chosen so that every action in the list can be a real change: a double
    // outline enables the width up-down, manual pitch can be switched to automatic, and the odd
    // pen colour has no item of its own.
    current.LineKind = 1;
    current.AutoPitch = QStringLiteral("N");
    current.PenColor = 0x00123456;
    state->FormShow();
    // Arrows need a selected cell and the axis buttons a visible row. Without these two steps
    // their cases would do nothing and count 0 repaints.
    state->EditClick(11);
    state->Button5Click();
    const int before = repaints;
    GetParam().action(*state);
    EXPECT_EQ(repaints - before, GetParam().repaints);
}

// A count of 0 marks actions that leave the picture as it is: showing the offset buttons, the
// password option, typing into the hub, and a click on the item already selected, here the double
// outline set before opening.
INSTANTIATE_TEST_SUITE_P(
    Handlers, RepaintTest,
    ::testing::Values(
        RepaintCase{"Typing", [](DesignerState& d) { d.EditChange(12, QStringLiteral("a")); }, 1},
        RepaintCase{"Click", [](DesignerState& d) { d.EditClick(12); }, 1},
        RepaintCase{"GridSize", [](DesignerState& d) { d.ComboBox1Change(QStringLiteral("3")); },
                    1},
        RepaintCase{"Arrow", [](DesignerState& d) { d.Button14Click(); }, 1},
        RepaintCase{"Reset", [](DesignerState& d) { d.Button10Click(); }, 1},
        RepaintCase{"AxisX", [](DesignerState& d) { d.Button8Click(); }, 1},
        RepaintCase{"Initialise", [](DesignerState& d) { d.Button13Click(); }, 1},
        RepaintCase{"LineKind", [](DesignerState& d) { d.RadioGroup2Click(0); }, 1},
        RepaintCase{"PenWidth", [](DesignerState& d) { d.RadioGroup1Click(2); }, 1},
        RepaintCase{"PenColour", [](DesignerState& d) { d.RadioGroup3Click(0); }, 1},
        RepaintCase{"Gap", [](DesignerState& d) { d.UpDown1Click(UpDownButton::Up); }, 1},
        RepaintCase{"Chamfer", [](DesignerState& d) { d.UpDown5Click(UpDownButton::Up); }, 1},
        RepaintCase{"AutoPitch", [](DesignerState& d) { d.CheckBox3Click(true); }, 1},
        RepaintCase{"OffsetSwitch", [](DesignerState& d) { d.Button5Click(); }, 0},
        RepaintCase{"PasswordOption", [](DesignerState& d) { d.CheckBox2Click(true); }, 0},
        RepaintCase{"SameRadioItem", [](DesignerState& d) { d.RadioGroup2Click(1); }, 0},
        RepaintCase{"HubTyping", [](DesignerState& d) { d.TypeIntoEdit31(QStringLiteral("z")); },
                    0},
        RepaintCase{"WholeText",
                    [](DesignerState& d) { d.WholeTextChange(QStringLiteral("株式会社")); }, 1},
        RepaintCase{"CommonSize", [](DesignerState& d) { d.ChooseSealSizeMm(24); }, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ typing a word

// A word committed into a box: the box has taken its first character, and
// FlowOn puts the others into the boxes after it.
struct FlowCase {
    const char* name;
    const char16_t* grid;
    int cell;
    const char16_t* first; // what the box took
    const char16_t* rest;
    // Lists all boxes that the word may change. The test holds every cell not named here to its
    // old text.
    std::vector<std::pair<int, const char16_t*>> boxes; // texts afterwards
    int selected;
    int next; // where typing goes on
};
class FlowTest : public DesignerTest, public ::testing::WithParamInterface<FlowCase> {};

// Inside the grid the word follows the grid's own columns: with grid 2, typing in 12 goes on in 21
// and 22 and skips 13 to 16. Outside the grid, or with none, it follows the Enter order, so 16
// leads to 21. Characters left over when the last box is reached all go into that box.
TEST_P(FlowTest, FillsTheFollowingBoxesInReadingOrder) {
    FillDistinctTexts();
    const FlowCase& p = GetParam();
    current.GridSize = QString::fromUtf16(p.grid);
    state->FormShow();
    state->EditChange(p.cell, QString::fromUtf16(p.first));
    // The result is the box where typing goes on. That is the one after the last filled, such as
    // 15 after 14, or the last box itself when there is none beyond it: 22 in grid 2 and 66 in
    // grid 6.
    EXPECT_EQ(state->FlowOn(p.cell, QString::fromUtf16(p.rest)), p.next);

    std::set<int> written;
    for (const auto& [cell, text] : p.boxes) {
        EXPECT_EQ(state->CellBoxText(cell), QString::fromUtf16(text)) << cell;
        // The mark must agree with the number of characters, not of UTF-16 units. A box with 本商事
        // is marked; one with a single character made of a surrogate pair is not.
        EXPECT_EQ(state->CellHoldsSeveral(cell),
                  SealTextCharacters(QString::fromUtf16(text)).size() > 1)
            << cell;
        written.insert(cell);
    }
    // Every other box is as it was.
    for (int cell : AllCells())
        if (!written.count(cell)) {
            EXPECT_EQ(state->CellBoxText(cell), QStringLiteral("字%1").arg(cell)) << cell;
        }
    EXPECT_EQ(state->SelectedCell(), QString::number(p.selected));
    EXPECT_EQ(CellsOfColour(BoxColour::Yellow), std::set<int>{p.selected});
    // The selection moves along with the word, so the hub shows the text of the last box filled.
    EXPECT_EQ(state->Edit31Text(), state->CellBoxText(p.selected));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Words, FlowTest,
    ::testing::Values(
        FlowCase{"DownTheFirstColumn", u"6", 11, u"株", u"式会社",
                 {{11, u"株"}, {12, u"式"}, {13, u"会"}, {14, u"社"}}, 14, 15},
        FlowCase{"OnIntoTheNextColumnOfTheGrid", u"2", 12, u"会", u"社印",
                 {{12, u"会"}, {21, u"社"}, {22, u"印"}}, 22, 22},
        FlowCase{"TheGridsLastBoxKeepsTheRest", u"2", 21, u"見", u"本商事",
                 {{21, u"見"}, {22, u"本商事"}}, 22, 22},
        FlowCase{"OutsideTheGridAlongTheEnterOrder", u"2", 16, u"a", u"bc",
                 {{16, u"a"}, {21, u"b"}, {22, u"c"}}, 22, 23},
        FlowCase{"NoGridAlongTheEnterOrder", u"7", 26, u"之", u"印",
                 {{26, u"之"}, {31, u"印"}}, 31, 32},
        FlowCase{"TheLastBoxAddsTheWordToItsText", u"6", 66, u"外", u"印",
                 {{66, u"外印"}}, 66, 66},
        // A character outside the basic plane and one with a variation
        // selector each fill one box.
        FlowCase{"WholeCharacters", u"6", 11, u"\U00020BB7", u"\u845B\U000E0100\U00020BB7",
                 {{11, u"\U00020BB7"}, {12, u"\u845B\U000E0100"}, {13, u"\U00020BB7"}}, 13, 14}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(DesignerTest, OneCharacterOrABoxOfSeveralIsMarked) {
    state->FormShow();
    EXPECT_FALSE(state->CellHoldsSeveral(11)); // the default ideographic space
    state->EditChange(11, QStringLiteral("会社"));
    EXPECT_TRUE(state->CellHoldsSeveral(11));
    // A base character with a variation selector is three UTF-16 units but one character on the
    // seal, so the box is not marked.
    state->EditChange(11, QStringLiteral("\u845B\U000E0100"));
    EXPECT_FALSE(state->CellHoldsSeveral(11));
    state->EditChange(11, QString());
    EXPECT_FALSE(state->CellHoldsSeveral(11));
}

// ------------------------------------------------------------ the whole text

TEST_F(DesignerTest, WholeTextReadsTheGridInReadingOrder) {
    FillDistinctTexts();
    current.GridSize = QStringLiteral("2");
    current.cell(1, 1) = QStringLiteral("株");
    current.cell(1, 2) = QString(); // blank inside the text
    current.cell(2, 1) = QStringLiteral("会社");
    current.cell(2, 2) = QStringLiteral("\u3000"); // trailing blank
    state->FormShow();
    // The boxes are read in the order 11, 12, 21, 22. The empty box 12 becomes an ideographic
    // space, which keeps 会社 from sliding up to the first character, and the blank in 22 is dropped
    // because nothing follows it.
    EXPECT_EQ(state->WholeText(), QStringLiteral("株\u3000会社"));

    // Editing a box, or choosing another grid, updates the field.
    state->EditChange(12, QStringLiteral("式"));
    EXPECT_EQ(state->WholeText(), QStringLiteral("株式会社"));
    state->ComboBox1Change(QStringLiteral("1"));
    EXPECT_EQ(state->WholeText(), QStringLiteral("株"));
    // A grid size that is none reads all 36 boxes.
    state->ComboBox1Change(QStringLiteral("7"));
    EXPECT_TRUE(state->WholeText().startsWith(QStringLiteral("株式字13")));
    EXPECT_TRUE(state->WholeText().endsWith(QStringLiteral("字66")));
}

struct WholeTextCase {
    const char* name;
    const char16_t* chosenGrid; // chosen in 行・列 before typing, or nullptr
    const char16_t* text;
    const char16_t* grid;
    const char16_t* cells; // the grid's boxes in reading order, one character each
};
class WholeTextTest : public DesignerTest, public ::testing::WithParamInterface<WholeTextCase> {};

TEST_P(WholeTextTest, FillsTheSmallestGridOrTheChosenOne) {
    FillDistinctTexts();
    // A grid that the seal merely opened with does not count as chosen: one character typed into
    // this 6 by 6 seal gives grid 1.
    current.GridSize = QStringLiteral("6");
    state->FormShow();
    const WholeTextCase& p = GetParam();
    // Only a choice made in the grid-size box is respected. It is kept while the text fits, so
    // four characters stay in a chosen 3, and it grows when they do not: five characters take a
    // chosen 2 to 3.
    if (p.chosenGrid)
        state->ComboBox1Change(QString::fromUtf16(p.chosenGrid));
    state->WholeTextChange(QString::fromUtf16(p.text));

    // Without a choice the smallest square that holds the text is taken. Ten characters do not fit
    // into 3 x 3 = 9, so they get grid 4, and the six places left over hold ideographic spaces.
    EXPECT_EQ(working.GridSize, QString::fromUtf16(p.grid));
    EXPECT_EQ(state->ComboBox1Text(), QString::fromUtf16(p.grid));
    const int k = GridCount(working.GridSize);
    EXPECT_EQ(CellsOfColour(BoxColour::Aqua), Block(k));
    const QStringList expected = SealTextCharacters(QString::fromUtf16(p.cells));
    // Guards the indexing below: a case with too few characters listed would otherwise read beyond
    // the end of the list.
    ASSERT_EQ(expected.size(), k * k);
    int i = 0;
    for (int c = 1; c <= k; ++c)
        for (int r = 1; r <= k; ++r)
            EXPECT_EQ(state->CellBoxText(CellNumber(c, r)), expected[i++]) << CellNumber(c, r);
    // Boxes outside the grid keep their texts.
    for (int cell : AllCells())
        if (cell / 10 > k || cell % 10 > k) {
            EXPECT_EQ(state->CellBoxText(cell), QStringLiteral("字%1").arg(cell)) << cell;
        }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Texts, WholeTextTest,
    ::testing::Values(
        WholeTextCase{"TenCharactersInFourByFour", nullptr, u"株式会社見本商事之印", u"4",
                      u"株式会社見本商事之印\u3000\u3000\u3000\u3000\u3000\u3000"},
        WholeTextCase{"OneCharacter", nullptr, u"印", u"1", u"印"},
        WholeTextCase{"NineFillThree", nullptr, u"一二三四五六七八九", u"3", u"一二三四五六七八九"},
        WholeTextCase{"TheChosenGridIsKept", u"3", u"株式会社", u"3",
                      u"株式会社\u3000\u3000\u3000\u3000\u3000"},
        WholeTextCase{"TheChosenGridGrowsToHoldTheText", u"2", u"見本商事印", u"3",
                      u"見本商事印\u3000\u3000\u3000\u3000"},
        WholeTextCase{"AChosenGridThatIsNoneIsReplaced", u"7", u"株式", u"2",
                      u"株式\u3000\u3000"},
        WholeTextCase{"BlanksInsideStayInTheirBoxes", nullptr, u"株\u3000会社", u"2",
                      u"株\u3000会社"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(DesignerTest, WholeTextTakesAtMostThirtySixCharacters) {
    state->FormShow();
    // Forty different characters in a row, so that the check on the last box can tell the 36th
    // from its neighbours.
    QString forty;
    for (int i = 0; i < 40; ++i)
        forty += QChar(u'\u4E00' + i);
    state->WholeTextChange(forty);
    EXPECT_EQ(state->WholeText(), forty.left(36));
    EXPECT_EQ(working.GridSize, QStringLiteral("6"));
    // The character with index 35 is the last one that fits in 6 x 6 boxes. The four after it are
    // dropped.
    EXPECT_EQ(state->CellBoxText(66), QString(QChar(u'\u4E00' + 35)));
}

// Ten characters lead to grid 4, and deleting them leaves that grid standing instead of shrinking
// it to 1. The boxes then hold ideographic spaces and not empty texts, and since blanks at the end
// are dropped, the whole text reads as empty.
TEST_F(DesignerTest, EmptiedWholeTextBlanksTheGridAndKeepsIt) {
    state->FormShow();
    state->WholeTextChange(QStringLiteral("株式会社見本商事之印"));
    state->WholeTextChange(QString());
    EXPECT_EQ(working.GridSize, QStringLiteral("4"));
    for (int cell : Block(4))
        EXPECT_EQ(state->CellBoxText(cell), QStringLiteral("\u3000")) << cell;
    EXPECT_EQ(state->WholeText(), QString());
}

TEST_F(DesignerTest, WholeTextWritesTheSameFileAsTypingEachBox) {
    const QString text = QStringLiteral("株式会社見本商事之印");
    state->FormShow();
    state->WholeTextChange(text);
    EXPECT_EQ(state->WholeText(), text);
    state->Button6Click(host);
    // Kept in memory because the second designer writes to the same STAMP.INI.
    const QByteArray byField = ReadBytes(StampPath());

    // The same seal made box by box in a fresh designer.
    current = DefaultSeal();
    SealSettings otherWorking;
    DesignerState byBoxes(current, otherWorking, options, folder);
    byBoxes.FormShow();
    byBoxes.ComboBox1Change(QStringLiteral("4"));
    const QStringList characters = SealTextCharacters(text);
    for (int i = 0; i < 16; ++i) {
        // Turns a running index into a cell of grid 4, down the columns: i = 9, the tenth and last
        // character, is column 3, row 2, so cell 32. From i = 10 on the boxes get an ideographic
        // space, as the whole-text field would give them.
        const int cell = CellNumber(i / 4 + 1, i % 4 + 1);
        byBoxes.EditChange(cell, i < characters.size() ? characters[i] : QStringLiteral("\u3000"));
    }
    byBoxes.Button6Click(host);
    EXPECT_EQ(ReadBytes(StampPath()), byField);
}

// ------------------------------------------------------------ sizes in mm

struct SizeCase {
    int frameLeft;
    int penWidth;
    int mm;
    int position; // of the size up-down, and FrameRight = FrameBottom
};
class CommonSizeTest : public DesignerTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(CommonSizeTest, SetsThePositionThatPrintsClosest) {
    const SizeCase& p = GetParam();
    current.FrameLeft = p.frameLeft;
    current.FrameTop = p.frameLeft;
    current.PenWidth = p.penWidth;
    state->FormShow();
    state->ChooseSealSizeMm(p.mm);
    EXPECT_EQ(state->UpDown3().position, p.position);
    EXPECT_EQ(working.FrameRight, p.position);
    EXPECT_EQ(working.FrameBottom, p.position);
    EXPECT_EQ(working.FrameLeft, p.frameLeft);
    EXPECT_EQ(state->Edit1Text(), QString::number(p.position));
    const double printed = PrintedSizeMm(p.frameLeft, p.position, p.penWidth);
    EXPECT_EQ(state->SealSizeMmText(), QStringLiteral("%1 mm").arg(printed, 0, 'f', 1));
    // Within half a pixel of the size asked for, unless the up-down's range stops it.
    if (p.position > state->UpDown3().min && p.position < state->UpDown3().max) {
        // A screen pixel counts as 25.4 / 96 mm, about 0.26 mm. The nearest whole pixel is thus at
        // most about 0.13 mm away from the size asked for.
        EXPECT_LE(std::abs(printed - p.mm), 25.4 / 96 / 2);
    }
    // The next click goes on from there, as from any position.
    state->UpDown3Click(UpDownButton::Up);
    // At the upper end, 143, the click has no effect, hence the minimum.
    EXPECT_EQ(working.FrameRight, std::min(p.position + 1, state->UpDown3().max));
}

INSTANTIATE_TEST_SUITE_P(Sizes, CommonSizeTest,
                         ::testing::Values(SizeCase{1, 1, 21, 79}, SizeCase{1, 1, 24, 91},
                                           SizeCase{1, 1, 27, 102}, SizeCase{1, 1, 30, 113},
                                           SizeCase{3, 2, 24, 92}, SizeCase{3, 3, 30, 113},
                                           SizeCase{1, 0, 24, 91}, // a width-0 pen draws 1 pixel
                                           SizeCase{60, 1, 30, 143}, SizeCase{-80, 1, 21, 20}));

TEST_F(DesignerTest, PrintedSizeFollowsTheSizeUpDown) {
    current.FrameLeft = 1;
    // The distance of 91 plus the pen of 1 makes 92 pixels, and 92 * 25.4 / 96 = 24.34, shown with
    // one decimal.
    current.FrameRight = 92;
    current.PenWidth = 1;
    state->FormShow();
    EXPECT_EQ(state->SealSizeMmText(), QStringLiteral("24.3 mm")); // 92 pixels
    state->UpDown3Click(UpDownButton::Down);
    EXPECT_EQ(state->SealSizeMmText(), QStringLiteral("24.1 mm")); // 91 pixels
    EXPECT_DOUBLE_EQ(PrintedSizeMm(1, 10, 1), 10 * 25.4 / 96);
    // The edges may be given in either order: the distance between 10 and 1 is 9, and the pen of 2
    // makes it 11 pixels.
    EXPECT_DOUBLE_EQ(PrintedSizeMm(10, 1, 2), 11 * 25.4 / 96);
    EXPECT_EQ(CommonSealSizesMm, (std::array<int, 4>{21, 24, 27, 30}));
}

// Uses no fixture, since the objects here are the program's globals. They keep their values from
// test to test, so the ones relied on are set first.
TEST(ProgramDesigner, WorksOnTheProgramWideSeals) {
    program::CurrentSeal = DefaultSeal();
    program::CurrentSeal.GridSize = QStringLiteral("2");
    program::CurrentSeal.cell(2, 1) = QStringLiteral("社");
    program::ProgramOptions = DefaultOptions();
    DesignerState& d = ProgramDesignerState();
    // Each call must return the same designer; otherwise the selection and the state of the
    // controls would be lost between calls.
    EXPECT_EQ(&d, &ProgramDesignerState());
    d.FormShow();
    EXPECT_EQ(program::WorkingSeal.GridSize, QStringLiteral("2"));
    EXPECT_EQ(d.CellBoxText(21), QStringLiteral("社"));
    d.ComboBox1Change(QStringLiteral("5"));
    EXPECT_EQ(program::WorkingSeal.GridSize, QStringLiteral("5"));
    // The edit reaches the program-wide working seal at once, while the current one waits for OK,
    // as with the seals of the fixture.
    EXPECT_EQ(program::CurrentSeal.GridSize, QStringLiteral("2"));
}

} // namespace
} // namespace sealora
