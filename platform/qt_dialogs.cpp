#include "qt_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTreeView>
#include <QUrl>

namespace sealora {

namespace {

// A message box that places itself in the middle of the screen instead of
// over its parent; the parent is still passed so that the box stays modal
// to, and stacked above, the program's topmost main window.
class CentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        // Plain text buttons, whatever the style would decorate them with.
        for (QAbstractButton* button : buttons())
            button->setIcon(QIcon());
        QMessageBox::showEvent(event);
        CentreOnScreen(*this);
    }
};

QString BoxTitle() {
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Sealora") : name;
}

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    CentredMessageBox box(icon, BoxTitle(), DisplayText(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void AddToSidebar(QFileDialog& dialog, const QStringList& folders) {
    QList<QUrl> places = dialog.sidebarUrls();
    for (const QString& folder : folders) {
        const QUrl place = QUrl::fromLocalFile(folder);
        if (!folder.isEmpty() && !places.contains(place))
            places << place;
    }
    dialog.setSidebarUrls(places);
}

// WORKAROUND: Qt's own file dialog writes the sizes and dates of its list
// with QLocale::system() (QFileSystemModelPrivate::size and ::time), which
// follows LANG and LC_*, not the Japanese translation in force: under
// C.UTF-8 the dates read "1/4/27 4:51 AM". This proxy writes both with the
// Japanese locale, as Explorer does ("21.5 KB", "2027/01/04 4:51"), and
// the type as Explorer names it ("PDF ファイル"; Qt's own is the MIME type's
// English comment and "Folder").
class JapaneseFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() < FileListSizeColumn ||
            index.column() > FileListDateColumn)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == FileListDateColumn)
            return FileListDateText(files->lastModified(source));
        if (index.column() == FileListTypeColumn)
            return FileListTypeText(files->fileInfo(source));
        return files->isDir(source) ? QString() : FileListSizeText(files->size(source));
    }
};

// WORKAROUND: the dialog sizes its columns for "128.88 GB" and
// "10/29/81 02:02PM" in its own font, which cuts sizes such as "21.5 KB" in
// the window font: they are sized to what they hold instead.
void ShowWholeSizesAndDates(QFileDialog& dialog) {
    dialog.setProxyModel(new JapaneseFileList(&dialog));
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        for (int column : {FileListSizeColumn, FileListTypeColumn, FileListDateColumn})
            list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

// Shows the dialog: the first path chosen, or nothing when it was
// cancelled or nothing was chosen.
std::optional<QString> ChosenPath(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}

std::optional<QString> RunFileDialog(QWidget* parent, const Dialogs::FileRequest& request,
                                     QFileDialog::AcceptMode mode) {
    const QString start = request.fileName.isEmpty()
                              ? request.folder
                              : QDir(request.folder).filePath(request.fileName);
    QFileDialog dialog(parent, request.caption, start, request.filter);
    dialog.setAcceptMode(mode);
    // Any typed name is taken, an open dialog's included: a name that names
    // no file is the copy's to report ("API FileCopy Error"), not the
    // dialog's. The commands ask about overwriting and add the extension
    // themselves.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Qt's own dialog rather than the desktop's, which would speak the
    // desktop's language and insist on an existing file when opening.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    ShowWholeSizesAndDates(dialog);
    AddToSidebar(dialog, request.sidebar);
    return ChosenPath(dialog);
}

} // namespace

QString FileListSizeText(qint64 bytes) {
    return QLocale(QLocale::Japanese, QLocale::Japan)
        .formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString FileListTypeText(const QFileInfo& file) {
    if (file.isDir())
        return QStringLiteral("ファイル フォルダー");
    const QString suffix = file.suffix().toUpper();
    return suffix.isEmpty() ? QStringLiteral("ファイル") : suffix + QStringLiteral(" ファイル");
}

QString FileListDateText(const QDateTime& time) {
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(time, QLocale::ShortFormat);
}

void CentreOnScreen(QWidget& window) {
    QScreen* screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = window.frameGeometry();
    frame.moveCenter(area.center());
    window.move(frame.topLeft());
}

QString DisplayText(const QString& message) {
    QString text = message;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString QtNameFilter(const QString& descriptionAndPattern) {
    const qsizetype bar = descriptionAndPattern.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return descriptionAndPattern;
    return descriptionAndPattern.left(bar) + QStringLiteral(" (") +
           descriptionAndPattern.mid(bar + 1) + QLatin1Char(')');
}

void QtDialogs::ShowMessage(QWidget* parent, const QString& text) {
    ShowBox(parent, QMessageBox::NoIcon, text);
}

void QtDialogs::ShowError(QWidget* parent, const QString& text) {
    ShowBox(parent, QMessageBox::Critical, text);
}

bool QtDialogs::ConfirmOkCancel(QWidget* parent, const QString& text, const QString& caption) {
    CentredMessageBox box(QMessageBox::Question, caption, DisplayText(text), QMessageBox::NoButton,
                          parent);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == ok;
}

std::optional<QString> QtDialogs::GetSaveFileName(QWidget* parent, const FileRequest& request) {
    return RunFileDialog(parent, request, QFileDialog::AcceptSave);
}

std::optional<QString> QtDialogs::GetOpenFileName(QWidget* parent, const FileRequest& request) {
    return RunFileDialog(parent, request, QFileDialog::AcceptOpen);
}

std::optional<QStringList> QtDialogs::GetOpenFileNames(QWidget* parent,
                                                       const FileRequest& request) {
    QFileDialog dialog(parent, request.caption, request.folder, request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Several files are only ever existing ones: a typed name that names
    // none stays in the dialog.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    ShowWholeSizesAndDates(dialog);
    AddToSidebar(dialog, request.sidebar);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QStringList chosen = dialog.selectedFiles();
    chosen.removeAll(QString());
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

std::optional<QString> QtDialogs::GetExistingFolder(QWidget* parent, const FileRequest& request) {
    QFileDialog dialog(parent, request.caption, request.folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    ShowWholeSizesAndDates(dialog);
    AddToSidebar(dialog, request.sidebar);
    return ChosenPath(dialog);
}

namespace {
QtDialogs& RealDialogs() {
    static QtDialogs real;
    return real;
}
Dialogs* current = nullptr;
} // namespace

Dialogs& dialogs() {
    return current ? *current : RealDialogs();
}

void setDialogs(Dialogs* replacement) {
    current = replacement;
}

} // namespace sealora
