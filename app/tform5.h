#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace sealora {

class BevelPanel;

// The start-up password prompt. It ends with Accepted only after a password
// that PasswordMatches accepts; Cancel and every other way of closing it
// end with Rejected, and the caller then ends the program.
class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* Password = nullptr;
    BevelPanel* Panel1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

    void FormShow();
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace sealora
