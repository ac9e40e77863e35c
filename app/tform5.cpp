/*
 * Asks for the stored password and reports the outcome as the dialog's result: accepted for a
 * match, rejected for Cancel. Button1Click does the checking; after an error or a wrong password
 * the prompt stays open with the focus back in the box, and the number of tries is not limited.
 */
#include "tform5.h"

#include "busy_cursor.h"
#include "button_keys.h"
#include "dialogs.h"
#include "handler_guard.h"
#include "password.h"
#include "qt_dialogs.h"
#include "settings_file.h"
#include "widgets.h"
#include "window_texts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sealora {

namespace {
constexpr int ButtonBarHeight = 29;
}

TForm5::TForm5(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TForm5"));
    setWindowTitle(QString::fromUtf8(text::PromptCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    resize(241, 76);

    Label1 = new QLabel(QString::fromUtf8(text::PromptLabel), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(14, 13);
    Label1->adjustSize();

    Password = MakeMaskedEdit(this);
    Password->setObjectName(QStringLiteral("Password"));
    Password->setGeometry(82, 10, 64, 20);

    // Gets no geometry here: resizeEvent places it. Qt holds back a hidden widget's resize event
    // until the showing, so the resize() above does not reach resizeEvent before Panel1 exists.
    Panel1 = new BevelPanel(QApplication::palette().color(QPalette::Button), 1, this);
    Panel1->setObjectName(QStringLiteral("Panel1"));

    Button1 = new QPushButton(QString::fromUtf8(text::PromptOk), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(26, 5, 47, 20);
    // Enter in the box presses this button. Button2 gives up autoDefault so that it does not take
    // over the role with the focus.
    Button1->setDefault(true);
    Button2 = new QPushButton(QString::fromUtf8(text::PromptCancel), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(93, 6, 47, 18);
    Button2->setAutoDefault(false);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    PressFocusedButtonOnEnter(*this);
}

void TForm5::FormShow() {
    Password->setFocus();
}

void TForm5::Button1Click() {
    bool matches = false;
    std::optional<QString> error;
    {
        BusyCursor busy;
        error = CaptureError([&] {
            matches = PasswordMatches(Password->text());
            // A clear-text password from an older file is stored hashed once
            // it has been typed right.
            if (matches)
                HashClearTextPassword(Password->text(), SettingsFilePath());
        });
    }
    // Tested before matches: if the password was right but storing it hashed failed, matches is
    // already true, and the prompt still shows the error and stays open.
    if (error) {
        dialogs().ShowError(this, *error);
        Password->setFocus();
        return;
    }
    if (matches) {
        accept();
        return;
    }
    dialogs().ShowMessage(this, QString::fromUtf8(text::WrongPassword));
    Password->setFocus();
    // The wrong text stays, selected, so that the next try replaces it
    // instead of being typed on after it.
    Password->selectAll();
}

void TForm5::Button2Click() {
    reject();
}

void TForm5::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
    FormShow();
}

void TForm5::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Keeps the bar at the lower edge; at the starting height of 76 its top is 76 - 29 = 47.
    Panel1->setGeometry(0, height() - ButtonBarHeight, width(), ButtonBarHeight);
}

void TForm5::keyPressEvent(QKeyEvent* event) {
    // Escape is no way out of the prompt: only Cancel (or closing the
    // window) ends the program.
    if (event->key() == Qt::Key_Escape) {
        // QDialog's own handling would call reject(), which counts as Cancel.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace sealora
