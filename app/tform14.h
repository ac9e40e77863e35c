#pragma once

#include "seal_export.h"
#include "seal_list.h"

#include <QDialog>
#include <QImage>

#include <functional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace sealora {

// 印の切り替え: the user's saved seals (the *.STP files of the list's
// folder), each with its name and a small picture. It only chooses: a click
// closes it with the file, and the main window loads that file as
// 設定ﾌｧｲﾙ読み込み does, password prompt included, once the list is gone.
class TForm14 : public QDialog {
    Q_OBJECT
public:
    // `saveCurrent` saves the seal in force into the folder it is handed
    // (the main window's 今の印を一覧に保存 path); true when a file was
    // written.
    TForm14(const QString& settingsPath, std::function<bool(const QString& folder)> saveCurrent,
            QWidget* parent = nullptr);

    QLabel* Label1 = nullptr; // クリックした印に切り替えます。
    QLabel* Label2 = nullptr; // ﾌｫﾙﾀﾞ：…
    QListWidget* ListBox1 = nullptr;
    QLabel* Label3 = nullptr;       // shown while the list is empty
    QPushButton* Button1 = nullptr; // 今の印を一覧に保存...
    QPushButton* Button2 = nullptr; // ﾌｫﾙﾀﾞ変更...
    QPushButton* Button3 = nullptr; // 閉じる

    // The list's folder as shown now.
    const QString& Folder() const { return folder_; }
    // The file a click chose; empty until then.
    const QString& Chosen() const { return chosen_; }

    // Reads the folder again and fills the list.
    void Refresh();
    void Button1Click();
    void Button2Click();

    // Side of the pictures, in pixels.
    static constexpr int PictureSide = 64;
    // A listed seal drawn ink only into a square of `side`, scaled to fit;
    // a seal too large to draw, or a file that cannot be read, gives an
    // empty square.
    static QImage SealPicture(const ListedSeal& seal, int side);
    // The name the save dialog proposes: the seal's text in reading order
    // (a 角印's cells, right column first; a 丸印's centre text), without
    // blanks and characters a file name cannot hold.
    static QString ProposedName(const SealToDraw& seal);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ItemChosen(QListWidgetItem* item);

    QString settingsPath_;
    std::function<bool(const QString&)> saveCurrent_;
    QString folder_;
    QString chosen_;
};

} // namespace sealora
