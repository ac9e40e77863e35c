#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where the file dialogs open. The program folder is hidden under
// ~/.config, so a picture or a named copy saved there is lost to the user:
// the dialogs open in the folder the user last took a file from or put one
// in, remembered in the settings file, and before that in the user's
// documents folder.
namespace sealora {

struct DialogFolderEnvironment {
    QString documents; // the documents folder user-dirs.dirs names; may not exist
    QString home;      // $HOME
};

// The environment of the running program: Qt's documents location (which
// reads user-dirs.dirs, and gives ~/Documents when it names none) and the
// home folder.
DialogFolderEnvironment CurrentDialogFolderEnvironment();

// The folder a file dialog opens in: the remembered folder while it is an
// existing folder, else the documents folder while it exists, else home.
QString DialogStartFolder(const std::optional<QString>& remembered,
                          const DialogFolderEnvironment& env);

// The folder a save dialog opens in: as DialogStartFolder, but a folder the
// user cannot write in (the shipped examples, a read-only mount) is passed
// over, so that the first save does not fail there. Home is the last
// answer whatever it allows.
QString DialogSaveFolder(const std::optional<QString>& remembered,
                         const DialogFolderEnvironment& env);

// Whether a new file can be made in `path`: an existing folder the user may
// write in and enter (read-only mounts and root's rights included).
bool CanWriteInFolder(const QString& path);

// The remembered folder of the settings file at `settingsPath`; nullopt when
// it holds none or cannot be read.
std::optional<QString> RememberedDialogFolder(const QString& settingsPath);

// Remembers the folder of `chosenFile` in the settings file. A file that
// never saw a dialog used never gets the key. The folder is only a
// convenience: when it cannot be written (a name the file's code page cannot
// hold, a refused write) the file stays as it was and false is returned,
// without a message.
bool RememberDialogFolder(const QString& settingsPath, const QString& chosenFile);

// The example seals shipped with the program: share/sealora/examples beside
// the executable's bin folder, else the first one on the XDG data path.
// Empty when there is none.
QString ExamplesFolder(const QString& executableFolder);

} // namespace sealora
