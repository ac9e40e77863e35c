/*
 * Turns the designer dialog's events into changes of the working seal, the 36 box texts and the
 * values the controls show, then asks for a repaint where the preview is affected. TakeBackup
 * comes before FormShow, which loads the working seal from the current one; edits then stay out of
 * the current seal until Button6Click, while Button7Click restores the file and reloads it. Box
 * texts live in their own array, and the whole-text field is a second view of them, so a change on
 * one side updates the other. The grid size decides which boxes count as active and in which order
 * text runs through them.
 */
#include "designer_state.h"

#include "program_folder.h"
#include "settings_file.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sealora {

namespace {

constexpr ColorValue kRed = clRed; // RGB(255, 0, 0)
constexpr ColorValue kBlack = clBlack;
constexpr ColorValue kBlue = clBlue; // RGB(0, 0, 255)

// The cell must have passed IsCellNumber: CellIndex gives -1 for anything else, and the cast would
// turn that into a huge index.
std::size_t Slot(int cell) {
    return static_cast<std::size_t>(CellIndex(cell));
}

// One step of a position button: values read from a settings file may sit at
// either end of the int range, so the step wraps like 32-bit two's-complement
// arithmetic instead of overflowing.
void StepWrapping(int& value, int step) {
    // Unsigned addition wraps by definition, where signed overflow would be undefined. A step of
    // -1 becomes 0xFFFFFFFF, so 5 goes to 4, and the largest int plus 1 goes to the smallest.
    value = static_cast<int>(static_cast<std::uint32_t>(value) + static_cast<std::uint32_t>(step));
}

// What a blank box holds: the ideographic space a new seal fills its cells
// with, or nothing.
const QString kBlank = QStringLiteral("\u3000");

// Only an empty text or exactly one ideographic space is blank; two of them, or an ASCII space,
// count as text.
bool IsBlank(const QString& text) {
    return text.isEmpty() || text == kBlank;
}

// Columns right to left, each top to bottom, of a k x k grid.
std::vector<int> ReadingOrder(int k) {
    // For k = 2 the order is 11, 12, 21, 22. For k = 0 the list is empty, which callers that need
    // a grid must handle themselves.
    std::vector<int> cells;
    for (int c = 1; c <= k; ++c)
        for (int r = 1; r <= k; ++r)
            cells.push_back(CellNumber(c, r));
    return cells;
}

// The smallest grid that holds `count` characters.
int SmallestGrid(qsizetype count) {
    // 5 characters need k = 3, because 2 x 2 holds only 4. A count of 0 gives 1, and the search
    // stops at GridMax even when the text is longer.
    int k = 1;
    while (k < GridMax && k * k < count)
        ++k;
    return k;
}

// One inch is 25.4 mm, so a pixel is about 0.2646 mm.
constexpr double kMmPerPixel = 25.4 / 96.0;

} // namespace

QStringList SealTextCharacters(const QString& text) {
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // The finder starts at position 0, so the first call already yields the end of the first
    // character. Each end becomes the next start, which keeps the pieces gapless; an empty text
    // gives an empty list.
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        out << text.sliced(start, end - start);
        start = end;
    }
    return out;
}

// From 3 to 100 with pen width 1 is 97 + 1 = 98 pixels, about 25.9 mm. The coordinates become
// double before the subtraction, because the difference of two extreme ints would not fit in an
// int.
double PrintedSizeMm(int from, int to, int penWidth) {
    // A pen of width 0 still draws one pixel.
    return (std::abs(double(to) - double(from)) + std::max(penWidth, 1)) * kMmPerPixel;
}

void UpDownState::SetPosition(int value) {
    position = std::clamp(value, min, max);
}

bool UpDownState::Step(UpDownButton button) {
    if (!enabled)
        return false;
    const int wanted = button == UpDownButton::Up ? position + 1 : position - 1;
    // At a bound the clamp brings the value back to the present position, which is how the next
    // test recognises a click without effect.
    const int next = std::clamp(wanted, min, max);
    if (next == position)
        return false;
    position = next;
    return true;
}

// The seals, the options and the folder are held by reference, so they must outlive this object.
// The up-down braces are minimum, maximum, position and enabled.
DesignerState::DesignerState(SealSettings& current, SealSettings& working, ProgramOptions& options,
                             const QString& folder)
    : current_(current), working_(working), options_(options), folder_(folder) {
    boxColour_.fill(BoxColour::White);
    upDown1_ = {0, 100, 0, true};
    upDown2_ = {2, 50, 2, true};
    upDown3_ = {20, PreviewPanelWidth - 10, 20, true};
    upDown4_ = {20, 155, 20, true};
    upDown5_ = {0, 20, 0, true};
}

void DesignerState::SetRepaintHandler(std::function<void()> repaint) {
    repaint_ = std::move(repaint);
}

void DesignerState::Repaint() {
    if (repaint_)
        repaint_();
}

QString DesignerState::StampPath() const {
    return SettingsFileIn(folder_, QStringLiteral("STAMP.INI"));
}
QString DesignerState::TempPath() const {
    return SettingsFileIn(folder_, QStringLiteral("TEMP.INI"));
}

const QString& DesignerState::CellBoxText(int cell) const {
    // The function returns a reference, so a number that is no cell needs an empty string that
    // outlives the call.
    static const QString none;
    return IsCellNumber(cell) ? boxText_[Slot(cell)] : none;
}

BoxColour DesignerState::CellBoxColour(int cell) const {
    return IsCellNumber(cell) ? boxColour_[Slot(cell)] : BoxColour::White;
}

// ---------------------------------------------------------------- opening

void DesignerState::FormShow() {
    // The dialog is created anew for every opening, so its controls start in
    // their design state; only the working seal, the selection and the axis
    // switch belong to the program.
    radioGroup1_ = PenWidthThin;
    edit31_.clear();

    // 1. Every field but the cell texts, which live in the boxes.
    const auto keptTexts = working_.CellText;
    // The assignment replaces the whole seal, so the cell texts are set aside before it and put
    // back after it.
    working_ = current_;
    working_.CellText = keptTexts;

    upDown3_ = {20, PreviewPanelWidth - 10, 20, true};
    // SetPosition limits only the control. Opening the dialog leaves the stored size alone: a
    // FrameRight of 200 puts the up-down at 143, and the seal keeps 200 until the size is changed.
    upDown3_.SetPosition(working_.FrameRight);
    edit1_ = QString::number(working_.FrameRight);

    comboBox1_ = working_.GridSize;

    switch (working_.PenWidth) {
    case 1:
        radioGroup1_ = PenWidthThin;
        break;
    case 2:
        radioGroup1_ = PenWidthMedium;
        break;
    case 3:
        radioGroup1_ = PenWidthThick;
        break;
    default:
        break; // 細 stays selected; the odd width is kept
    }

    if (working_.PenColor == kRed)
        radioGroup3_ = PenColourRed;
    else if (working_.PenColor == kBlack)
        radioGroup3_ = PenColourBlack;
    else if (working_.PenColor == kBlue)
        radioGroup3_ = PenColourBlue;
    else
        radioGroup3_ = PenColourOther;
    // Called directly rather than through RadioGroup3Click, which ignores an item that is already
    // selected. It also sets whether the colour button is enabled; for a colour outside the three
    // fixed ones the seal's value stays.
    ApplyPenColourItem(radioGroup3_);

    // Any non-zero kind is shown as 二重 and, through its handler, stored as 1.
    radioGroup2_ = working_.LineKind == 0 ? LineKindSingle : LineKindDouble;
    ApplyLineKind(radioGroup2_);

    // The double-line-width up-down starts where the shown width is, so that
    // its first click moves the width shown by one.
    upDown1_.min = 0;
    // The bounds are set one by one because assigning the whole struct would overwrite the enabled
    // flag that ApplyLineKind has just set. They must be in place before SetPosition, which clamps
    // to them.
    upDown1_.max = 100;
    upDown1_.SetPosition(working_.LineGap);
    edit7_ = QString::number(working_.LineGap);

    upDown4_.min = 20;
    upDown4_.max = 155;
    upDown4_.SetPosition(working_.Pitch);
    edit6_ = QString::number(working_.Pitch);

    checkBox3_ = working_.AutoPitch == QStringLiteral("Y");
    // Stores "N" for any loaded value other than "Y", and leaves the manual pitch up-down enabled
    // only in that case.
    ApplyAutoPitch(checkBox3_);

    upDown5_ = {0, 20, 0, true};
    upDown5_.SetPosition(working_.Chamfer);
    edit2_ = QString::number(working_.Chamfer);

    upDown2_ = {2, 50, 2, true};
    upDown2_.SetPosition(working_.FontSize);
    edit9_ = QString::number(upDown2_.position);

    checkBox2_ = options_.StartupPasswordCheck == 1;

    // 2.
    axisButtonsShown_ = false;

    // 3. Filling the boxes selects nothing here; whatever a fill could have
    // selected would be unseen anyway (steps 4 and 5).
    for (int i = 0; i < CellBoxCount; ++i) {
        const int cell = CellAtIndex(i);
        // The texts come from the current seal, not from the working one, whose CellText was
        // deliberately kept. Position i is the same in boxText_ as in CellAtIndex.
        boxText_[static_cast<std::size_t>(i)] = current_.cell(cell / 10, cell % 10);
    }

    gridChosen_ = false;
    // Needs both the new grid size and the filled boxes, so it cannot run earlier.
    UpdateWholeText();

    // 4.
    ResetCellColours();
    MarkActiveCells();

    // 5.
    arrowButtonsEnabled_ = false;

    // 6.
    Repaint();
}

// ---------------------------------------------------------------- OK, ｷｬﾝｾﾙ

void DesignerState::Button6Click(SettingsHost& host) {
    // Only the grid size and the texts are copied to the current seal here; the other edits reach
    // SaveSettings through the working seal. The copy comes first so that the call sees the new
    // texts.
    current_.GridSize = working_.GridSize;
    for (int i = 0; i < CellBoxCount; ++i) {
        const int cell = CellAtIndex(i);
        current_.cell(cell / 10, cell % 10) = boxText_[static_cast<std::size_t>(i)];
    }
    SaveSettings(StampPath(), working_, current_, options_, host);
}

bool DesignerState::TakeBackup(SettingsHost& host) {
    // The flag is set anew on each call, so a successful backup lifts the block left by an earlier
    // failed one.
    backupFailed_ = !CopySettingsFile(StampPath(), TempPath(), FileUse::Settings, host);
    return !backupFailed_;
}

void DesignerState::Button7Click(SettingsHost& host) {
    if (backupFailed_) {
        // TEMP.INI is missing or from an earlier opening; copying it back
        // would silently throw away every change made since. The designer
        // wrote nothing while it was open, so the file on disk is already
        // what ｷｬﾝｾﾙ wants to leave behind.
        host.showMessage(QString::fromUtf16(NoBackupMessage));
    } else {
        CopySettingsFile(TempPath(), StampPath(), FileUse::Settings, host);
    }
    // Must follow the restore, since it reads the file just put back. The working seal still holds
    // the abandoned edits until the next FormShow overwrites them, apart from its CellText.
    LoadSettings(StampPath(), current_, options_, host);
}

// ---------------------------------------------------------------- grid

void DesignerState::EditChange(int cell, const QString& text) {
    if (!IsCellNumber(cell))
        return;
    // The text is stored before SelectCell runs, because SelectCell copies the box into edit31_.
    boxText_[Slot(cell)] = text;
    UpdateWholeText();
    SelectCell(cell);
}

int DesignerState::FlowOn(int cell, const QString& rest) {
    if (!IsCellNumber(cell))
        return 0;
    // Reading order through the grid the user sees; a cell outside it has
    // no grid to follow, so the Enter order of all 36 boxes is used.
    const int k = GridCount(working_.GridSize);
    const bool inGrid = cell / 10 <= k && cell % 10 <= k;
    const std::vector<int> order = ReadingOrder(inGrid ? k : GridMax);
    // The search cannot miss: the cell is valid, and the order covers either the grid it lies in
    // or the full one. The iterator therefore points at the box after the cell, or at the end.
    auto next = std::find(order.begin(), order.end(), cell) + 1;

    const QStringList characters = SealTextCharacters(rest);
    // Starting with the cell itself matters when it is already the last box: the leftovers are
    // then appended to its own text. In a 2 x 2 grid, "ABC" flowing on from cell 12 puts A in 21
    // and B in 22, then adds C to make 22 hold "BC".
    int last = cell;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (next == order.end()) {
            // No box left: the last one keeps the rest, marked as holding several.
            boxText_[Slot(last)] += characters.sliced(i).join(QString());
            break;
        }
        last = *next++;
        boxText_[Slot(last)] = characters[i];
    }
    UpdateWholeText();
    SelectCell(last);
    // After "A" alone from cell 12 the selection is 21 and the result is 22. When no box follows,
    // typing goes on in the last one.
    return next == order.end() ? last : *next;
}

bool DesignerState::CellHoldsSeveral(int cell) const {
    return SealTextCharacters(CellBoxText(cell)).size() > 1;
}

void DesignerState::UpdateWholeText() {
    const int k = GridCount(working_.GridSize);
    QString text;
    // Without a usable grid size all boxes are read. With "A" in 11, nothing in 12, "B" in 21 and
    // nothing in 22, the result is A, an ideographic space, B: the inner gap keeps its place, the
    // trailing one is cut.
    for (int cell : ReadingOrder(k > 0 ? k : GridMax)) {
        const QString& box = boxText_[Slot(cell)];
        text += IsBlank(box) ? kBlank : box;
    }
    while (text.endsWith(kBlank))
        text.chop(kBlank.size());
    wholeText_ = text;
}

void DesignerState::SetGrid(int k) {
    const QString size = QString::number(k);
    // An unchanged size returns early, which also leaves the yellow mark of the selected box in
    // place. Unlike ComboBox1Change, this does not count as the user's choice of a grid.
    if (working_.GridSize == size)
        return;
    working_.GridSize = size;
    comboBox1_ = size;
    ResetCellColours();
    MarkActiveCells();
}

void DesignerState::WholeTextChange(const QString& text) {
    QStringList characters = SealTextCharacters(text);
    if (characters.size() > CellBoxCount)
        characters.resize(CellBoxCount);
    // Taken from the typed text and not rebuilt by UpdateWholeText, which would strip a trailing
    // ideographic space while the user is still typing.
    wholeText_ = characters.join(QString());

    // An emptied field keeps the grid: the text is gone, not the layout.
    const int shown = GridCount(working_.GridSize);
    if (!characters.isEmpty() || shown == 0) {
        const int needed = SmallestGrid(characters.size());
        // With 3 chosen by the user, 2 characters leave the grid at 3 and 10 characters raise it
        // to 4. Without a choice, the same 2 characters give a grid of 2.
        SetGrid(gridChosen_ && shown > 0 ? std::max(shown, needed) : needed);
    }
    qsizetype i = 0;
    for (int cell : ReadingOrder(GridCount(working_.GridSize))) {
        boxText_[Slot(cell)] = i < characters.size() ? characters[i] : kBlank;
        ++i;
    }
    Repaint();
}

void DesignerState::EditClick(int cell) {
    SelectCell(cell);
}

void DesignerState::SelectCell(int cell) {
    if (!IsCellNumber(cell))
        return;
    selectedCell_ = CellKey(cell);
    arrowButtonsEnabled_ = true;
    ResetCellColours();
    MarkActiveCells();
    edit31_ = boxText_[Slot(cell)];
    // Yellow goes on last, since MarkActiveCells would paint a box of the grid aqua again. A
    // selected box outside the grid turns yellow too.
    boxColour_[Slot(cell)] = BoxColour::Yellow;
    Repaint();
}

void DesignerState::ResetCellColours() {
    boxColour_.fill(BoxColour::White);
}

// Only adds aqua and clears nothing, so ResetCellColours must run first or boxes of a larger
// former grid would stay marked.
void DesignerState::MarkActiveCells() {
    const int k = GridCount(working_.GridSize);
    for (int c = 1; c <= k; ++c)
        for (int r = 1; r <= k; ++r)
            boxColour_[Slot(CellNumber(c, r))] = BoxColour::Aqua;
}

void DesignerState::ComboBox1Change(const QString& text) {
    comboBox1_ = text;
    working_.GridSize = text;
    // From now on WholeTextChange may enlarge this grid but not shrink it, until FormShow clears
    // the flag.
    gridChosen_ = true;
    UpdateWholeText();
    ResetCellColours();
    MarkActiveCells();
    Repaint();
}

// ---------------------------------------------------------------- positions

void DesignerState::MoveSelectedCell(int dx, int dy) {
    if (!arrowButtonsEnabled_)
        return;
    // The selected cell is kept as a text key; an empty key gives 0, and then no offset moves. Key
    // "23" addresses column 2, row 3.
    const int cell = CellFromKey(selectedCell_);
    if (cell != 0) {
        CellOffsetXY& offset = working_.offset(cell / 10, cell % 10);
        StepWrapping(offset.x, dx);
        StepWrapping(offset.y, dy);
    }
    Repaint();
}

// Offsets grow to the right and downwards, so up is -1 in y.
void DesignerState::Button14Click() {
    MoveSelectedCell(0, -1);
}
void DesignerState::Button16Click() {
    MoveSelectedCell(0, 1);
}
void DesignerState::Button15Click() {
    MoveSelectedCell(-1, 0);
}
void DesignerState::Button17Click() {
    MoveSelectedCell(1, 0);
}

// Clears the offsets of all cells, not just the selected one, and so works without a selection.
void DesignerState::Button10Click() {
    for (auto& column : working_.CellOffset)
        column.fill(CellOffsetXY{});
    Repaint();
}

void DesignerState::Button5Click() {
    axisButtonsShown_ = !axisButtonsShown_;
}

void DesignerState::Button8Click() {
    if (!axisButtonsShown_)
        return;
    // Moves only the left edge; FrameRight stays. With edges 3 and 100 and pen width 1, one click
    // takes the printed size shown from 25.9 mm to 25.7 mm.
    StepWrapping(working_.FrameLeft, 1);
    Repaint();
}

void DesignerState::Button2Click() {
    if (!axisButtonsShown_)
        return;
    StepWrapping(working_.FrameLeft, -1);
    Repaint();
}

void DesignerState::Button3Click() {
    if (!axisButtonsShown_)
        return;
    StepWrapping(working_.FrameTop, 1);
    Repaint();
}

void DesignerState::Button4Click() {
    if (!axisButtonsShown_)
        return;
    StepWrapping(working_.FrameTop, -1);
    Repaint();
}

void DesignerState::Button13Click() {
    if (!axisButtonsShown_)
        return;
    working_.FrameLeft = 3;
    working_.FrameTop = 3;
    Repaint();
}

// ---------------------------------------------------------------- outline

void DesignerState::ApplyLineKind(int index) {
    // The index is stored unchecked, so callers pass only the two defined items. The gap up-down
    // is usable for a double line only.
    working_.LineKind = index;
    upDown1_.enabled = index == LineKindDouble;
}

void DesignerState::ApplyPenColourItem(int index) {
    switch (index) {
    case PenColourRed:
        working_.PenColor = kRed;
        break;
    case PenColourBlack:
        working_.PenColor = kBlack;
        break;
    case PenColourBlue:
        working_.PenColor = kBlue;
        break;
    default:
        break; // その他 keeps the colour until the colour dialog sets one
    }
    button1Enabled_ = index == PenColourOther;
}

void DesignerState::ApplyAutoPitch(bool checked) {
    working_.AutoPitch = checked ? QStringLiteral("Y") : QStringLiteral("N");
    // A disabled up-down refuses its steps, so the manual pitch value survives while automatic
    // pitch is on.
    upDown4_.enabled = !checked;
}

void DesignerState::RadioGroup2Click(int index) {
    if (index < LineKindSingle || index > LineKindDouble || index == radioGroup2_)
        return;
    radioGroup2_ = index;
    ApplyLineKind(index);
    Repaint();
}

void DesignerState::RadioGroup1Click(int index) {
    if (index < PenWidthThin || index > PenWidthThick || index == radioGroup1_)
        return;
    radioGroup1_ = index;
    // The inverse of the switch in FormShow: items 0, 1 and 2 stand for widths 1, 2 and 3.
    working_.PenWidth = index + 1;
    Repaint();
}

void DesignerState::RadioGroup3Click(int index) {
    if (index < PenColourRed || index > PenColourOther || index == radioGroup3_)
        return;
    radioGroup3_ = index;
    ApplyPenColourItem(index);
    Repaint();
}

void DesignerState::Button1Click(DesignerPickers& pickers) {
    if (!button1Enabled_)
        return;
    working_.PenColor = pickers.ChooseColor(working_.PenColor);
    Repaint();
}

void DesignerState::Button9Click(DesignerPickers& pickers) {
    // The braces fill FontChoice in its declared order. Style and size are both int, so swapping
    // them would still compile.
    const FontChoice chosen = pickers.ChooseFont(
        {working_.FontName, working_.FontStyle, working_.FontSize, working_.FontColor});
    working_.FontName = chosen.name;
    working_.FontStyle = chosen.style;
    working_.FontSize = chosen.size;
    working_.FontColor = chosen.color;
    upDown2_.SetPosition(chosen.size);
    edit9_ = QString::number(upDown2_.position);
    Repaint();
}

void DesignerState::UpDown1Click(UpDownButton button) {
    if (!upDown1_.Step(button))
        return;
    working_.LineGap = upDown1_.position;
    edit7_ = QString::number(upDown1_.position);
    Repaint();
}

void DesignerState::UpDown2Click(UpDownButton button) {
    if (!upDown2_.Step(button))
        return;
    working_.FontSize = upDown2_.position;
    edit9_ = QString::number(upDown2_.position);
    Repaint();
}

void DesignerState::UpDown3Click(UpDownButton button) {
    if (!upDown3_.Step(button))
        return;
    SetSealSize(upDown3_.position);
}

void DesignerState::SetSealSize(int position) {
    upDown3_.SetPosition(position);
    if (upDown3_.position <= 20)
        upDown3_.position = 20;
    working_.FrameRight = upDown3_.position;
    // Right and bottom always get the same value here, so the outline is square as long as its
    // left and top edges are equal.
    working_.FrameBottom = upDown3_.position;
    edit1_ = QString::number(upDown3_.position);
    Repaint();
}

QString DesignerState::SealSizeMmText() const {
    const double mm = PrintedSizeMm(working_.FrameLeft, working_.FrameRight, working_.PenWidth);
    return QStringLiteral("%1 mm").arg(mm, 0, 'f', 1);
}

void DesignerState::ChooseSealSizeMm(int mm) {
    if (!upDown3_.enabled)
        return;
    // The outline spans the edge-to-edge distance plus the pen's width.
    const long pixels = std::lround(mm / kMmPerPixel);
    // Solves PrintedSizeMm for the right edge. For 24 mm, 90.7 pixels round to 91; with FrameLeft
    // 3 and pen width 1 the position is 3 + 91 - 1 = 93, which prints as 24.1 mm.
    const long position = long(working_.FrameLeft) + pixels - std::max(working_.PenWidth, 1);
    SetSealSize(int(std::clamp<long>(position, upDown3_.min, upDown3_.max)));
}

void DesignerState::UpDown4Click(UpDownButton button) {
    if (!upDown4_.Step(button))
        return;
    working_.Pitch = upDown4_.position;
    edit6_ = QString::number(upDown4_.position);
    Repaint();
}

void DesignerState::UpDown5Click(UpDownButton button) {
    if (!upDown5_.Step(button))
        return;
    working_.Chamfer = upDown5_.position;
    edit2_ = QString::number(upDown5_.position);
    Repaint();
}

void DesignerState::CheckBox3Click(bool checked) {
    if (checked == checkBox3_)
        return;
    checkBox3_ = checked;
    ApplyAutoPitch(checked);
    Repaint();
}

void DesignerState::CheckBox2Click(bool checked) {
    if (checked == checkBox2_)
        return;
    checkBox2_ = checked;
    // Changes a program option and not the seal, so the preview needs no repaint.
    options_.StartupPasswordCheck = checked ? 1 : 0;
}

DesignerState& ProgramDesignerState() {
    // Built on the first call and shared by all later ones, which is what lets the selected cell
    // survive from one opening to the next.
    static DesignerState state(program::CurrentSeal, program::WorkingSeal, program::ProgramOptions,
                               program::ProgramFolder);
    return state;
}

} // namespace sealora
