#pragma once

#include "dialog_folder.h"
#include "seal_kinds.h"
#include "seal_settings.h"

#include <QString>

#include <optional>
#include <vector>

// The 印の切り替え list: the user's saved seals, the *.STP files of one
// folder, switched between through the same load as 設定ﾌｧｲﾙ読み込み. An
// office keeps a 社印, a 代表者印, a 認印 and a 日付印 at hand this way
// instead of looking each up in a file dialog.
namespace sealora {

// Where the list is kept until the user chooses another folder: 印影 in the
// documents folder (in home when there is no documents folder name), where
// users look for their files, not in the hidden program folder. It is made
// only when a seal is first saved into it.
QString DefaultSealListFolder(const DialogFolderEnvironment& env);

// The folder the settings file names for the list; nullopt when it names
// none (or an empty one) or cannot be read.
std::optional<QString> StoredSealListFolder(const QString& settingsPath);

// The list's folder: the stored one, else the default.
QString SealListFolder(const QString& settingsPath, const DialogFolderEnvironment& env);

// Stores the folder the user chose; the key is written only from here, so a
// file whose user never changed the folder never holds it. Throws
// SettingsError when the file cannot take it.
void StoreSealListFolder(const QString& settingsPath, const QString& folder);

// Puts the key back to what `before` held, after a load has copied another
// file over the settings: the list stays where the user keeps it whichever
// seal is in force. A file that never held the key is not given one unless
// the loaded file brought it (it then holds the empty value, which names
// the default). Throws SettingsError when the file cannot be written.
void KeepSealListFolder(const QString& settingsPath, const std::optional<QString>& before);

struct SealListEntry {
    QString path;
    QString name; // the file name without its extension
};

// The list's most entries: a folder of thousands of files is not a list of
// seals, and each entry is read and drawn.
inline constexpr int MaxSealListEntries = 200;

// The *.STP files of `folder` (the extension in any letter case), regular
// files only (one that cannot be read too: its load says why), by name;
// empty when the folder does not exist.
std::vector<SealListEntry> SealListEntries(const QString& folder);

// One listed file as its picture needs it.
struct ListedSeal {
    bool readable = false; // false: `problem` says why
    QString problem;
    SealSettings seal = DefaultSeal();
    SealKinds kinds = DefaultSealKinds();
    bool guarded = false; // its start-up password check is on
};

// Reads a listed file without touching it or any other: no file is made,
// no interrupted save replayed, no window moved. Values that cannot be read
// get their defaults, as a load gives them.
ListedSeal ReadListedSeal(const QString& path);

} // namespace sealora
