#pragma once

#include "cell_boxes.h"
#include "designer_pickers.h"
#include "seal_settings.h"
#include "settings_host.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace sealora {

// Background of a character box.
enum class BoxColour { White, Aqua, Yellow };

enum class UpDownButton { Up, Down };

// An up-down's integer position, which it keeps between its bounds.
struct UpDownState {
    int min = 0;
    int max = 100;
    int position = 0;
    bool enabled = true;

    // Moves `value` to the nearer bound when it lies outside them.
    void SetPosition(int value);
    // One arrow click. False (and no change) when disabled or already at the
    // bound in that direction: the control then reports no click.
    bool Step(UpDownButton button);
};

// Size of the preview panel Panel4; the seal-size up-down reaches its width
// less 10.
inline constexpr int PreviewPanelWidth = 153;
inline constexpr int PreviewPanelHeight = 154;

// What ｷｬﾝｾﾙ tells the user when the opening's backup could not be made.
inline constexpr char16_t NoBackupMessage[] =
    u"設定のバックアップ（TEMP.INI）を作れなかったため、設定ファイルは元に戻していません。\r"
    u"今の設定ファイル（STAMP.INI）をそのまま読み込み直しました。";

// The sizes a 角印 is usually ordered in, offered beside 角印大きさ.
inline constexpr std::array<int, 4> CommonSealSizesMm = {21, 24, 27, 30};

// The seal's text split into what a cell holds one of: a user-perceived
// character (a base with its combining marks or variation selector stays
// whole, a surrogate pair is one character).
QStringList SealTextCharacters(const QString& text);

// The printed size of an outline from edge to edge in millimetres: the
// stamp is drawn at 96 pixels to the inch, and the pen reaches half its
// width beyond the edge's coordinate on either side.
double PrintedSizeMm(int from, int to, int penWidth);

// Index of the items of the three radio groups.
inline constexpr int LineKindSingle = 0, LineKindDouble = 1;
inline constexpr int PenWidthThin = 0, PenWidthMedium = 1, PenWidthThick = 2;
inline constexpr int PenColourRed = 0, PenColourBlack = 1, PenColourBlue = 2, PenColourOther = 3;

// Everything the seal designer knows and every rule it follows, without a
// single widget: the dialog TForm12 only mirrors this state in its controls
// and forwards its events to the handlers below, so the designer's behaviour
// is tested here without a window.
//
// The object outlives the dialog (one per program, ProgramDesignerState()),
// because SelectedCell and the working seal survive from one opening to the
// next; FormShow puts the per-dialog control states back to their design
// values. Handlers that stand for clicks on a disabled or hidden control do
// nothing, as the control could not have been clicked.
class DesignerState {
public:
    // `folder` holds STAMP.INI and TEMP.INI (ends with a separator); it is
    // read at the moment OK or ｷｬﾝｾﾙ runs.
    DesignerState(SealSettings& current, SealSettings& working, ProgramOptions& options,
                  const QString& folder);

    // Called whenever the preview must be drawn again.
    void SetRepaintHandler(std::function<void()> repaint);

    // ---- Opening and closing
    // The backup of STAMP.INI into TEMP.INI that the designer command makes
    // before each opening. False (after "API FileCopy Error") when it could
    // not be made; ｷｬﾝｾﾙ then leaves STAMP.INI alone, because whatever
    // TEMP.INI holds is older than this opening.
    bool TakeBackup(SettingsHost& host);
    void FormShow();
    // OK: takes the grid size and the 36 boxes into CurrentSeal and writes
    // STAMP.INI. Throws SettingsError when the file cannot be written; the
    // dialog must then stay open.
    void Button6Click(SettingsHost& host);
    // ｷｬﾝｾﾙ: TEMP.INI back over STAMP.INI, then reload. A failed copy is
    // reported through the host and does not stop the reload; an unreadable
    // file throws SettingsError. After a failed TakeBackup nothing is copied:
    // the user is told (NoBackupMessage) and the file is reloaded as it is.
    void Button7Click(SettingsHost& host);

    // ---- Character grid
    // The change and the click handler of a character box (Edit25Click ...
    // Edit46Click): both select the box's cell; a change first takes the text.
    void EditChange(int cell, const QString& text);
    void EditClick(int cell);
    void SelectCell(int cell);
    void ResetCellColours();
    void MarkActiveCells();
    void ComboBox1Change(const QString& text);
    // A commit of several characters (the input method, or a key that types
    // more than one) into the box of `cell`: the box has taken the first
    // character, and the others `rest` holds flow on into the following
    // boxes in reading order, one each: through the active grid when the
    // cell lies in it, else through all 36 in key order. The last box keeps
    // what is left over, so nothing typed is lost. Selects the last box
    // written, as its change would, and returns the cell the typing goes on
    // in (0 when the cell is no cell).
    int FlowOn(int cell, const QString& rest);
    // Whether a box holds more than one character, which the seal draws as
    // one horizontal run in its cell: the dialog marks such boxes.
    bool CellHoldsSeveral(int cell) const;

    // ---- The seal's whole text
    // The active grid's boxes in reading order, a blank box as an
    // ideographic space, trailing blanks left off; while the user types in
    // the field, what was typed.
    const QString& WholeText() const { return wholeText_; }
    // The field edited: its characters (at most 36) go into the boxes of
    // the grid in reading order, the rest of the grid blank; boxes outside
    // the grid keep their texts. The grid is the smallest that holds the
    // text, unless the user chose one in 行・列 since opening: then that
    // one, grown only where the text would not fit.
    void WholeTextChange(const QString& text);

    // ---- Seal size in mm
    // The printed width of the outline, as shown beside 角印大きさ.
    QString SealSizeMmText() const;
    // One of the common sizes in one step: the size up-down moves to the
    // position whose outline prints closest to `mm`, as its clicks would.
    void ChooseSealSizeMm(int mm);

    // Edit31 has no events: what is typed into it stays in it and changes
    // nothing else, until the next selection shows the selected text again.
    void TypeIntoEdit31(const QString& text) { edit31_ = text; }

    // ---- Character and outline position
    void Button14Click(); // ↑
    void Button16Click(); // ↓
    void Button15Click(); // ←
    void Button17Click(); // →
    void Button10Click(); // ﾘｾｯﾄ
    void Button5Click();  // ｵﾌｾｯﾄ調整
    void Button8Click();  // X軸(＋)
    void Button2Click();  // X軸(-)
    void Button3Click();  // Y軸(＋)
    void Button4Click();  // Y軸(-)
    void Button13Click(); // 初期化

    // ---- Outline, size, pitch and font
    // Selecting a radio item; selecting the item already selected is no change
    // and runs nothing.
    void RadioGroup2Click(int index);            // 線種
    void RadioGroup1Click(int index);            // 線太さ
    void RadioGroup3Click(int index);            // 線色
    void Button1Click(DesignerPickers& pickers); // 輪郭線色
    void Button9Click(DesignerPickers& pickers); // 文字ﾌｫﾝﾄ
    void UpDown1Click(UpDownButton button);      // 二重線幅
    void UpDown2Click(UpDownButton button);      // フォントサイズ
    void UpDown3Click(UpDownButton button);      // 角印大きさ
    void UpDown4Click(UpDownButton button);      // 文字ﾋﾟｯﾁ手動
    void UpDown5Click(UpDownButton button);      // 面取りｻｲｽﾞ
    // Ticking or clearing; the state it already has is no change.
    void CheckBox3Click(bool checked); // 文字ﾋﾟｯﾁ自動
    void CheckBox2Click(bool checked); // 起動時ﾊﾟｽﾜｰﾄﾞ確認する

    // ---- What the controls show
    const SealSettings& WorkingSeal() const { return working_; }
    const QString& CellBoxText(int cell) const;
    BoxColour CellBoxColour(int cell) const;
    // The text the preview draws for cell (c, r): that of the cell's box.
    const QString& PreviewCellText(int c, int r) const { return CellBoxText(CellNumber(c, r)); }
    const QString& SelectedCell() const { return selectedCell_; }
    bool AxisButtonsShown() const { return axisButtonsShown_; }
    bool ArrowButtonsEnabled() const { return arrowButtonsEnabled_; }
    bool Button1Enabled() const { return button1Enabled_; }
    const QString& Edit31Text() const { return edit31_; }
    const QString& ComboBox1Text() const { return comboBox1_; }
    const QString& Edit1Text() const { return edit1_; }
    const QString& Edit2Text() const { return edit2_; }
    const QString& Edit6Text() const { return edit6_; }
    const QString& Edit7Text() const { return edit7_; }
    const QString& Edit9Text() const { return edit9_; }
    const UpDownState& UpDown1() const { return upDown1_; }
    const UpDownState& UpDown2() const { return upDown2_; }
    const UpDownState& UpDown3() const { return upDown3_; }
    const UpDownState& UpDown4() const { return upDown4_; }
    const UpDownState& UpDown5() const { return upDown5_; }
    int RadioGroup1Index() const { return radioGroup1_; }
    int RadioGroup2Index() const { return radioGroup2_; }
    int RadioGroup3Index() const { return radioGroup3_; }
    bool CheckBox2Checked() const { return checkBox2_; }
    bool CheckBox3Checked() const { return checkBox3_; }

private:
    void Repaint();
    void MoveSelectedCell(int dx, int dy);
    void ApplyLineKind(int index);
    void ApplyPenColourItem(int index);
    void ApplyAutoPitch(bool checked);
    void SetGrid(int k);
    void UpdateWholeText();
    void SetSealSize(int position);
    QString StampPath() const;
    QString TempPath() const;

    SealSettings& current_;
    SealSettings& working_;
    ProgramOptions& options_;
    const QString& folder_;
    std::function<void()> repaint_;
    // Only a backup known to have failed stops ｷｬﾝｾﾙ from putting TEMP.INI
    // back; a state that never took one keeps the plain restore.
    bool backupFailed_ = false;

    std::array<QString, CellBoxCount> boxText_{};
    std::array<BoxColour, CellBoxCount> boxColour_{};
    QString selectedCell_;
    bool axisButtonsShown_ = false;
    bool arrowButtonsEnabled_ = true;
    bool button1Enabled_ = true;
    QString edit31_;
    QString wholeText_;
    // The user chose a grid size in 行・列 since opening.
    bool gridChosen_ = false;
    QString comboBox1_;
    QString edit1_, edit2_, edit6_, edit7_, edit9_;
    UpDownState upDown1_, upDown2_, upDown3_, upDown4_, upDown5_;
    int radioGroup1_ = PenWidthThin;
    int radioGroup2_ = LineKindSingle;
    int radioGroup3_ = PenColourRed;
    bool checkBox2_ = false;
    bool checkBox3_ = false;
};

// The designer state over the program-wide CurrentSeal, WorkingSeal,
// ProgramOptions and ProgramFolder.
DesignerState& ProgramDesignerState();

} // namespace sealora
