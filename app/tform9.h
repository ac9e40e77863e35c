#pragma once

#include <QDialog>

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;

namespace sealora {

class BevelPanel;

// The guide shown before a stamp: how to paste, move and make the impression
// transparent in office programs.
class TForm9 : public QDialog {
    Q_OBJECT
public:
    // `guideItem` is the main window's guide menu item, whose check mark the
    // OK button updates together with the flag.
    TForm9(QAction* guideItem, QWidget* parent = nullptr);

    BevelPanel* Panel1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    // Label1 .. Label11, index 0 unused.
    QLabel* Labels[12] = {};

    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QAction* guideItem_;
};

} // namespace sealora
