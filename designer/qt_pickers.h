#pragma once

#include "designer_pickers.h"

#include <QColor>
#include <QDialog>
#include <QFont>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;

namespace sealora {

// 0x00BBGGRR from an on-screen colour, and back for ordinary colours.
ColorValue ToColorValue(const QColor& color);

// The dialog's font for a FontChoice: the installed stand-in for its face,
// its style bits and its point size.
QFont ToQFont(const FontChoice& choice);

// The character font dialog: face, size, bold, italic, underline,
// strike-out and colour. Qt's QFontDialog has no colour, and it offers only
// the styles a face really has, so bold could not be chosen for the IPA
// faces; bold and italic are plain switches here, drawn synthetically
// where the face lacks them.
class FontColourDialog : public QDialog {
    Q_OBJECT
public:
    explicit FontColourDialog(const FontChoice& initial, QWidget* parent = nullptr);

    // What the dialog holds now. While the face is left as it was shown, the
    // starting name is kept, so that a Windows face name in the settings
    // file is not replaced by its local stand-in by merely looking at it.
    FontChoice Choice() const;

    void SetColor(ColorValue color);
    void SetFace(const QString& family);
    void SetSize(int points);
    void SetStyle(int styleBits);

    QFontComboBox* faceList() const { return faces_; }
    QComboBox* sizeList() const { return sizes_; }
    QComboBox* colourList() const { return colours_; }

private:
    void AddCustomColour(ColorValue color);
    void ChooseOtherColour();
    void UpdateSample();

    FontChoice initial_;
    QString shownFace_;
    QFontComboBox* faces_;
    QComboBox* sizes_;
    QCheckBox* bold_;
    QCheckBox* italic_;
    QCheckBox* underline_;
    QCheckBox* strikeOut_;
    QComboBox* colours_;
    QLabel* sample_;
};

// The real colour and font dialogs.
class QtDesignerPickers final : public DesignerPickers {
public:
    explicit QtDesignerPickers(QWidget* parent) : parent_(parent) {}
    ColorValue ChooseColor(ColorValue initial) override;
    FontChoice ChooseFont(const FontChoice& initial) override;

private:
    QWidget* parent_;
};

} // namespace sealora
