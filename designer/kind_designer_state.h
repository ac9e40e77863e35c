#pragma once

#include "designer_pickers.h"
#include "seal_kinds.h"

#include <QDate>
#include <QString>

namespace sealora {

// The rules of the 丸印 and 日付印 designers, without a widget: a working
// copy of the kinds' settings that the dialog's controls edit, each value
// kept within what the drawing takes, and written to the settings file only
// at OK. ｷｬﾝｾﾙ drops the working copy, so the file and the seal in force stay
// exactly as they were.
class KindDesignerState {
public:
    // `current` is the seal in force (program::Kinds); `path` the settings
    // file, read and written at OK.
    KindDesignerState(SealKind kind, SealKinds& current, const QString& path);

    SealKind kind() const { return kind_; }
    // What the preview draws.
    const SealKinds& working() const { return working_; }
    bool changed() const { return !(working_ == current_); }

    // Both kinds.
    void SetDiameter(int mm);
    void SetPenWidth(int pixels);
    // 丸印.
    void SetDoubleRing(bool on);
    void SetRingGap(int pixels);
    void SetRingLayout(bool ringText);
    void SetCentreText(const QString& text);
    void SetCentreColumns(int columns);
    void SetRingText(const QString& text);
    void SetStartAngle(int degrees);
    void SetSpread(int degrees);
    // 日付印.
    void SetMiddleBand(int percent);
    void SetTopText(const QString& text);
    void SetBottomText(const QString& text);
    void SetDateForm(int form);
    void SetPattern(const QString& pattern);
    void SetFixedDate(bool on, QDate date);

    // Colour, font and style of the kind being edited, picked as in the
    // 角印's designer: the outline colour from 赤色, 黒色, 青色 or その他,
    // the colour dialog only while その他 is selected; the face, style bits
    // and character colour from the font dialog.
    int PenColourItem() const { return penColourItem_; }
    bool OutlineColourEnabled() const { return penColourItem_ == PenColourOther; }
    void SelectPenColour(int item);
    void ChooseOutlineColour(DesignerPickers& pickers);
    void ChooseFont(DesignerPickers& pickers);

    // OK: the working copy becomes the seal in force and is written to the
    // file (only the keys that differ from a file that never held them, or
    // that it holds). Throws SettingsError when the file cannot be written;
    // nothing is in force then, and the dialog stays open.
    void Ok();

    static constexpr int MaxPenWidth = 10;
    static constexpr int MaxRingGap = 20;
    // The items of the 線色 group, as the 角印's designer numbers them.
    static constexpr int PenColourRed = 0, PenColourBlack = 1, PenColourBlue = 2,
                         PenColourOther = 3;

private:
    ColorValue& PenColor();
    QString& FontName();
    int& FontStyle();
    ColorValue& FontColor();

    SealKind kind_;
    SealKinds& current_;
    SealKinds working_;
    QString path_;
    int penColourItem_ = PenColourRed;
};

} // namespace sealora
