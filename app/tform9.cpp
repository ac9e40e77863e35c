/*
 * Builds the guide dialog from a table of fixed pixel positions and turns its check box into a
 * stored option. Everything sits on Panel1, which covers the whole dialog. In this code the
 * option, the settings file and the menu's check mark are touched only by Button1Click, which
 * works on the shared program options and then accepts the dialog. Each show centres the window
 * again and puts the focus back on the check box.
 */
#include "tform9.h"

#include "button_keys.h"
#include "command_rules.h"
#include "handler_guard.h"
#include "qt_dialogs.h"
#include "seal_settings.h"
#include "settings_file.h"
#include "widgets.h"
#include "window_texts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace sealora {

namespace {
// The number gives the label its object name and its index in Labels, so it must stay within 1 to
// 11. A row holds top before left, while move takes left first.
struct LabelPlace {
    int number;
    int top;
    int left;
    const char* text;
};

// Rows run down the screen, not by number: 10 stands between 6 and 7. The check box fills the gap
// between row 9 at 153 and row 11 at 199, since it starts at 176 and is 17 high.
constexpr LabelPlace GuideLabels[] = {
    {1, 12, 8, text::GuideLabel1},     {2, 28, 8, text::GuideLabel2},
    {3, 43, 8, text::GuideLabel3},     {4, 59, 8, text::GuideLabel4},
    {5, 75, 12, text::GuideLabel5},    {6, 91, 8, text::GuideLabel6},
    {10, 105, 8, text::GuideLabel10},  {7, 122, 8, text::GuideLabel7},
    {8, 137, 8, text::GuideLabel8},    {9, 153, 8, text::GuideLabel9},
    {11, 199, 32, text::GuideLabel11},
};
} // namespace

TForm9::TForm9(QAction* guideItem, QWidget* parent) : QDialog(parent), guideItem_(guideItem) {
    setObjectName(QStringLiteral("TForm9"));
    setWindowTitle(QString::fromUtf8(text::GuideCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    resize(437, 266);

    Panel1 = new BevelPanel(QApplication::palette().color(QPalette::Button), 1, this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(rect());

    for (const LabelPlace& place : GuideLabels) {
        auto* label = new QLabel(QString::fromUtf8(place.text), Panel1);
        label->setObjectName(QStringLiteral("Label%1").arg(place.number));
        label->setTextFormat(Qt::PlainText);
        label->move(place.left, place.top);
        // No layout manages the panel, so each label has to take the size of its own text here.
        label->adjustSize();
        Labels[place.number] = label;
    }

    CheckBox1 = new QCheckBox(QString::fromUtf8(text::GuideCheckBox), Panel1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(52, 176, 233, 17);

    Button1 = new QPushButton(QString::fromUtf8(text::GuideOk), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(188, 217, 76, 24);
    // ＯＫ is the default button: Enter anywhere in the dialog presses it.
    Button1->setDefault(true);
    setTabOrder(CheckBox1, Button1);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    PressFocusedButtonOnEnter(*this);
}

void TForm9::Button1Click() {
    ProgramOptions& options = program::ProgramOptions;
    if (CheckBox1->isChecked()) {
        // The old value decides below whether the file is written: an option that GuideFlagAfterOk
        // leaves unchanged costs no write.
        const int before = options.ShowGuideMessage;
        options.ShowGuideMessage = GuideFlagAfterOk(before, true);
        CheckBox1->setChecked(false);
        // "今後" holds only once the file has it, not just this run.
        if (options.ShowGuideMessage != before)
            RunGuarded(this, [] { SaveGuideMessage(); });
    }
    // Runs whether or not the box was ticked, so the mark follows the option in both cases.
    // Without a menu item only this step is skipped.
    if (guideItem_)
        guideItem_->setChecked(GuideCheckMark(options.ShowGuideMessage));
    accept();
}

void TForm9::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
    // Qt draws focus marks only once the keyboard has moved the focus; the
    // check box shows its mark from the start, as it does on Windows.
    setAttribute(Qt::WA_KeyboardFocusChange);
    CheckBox1->setFocus(Qt::TabFocusReason);
}

void TForm9::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Panel1 is null until the constructor has made it. Its children keep their fixed positions
    // when it grows.
    if (Panel1)
        Panel1->setGeometry(rect());
}

} // namespace sealora
