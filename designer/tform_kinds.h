#pragma once

#include "kind_designer_state.h"
#include "settings_host.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace sealora {

// The 丸印機能設定 and 日付印機能設定 dialogs: controls bound to a
// KindDesignerState, a live preview of the seal they make, and OK and ｷｬﾝｾﾙ.
// OK writes the settings file (a failed write is reported through the host
// and keeps the dialog open); ｷｬﾝｾﾙ changes nothing.
class TFormKinds : public QDialog {
    Q_OBJECT
public:
    TFormKinds(SealKind kind, SealKinds& current, const QString& path, SettingsHost& host,
               QWidget* parent = nullptr);

    const KindDesignerState& state() const { return state_; }

    QSpinBox* Diameter = nullptr;
    QSpinBox* PenWidth = nullptr;
    QCheckBox* DoubleRing = nullptr;
    QSpinBox* RingGap = nullptr;
    QCheckBox* UseRingText = nullptr;
    QLineEdit* CentreText = nullptr;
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

    // The preview's image as last drawn.
    const QImage& previewImage() const { return preview_; }

private:
    void UpdatePreview();
    void OkClick();

    KindDesignerState state_;
    SettingsHost& host_;
    QImage preview_;
};

} // namespace sealora
