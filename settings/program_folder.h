#pragma once

#include <QString>

// Where the program keeps STAMP.INI on Linux. The Windows program used the
// folder of its executable; an installed program cannot write there, so the
// folder is resolved once at start-up: a folder named on the command line, a
// portable copy that already keeps its settings beside the executable, or
// the user's XDG configuration folder.
namespace sealora {

struct FolderEnvironment {
    QString executableFolder; // the folder of the running executable
    QString xdgConfigHome;    // $XDG_CONFIG_HOME, empty when unset
    QString home;             // $HOME
};

struct FolderChoice {
    QString folder; // absolute, without a trailing separator; empty on failure
    QString error;  // one line for the user when `folder` is empty
};

// Resolves the program folder. `option` is the folder given with --folder,
// empty when none was given. The XDG folder is created when it is missing;
// a folder that cannot be written is refused, so that the program never
// starts where it could not even store its window position at exit.
FolderChoice ResolveProgramFolder(const QString& option, const FolderEnvironment& env);

// The two halves of ResolveProgramFolder, for a start that must not leave a
// folder behind when it ends before a window can open: the choice with
// every refusal that needs nothing made (the XDG folder may not exist yet),
// and the making of the chosen folder, which answers the error line, or
// nothing when the folder is there and can be written.
FolderChoice ChooseProgramFolder(const QString& option, const FolderEnvironment& env);
QString MakeProgramFolder(const QString& folder);

// The path of the settings file `name` ("STAMP.INI", "TEMP.INI") in
// `folder` (with or without a trailing separator). A file copied from
// Windows may carry any letter case: when `name` itself is missing and
// exactly one file in the folder matches it ignoring ASCII case, that file
// is used under its own name. Otherwise the path of `name`.
QString SettingsFileIn(const QString& folder, const QString& name);

} // namespace sealora
