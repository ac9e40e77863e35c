#pragma once

#include "dialogs.h"

#include <QDateTime>
#include <QFileInfo>

namespace sealora {

// The real boxes: QMessageBox centred on the screen, QFileDialog.
class QtDialogs final : public Dialogs {
public:
    void ShowMessage(QWidget* parent, const QString& text) override;
    void ShowError(QWidget* parent, const QString& text) override;
    bool ConfirmOkCancel(QWidget* parent, const QString& text, const QString& caption) override;
    std::optional<QString> GetSaveFileName(QWidget* parent, const FileRequest& request) override;
    std::optional<QString> GetOpenFileName(QWidget* parent, const FileRequest& request) override;
    std::optional<QStringList> GetOpenFileNames(QWidget* parent,
                                                const FileRequest& request) override;
    std::optional<QString> GetExistingFolder(QWidget* parent, const FileRequest& request) override;
};

// Moves a top-level widget so that its frame is centred on the available
// area of the screen it is on (or of the primary screen).
void CentreOnScreen(QWidget& window);

// The size, the type and the date in the file dialogs' list, written the
// Japanese way whatever the system locale ("21.5 KB", "PDF ファイル",
// "2027/01/04 4:51"), in those columns of the list.
inline constexpr int FileListSizeColumn = 1;
inline constexpr int FileListTypeColumn = 2;
inline constexpr int FileListDateColumn = 3;
QString FileListSizeText(qint64 bytes);
QString FileListTypeText(const QFileInfo& file);
QString FileListDateText(const QDateTime& time);

// Messages separate their lines with single carriage returns; Qt's labels
// break lines only at line feeds.
QString DisplayText(const QString& message);

// "description|pattern" (the form the commands are written with) as a Qt
// name filter "description (pattern)".
QString QtNameFilter(const QString& descriptionAndPattern);

} // namespace sealora
