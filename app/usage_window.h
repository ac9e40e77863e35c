#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class QTextBrowser;

// The "使い方" window: how to make the first seal, stamp it, put it onto a
// PDF, and what the ﾂｰﾙ switches do, in Japanese, for a user who has no
// README at hand (the about box of ヘルプ says only who made the program).
// Modal like every other window, created for each use.
namespace sealora {

class UsageWindow : public QDialog {
    Q_OBJECT

public:
    explicit UsageWindow(QWidget* parent = nullptr);

    QTextBrowser* Text = nullptr;
    QPushButton* Button1 = nullptr; // 閉じる

protected:
    void showEvent(QShowEvent* event) override;
};

// What the window shows, as rich text; it names the menu items with the
// texts the menus show.
QString UsageWindowText();

} // namespace sealora
