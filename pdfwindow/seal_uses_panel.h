#pragma once

// The PDF window's controls for several seals and several files: the seal
// being placed among the seals of the save, adding and taking off a seal, a
// 契印's edge, offset, share and odd pages, and the files stepped through.
// They stay out of sight while there is one seal and one file, so that the
// window is then what it always was; what they change the window keeps
// (seal_uses.h, file_batch.h).

#include "seal_uses.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QPushButton;

namespace sealora::pdfwindow {

// What 印を追加 adds: a kind from the current settings or a saved copy,
// placed as it is or across the page joins.
struct SealToAdd {
    std::optional<SealKind> kind; // nullopt: a saved copy the user picks
    bool across = false;
};

class SealUsesPanel : public QWidget {
public:
    explicit SealUsesPanel(QWidget* parent);

    // The button with the menu of seals to add and PDFs to add; the window
    // puts it among its own buttons.
    QPushButton* addButton() const { return add_; }

    void showSeals(const std::vector<PlacedSeal>& seals, int chosen);
    // Why the 契印 being placed does not go on (empty: it does).
    void showAcrossProblem(const QString& problem);
    void showFiles(int current, int count, const QString& name, bool ownPlaces);

    std::function<void(int)> onChoose;
    std::function<void(SealToAdd)> onAdd;
    std::function<void()> onAddFiles;
    std::function<void()> onRemove;
    std::function<void(pdf::AcrossPages)> onAcross;
    std::function<void(int step)> onStepFile;
    std::function<void(bool)> onOwnPlaces;
    // The folder 保存先 names, asked when the user picks フォルダを指定...;
    // nullopt keeps the copies beside their PDFs.
    std::function<std::optional<QString>()> onPickFolder;
    std::function<void()> onSaveAll;
    std::optional<QString> outputFolder() const { return outputFolder_; }

private:
    void ShowAcross(const std::optional<pdf::AcrossPages>& across);
    pdf::AcrossPages Across() const;

    QWidget* seals_ = nullptr;
    QComboBox* choice_ = nullptr;
    QPushButton* remove_ = nullptr;
    QWidget* across_ = nullptr;
    QComboBox* edge_ = nullptr;
    QCheckBox* oddOnly_ = nullptr;
    QDoubleSpinBox* offset_ = nullptr;
    QDoubleSpinBox* share_ = nullptr;
    QLabel* acrossProblem_ = nullptr;
    QWidget* files_ = nullptr;
    QPushButton* previousFile_ = nullptr;
    QPushButton* nextFile_ = nullptr;
    QLabel* fileLabel_ = nullptr;
    QCheckBox* ownPlaces_ = nullptr;
    QComboBox* folderChoice_ = nullptr;
    QPushButton* saveAll_ = nullptr;
    std::optional<QString> outputFolder_;
    QPushButton* add_ = nullptr;
};

} // namespace sealora::pdfwindow
