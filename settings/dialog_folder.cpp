#include "dialog_folder.h"

#include "code_page.h"
#include "ini_document.h"
#include "settings_keys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace sealora {

namespace {

bool IsFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

DialogFolderEnvironment CurrentDialogFolderEnvironment() {
    // Qt reads user-dirs.dirs as xdg-user-dir does, but names ~/Documents
    // where the file names nothing (xdg-user-dir would say $HOME); either
    // way the folder may not exist, which DialogStartFolder checks.
    return {QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDir::homePath()};
}

QString DialogStartFolder(const std::optional<QString>& remembered,
                          const DialogFolderEnvironment& env) {
    if (remembered && IsFolder(*remembered))
        return *remembered;
    if (IsFolder(env.documents))
        return env.documents;
    return env.home;
}

QString DialogSaveFolder(const std::optional<QString>& remembered,
                         const DialogFolderEnvironment& env) {
    if (remembered && CanWriteInFolder(*remembered))
        return *remembered;
    if (CanWriteInFolder(env.documents))
        return env.documents;
    return env.home;
}

bool CanWriteInFolder(const QString& path) {
    // access() rather than the permission bits: it also knows read-only
    // mounts and the rights of root.
    return IsFolder(path) && ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

std::optional<QString> RememberedDialogFolder(const QString& settingsPath) {
    try {
        const std::optional<IniDocument> doc = IniDocument::Read(settingsPath);
        if (!doc)
            return std::nullopt;
        std::optional<QString> folder = doc->Value(keys::SectionPar, keys::KeyDialogFolder);
        if (!folder || folder->isEmpty())
            return std::nullopt;
        return folder;
    } catch (const SettingsError&) {
        return std::nullopt;
    }
}

bool RememberDialogFolder(const QString& settingsPath, const QString& chosenFile) {
    const QString folder = QFileInfo(chosenFile).absolutePath();
    // A value cut short on reading would name another folder.
    if (folder.size() > IniDocument::MaxValueLength)
        return false;
    try {
        IniDocument doc = IniDocument::ReadForWriting(settingsPath);
        if (doc.Value(keys::SectionPar, keys::KeyDialogFolder) == folder)
            return true;
        // A folder name the code page cannot hold would turn the whole file
        // into UTF-16 (or into question marks): not worth it for a
        // convenience, and the Windows program could no longer read it.
        if (doc.encoding() == IniDocument::Encoding::Cp932 && !codepage::EncodeCp932(folder))
            return false;
        doc.SetValue(keys::SectionPar, keys::KeyDialogFolder, folder);
        if (doc.Value(keys::SectionPar, keys::KeyDialogFolder) != folder)
            return false;
        doc.Commit(settingsPath);
        return true;
    } catch (const SettingsError&) {
        return false;
    }
}

QString ExamplesFolder(const QString& executableFolder) {
    const QString relative = QStringLiteral("sealora/examples");
    if (!executableFolder.isEmpty()) {
        const QString beside =
            QDir::cleanPath(executableFolder + QStringLiteral("/../share/") + relative);
        if (IsFolder(beside))
            return beside;
    }
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation, relative,
                                  QStandardPaths::LocateDirectory);
}

} // namespace sealora
