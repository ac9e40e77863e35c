#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace sealora {

class BevelPanel;

// The password dialog: old password, new password and its confirmation. OK
// stores the new password at once in STAMP.INI of the working directory.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Password = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    BevelPanel* Panel1 = nullptr;
    QPushButton* Button1 = nullptr; // ﾍﾙﾌﾟ
    QPushButton* Button2 = nullptr; // ｷｬﾝｾﾙ
    QPushButton* Button3 = nullptr; // OK

    void FormShow();
    void PasswordKeyPress(int key);
    void Edit1KeyPress(int key);
    void Edit2KeyPress(int key);
    void Button1Click();
    void Button2Click();
    void Button3Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace sealora
