/*
 * Asks for the old password, the new one and its confirmation, and writes the new one to the
 * settings file once the check has passed. The event filter on the three boxes takes Enter and
 * moves the focus round them in a circle, so Enter in a box does not press OK. Button3Click does
 * the real work: it checks and stores in one captured step and then shows an error, shows a
 * refusal or accepts. After an error or a refusal the dialog stays open with the typed texts in
 * place.
 */
#include "tform3.h"

#include "busy_cursor.h"
#include "button_keys.h"
#include "command_rules.h"
#include "dialogs.h"
#include "handler_guard.h"
#include "password.h"
#include "program_folder.h"
#include "qt_dialogs.h"
#include "seal_image.h"
#include "seal_settings.h"
#include "widgets.h"
#include "window_texts.h"

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sealora {

namespace {
constexpr int ButtonBarHeight = 32;

// No layout sizes these labels, so each is fitted to its text here; otherwise it would keep a
// default size that has nothing to do with the text.
QLabel* MakeLabel(const QString& text, int left, int top, QWidget* parent, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    label->adjustSize();
    return label;
}

// Qt reports the main key as Key_Return and the one on the number pad as Key_Enter; both count.
bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
} // namespace

TForm3::TForm3(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TForm3"));
    setWindowTitle(QString::fromUtf8(text::PasswordDialogCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(293, 143);

    Label1 = MakeLabel(QString::fromUtf8(text::OldPasswordLabel), 12, 11, this, "Label1");
    Label2 = MakeLabel(QString::fromUtf8(text::NewPasswordLabel), 12, 31, this, "Label2");
    Label3 = MakeLabel(QString::fromUtf8(text::ConfirmPasswordLabel), 12, 50, this, "Label3");
    Label4 = MakeLabel(PasswordHintText(), 32, 76, this, "Label4");

    const QColor aqua = ResolveColor(clAqua);
    auto makeBox = [&](const char* name, int top) {
        QLineEdit* edit = MakeMaskedEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setGeometry(101, top, 148, 20);
        SetBackground(*edit, aqua);
        // Without this the dialog's eventFilter would not see the box's keys, and Enter would not
        // move on.
        edit->installEventFilter(this);
        return edit;
    };
    Password = makeBox("Password", 7);
    Edit1 = makeBox("Edit1", 29);
    Edit2 = makeBox("Edit2", 50);

    Panel1 = new BevelPanel(ResolveColor(clTeal), 1, this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // The dialog's size is fixed, so the bar is placed once: its top is 143 - 32 = 111.
    Panel1->setGeometry(0, height() - ButtonBarHeight, width(), ButtonBarHeight);

    Button3 = new QPushButton(QString::fromUtf8(text::PasswordDialogOk), Panel1);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setGeometry(15, 8, 47, 19);
    Button2 = new QPushButton(QString::fromUtf8(text::PasswordDialogCancel), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(71, 8, 47, 19);
    Button1 = new QPushButton(QString::fromUtf8(text::PasswordDialogHelp), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(130, 8, 47, 19);
    // No default button: Enter in a box only moves on to the next box (a
    // focused button is pressed by Enter, see below).
    for (QPushButton* button : {Button1, Button2, Button3}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    // Among the buttons Tab goes Button1, Button2, Button3, the reverse of their places on the
    // bar, where Button3 stands leftmost.
    setTabOrder(Password, Edit1);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    PressFocusedButtonOnEnter(*this);
}

void TForm3::FormShow() {
    Password->setFocus();
}

void TForm3::PasswordKeyPress(int key) {
    if (IsEnter(key))
        Edit1->setFocus();
}

void TForm3::Edit1KeyPress(int key) {
    if (IsEnter(key))
        Edit2->setFocus();
}

// Closes the circle: Enter in the last box leads back to the first.
void TForm3::Edit2KeyPress(int key) {
    if (IsEnter(key))
        Password->setFocus();
}

void TForm3::Button1Click() {
    dialogs().ShowMessage(this, PasswordHelpText());
}

void TForm3::Button2Click() {
    reject();
}

// An empty failure means that the change is allowed; otherwise it is the text to show. The message
// boxes come only after the captured step, when the file work is over.
void TForm3::Button3Click() {
    QString failure;
    std::optional<QString> error;
    {
        // Lives only in this block, so that it is gone before a message box opens.
        BusyCursor busy;
        error = CaptureError([&] {
            bool oldMatches = false;
            failure = CheckPasswordChange(
                [&oldMatches](const QString& typed) {
                    // Noted separately, because the failure text alone does not tell whether the
                    // old password was right. It stays false if the check never asks.
                    oldMatches = PasswordMatches(typed);
                    return oldMatches;
                },
                Password->text(), Edit1->text(), Edit2->text());
            // The working directory of this moment, as the file is named.
            const QString path = SettingsFileIn(QDir::currentPath(), QStringLiteral("STAMP.INI"));
            // Three outcomes: no failure stores the new password; a failure with the right old
            // password only hashes what is stored; a failure without it leaves the file alone.
            if (failure.isEmpty())
                StorePassword(Edit1->text(), path);
            else if (oldMatches)
                // The new password was not taken, but the old one was right:
                // an old clear-text value is stored hashed all the same.
                HashClearTextPassword(Password->text(), path);
        });
    }
    // Tested before failure, as both can be set when the hashing after a refused change goes
    // wrong; then only the error is shown.
    if (error) {
        dialogs().ShowError(this, *error);
        return;
    }
    if (!failure.isEmpty()) {
        dialogs().ShowMessage(this, failure);
        return;
    }
    accept();
}

void TForm3::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
    FormShow();
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (IsEnter(key)) {
            if (watched == Password)
                PasswordKeyPress(key);
            else if (watched == Edit1)
                Edit1KeyPress(key);
            else if (watched == Edit2)
                Edit2KeyPress(key);
            // Ends the key press here, so that neither the box nor the dialog's own Enter handling
            // gets it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace sealora
