#pragma once

#include "designer_state.h"
#include "settings_host.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QInputMethodEvent;
class QLineEdit;
class QPainter;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace sealora {

class UpDown;
class QtDesignerPickers;

// The seal designer "角印書式設定": a modal dialog that binds its controls to
// a DesignerState and draws the working seal in its preview. It decides
// nothing itself; each event is handed to the state's handler of the same
// name, after which every control is set again from the state.
class TForm12 : public QDialog {
    Q_OBJECT
public:
    // Over the program-wide designer state, with the real colour and font
    // dialogs.
    TForm12(SettingsHost& host, QWidget* parent = nullptr);
    // Over any state and pickers (tests).
    TForm12(DesignerState& state, SettingsHost& host, DesignerPickers& pickers,
            QWidget* parent = nullptr);
    ~TForm12() override;

    DesignerState& state() const { return state_; }

    // The preview box's paint handler.
    void PaintBox1Paint(QPainter& painter);
    // The preview drawing: WorkingSeal and the character boxes through
    // DrawSeal, over the window colour.
    void PaintSealPreview(QPainter& painter);

    QWidget* PaintBox1 = nullptr;
    QLineEdit* cellBox(int cell) const;
    QLineEdit* Edit31 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit6 = nullptr;
    QLineEdit* Edit7 = nullptr;
    QLineEdit* Edit9 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    UpDown* UpDown1 = nullptr;
    UpDown* UpDown2 = nullptr;
    UpDown* UpDown3 = nullptr;
    UpDown* UpDown4 = nullptr;
    UpDown* UpDown5 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button7 = nullptr;
    QPushButton* Button8 = nullptr;
    QPushButton* Button9 = nullptr;
    QPushButton* Button10 = nullptr;
    QPushButton* Button13 = nullptr;
    QPushButton* Button14 = nullptr;
    QPushButton* Button15 = nullptr;
    QPushButton* Button16 = nullptr;
    QPushButton* Button17 = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    QGroupBox* RadioGroup2 = nullptr;
    QGroupBox* RadioGroup3 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    // Additions: the seal's whole text in one field, and the printed size
    // beside 角印大きさ, whose menu offers the common sizes.
    QLineEdit* WholeText = nullptr;
    QToolButton* SealSizeMm = nullptr;
    // The mark on a box that holds more than one character.
    QWidget* cellMark(int cell) const;

    // Client size: the specified 523 x 318 and the strip of the whole text.
    static constexpr int ClientWidth = 523;
    static constexpr int ClientHeight = 318 + 28;

    QRadioButton* radioItem(QGroupBox* group, int index) const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void BuildTopArea();
    void BuildBottomBar();
    void BuildOutlineGroup();
    void BuildTextStrip();
    QGroupBox* BuildRadioGroup(QWidget* parent, const QString& name, const QString& caption,
                               const QStringList& items, QRect place,
                               const std::function<void(int)>& handler);

    void FormShow();
    void Button6Click();
    void Button7Click();
    void EditKeyPress(int cell);
    // A commit of several characters into a box flows on into the next
    // boxes; false when the commit is one character, typed as usual.
    bool CommitIntoBox(QLineEdit* box, int cell, const QString& commit,
                       const QInputMethodEvent* method);

    // Runs one handler of the state, shows the message of an error that
    // ends it, and sets every control from the state.
    void Run(const std::function<void()>& handler);
    void SyncControls();

    DesignerState& state_;
    SettingsHost& host_;
    std::unique_ptr<QtDesignerPickers> ownPickers_;
    DesignerPickers& pickers_;
    std::array<QLineEdit*, CellBoxCount> boxes_{};
    std::array<QWidget*, CellBoxCount> marks_{};
    // The colour each box was last given: most syncs change none.
    std::array<std::optional<BoxColour>, CellBoxCount> boxColours_{};
    bool opened_ = false;
    bool syncing_ = false;
    // The cell box that a click has just given the focus to.
    QLineEdit* selectOnRelease_ = nullptr;
};

} // namespace sealora
