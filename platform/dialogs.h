#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace sealora {

// The modal boxes and file dialogs the windows use. QtDialogs shows real
// ones; FakeDialogs (tests) answers from a queue and records what was shown.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A modal message with an OK button, centred on the screen.
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    // The same for an error that ended a command.
    virtual void ShowError(QWidget* parent, const QString& text) = 0;
    // A confirmation with the buttons "OK" and "キャンセル"; true only for OK.
    virtual bool ConfirmOkCancel(QWidget* parent, const QString& text, const QString& caption) = 0;

    struct FileRequest {
        QString caption;
        QString folder;
        QString filter;   // Qt name-filter text
        QString fileName; // initial name
        // Folders added to the dialog's sidebar (the examples, the
        // documents), one click away wherever the dialog opens.
        QStringList sidebar;
    };
    // The chosen full path, or nullopt when the user cancelled.
    virtual std::optional<QString> GetSaveFileName(QWidget* parent, const FileRequest& request) = 0;
    virtual std::optional<QString> GetOpenFileName(QWidget* parent, const FileRequest& request) = 0;
    // Several existing files at once; the one-file dialog where none is
    // given.
    virtual std::optional<QStringList> GetOpenFileNames(QWidget* parent,
                                                        const FileRequest& request) {
        std::optional<QString> one = GetOpenFileName(parent, request);
        if (!one)
            return std::nullopt;
        return QStringList{*one};
    }
    // A folder (request.fileName unused).
    virtual std::optional<QString> GetExistingFolder(QWidget* parent,
                                                     const FileRequest& request) = 0;
};

// The dialogs in use (QtDialogs unless a test installed others).
Dialogs& dialogs();
void setDialogs(Dialogs* replacement); // nullptr restores the real ones

} // namespace sealora
