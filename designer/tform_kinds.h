#pragma once

#include "kind_designer_state.h"
#include "settings_host.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace sealora {

class DesignerPickers;
class QtDesignerPickers;

// The 丸印機能設定 and 日付印機能設定 dialogs: controls bound to a
// KindDesignerState, a live preview of the seal they make, and OK and ｷｬﾝｾﾙ.
// OK writes the settings file (a failed write is reported through the host
// and keeps the dialog open); ｷｬﾝｾﾙ changes nothing. The outline colour and
// the character font are picked as in the 角印's designer.
class TFormKinds : public QDialog {
    Q_OBJECT
public:
    // With the real colour and font dialogs.
    TFormKinds(SealKind kind, SealKinds& current, const QString& path, SettingsHost& host,
               QWidget* parent = nullptr);
    // With any pickers (tests).
    TFormKinds(SealKind kind, SealKinds& current, const QString& path, SettingsHost& host,
               DesignerPickers& pickers, QWidget* parent = nullptr);
    ~TFormKinds() override;

    const KindDesignerState& state() const { return state_; }

    QSpinBox* Diameter = nullptr;
    QSpinBox* PenWidth = nullptr;
    QGroupBox* PenColour = nullptr;             // 線色
    QPushButton* OutlineColourButton = nullptr; // 輪郭線色
    QPushButton* FontButton = nullptr;          // 文字ﾌｫﾝﾄ
    QLabel* FontSample = nullptr;               // the face, style and colour in force
    QCheckBox* DoubleRing = nullptr;
    QSpinBox* RingGap = nullptr;
    QCheckBox* UseRingText = nullptr;
    QLineEdit* CentreText = nullptr;
    QLabel* CentreNote = nullptr; // shown when the drawing leaves characters out
    QComboBox* CentreColumns = nullptr;
    QLineEdit* RingText = nullptr;
    QSpinBox* StartAngle = nullptr;
    QSpinBox* Spread = nullptr;
    QSpinBox* MiddleBand = nullptr;
    QLineEdit* TopText = nullptr;
    QLineEdit* BottomText = nullptr;
    QComboBox* DateForm = nullptr;
    QLineEdit* Pattern = nullptr;
    QCheckBox* FixDate = nullptr;
    QDateEdit* FixedDate = nullptr;
    QLabel* Preview = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // Item 0 赤色, 1 黒色, 2 青色, 3 その他 of 線色.
    QRadioButton* penColourItem(int index) const;

    // The preview's image as last drawn.
    const QImage& previewImage() const { return preview_; }

private:
    void Build();
    QWidget* BuildColourAndFont();
    void UpdatePreview();
    // The centre text as kept (at most what any layout draws), and the note
    // that names what the current layout leaves out.
    void SyncCentreText();
    // Sets the colour and font controls from the state.
    void SyncColourAndFont();
    void OkClick();

    KindDesignerState state_;
    SettingsHost& host_;
    std::unique_ptr<QtDesignerPickers> ownPickers_;
    DesignerPickers& pickers_;
    QImage preview_;
    QFormLayout* form_ = nullptr;
};

} // namespace sealora
