#pragma once

#include "ini_document.h"
#include "seal_kinds.h"
#include "seal_settings.h"
#include "settings_host.h"

#include <QString>

#include <vector>

namespace sealora {

// What a load throws when it has gone to its end but some values could not
// be read: each of them got its key's default, every other key is in force.
// The message names each value and its key, one after the other.
class DefaultsTaken : public SettingsError {
public:
    // A colour value that is no colour.
    struct Unread {
        QString section;
        QString key;
        QString problem; // "'dark' は整数ではありません"
    };

    explicit DefaultsTaken(std::vector<Unread> unread);
    // The whole file could not be read: `message` says why.
    explicit DefaultsTaken(const QString& message) : SettingsError(message) {}
    const std::vector<Unread>& unread() const { return unread_; }

private:
    std::vector<Unread> unread_;
};

// Reads a settings file into `seal` and `options`, applying the window
// geometry to `host` first; a missing file is created empty. A colour value
// that is no colour gets the key's default, and once every key has been read
// DefaultsTaken names it.
void LoadSettings(const QString& path, SealSettings& seal, ProgramOptions& options,
                  SettingsHost& host);

// Writes the designer's result: position from `host`, every field of
// `working` but its cell texts, the cell texts of `current`, and the options.
// A colour key whose text in the file is no colour keeps that text while the
// colour to write is the default the load gave it: a save never writes a value
// that was never loaded (the kinds' SaveSealKinds keeps the same rule).
void SaveSettings(const QString& path, const SealSettings& working,
                  const SealSettings& current, const ProgramOptions& options,
                  const SettingsHost& host);

// Writes the four FPos_ keys from the host's geometry.
void SaveWindowPosition(const QString& path, const SettingsHost& host);

// Writes the stamp's two image options (transparent, resolution) when they
// are switched: a file that does not hold a key gets it only once its value
// differs from the default.
void SaveStampImageOptions(const QString& path, const ProgramOptions& options);
void SaveStampImageOptions(IniDocument& doc, const ProgramOptions& options);

// Writes ｶﾞｲﾄﾞMSG alone, as soon as the guide's check box or the menu switch
// changes it: the box promises "from now on", which a flag kept in memory
// until the next designer OK would not keep.
void SaveGuideMessage(const QString& path, const ProgramOptions& options);

// Writes 押印記録 alone when its menu item switches it: the only moment the
// key is written into a file that does not hold it yet.
void SaveSealLedger(const QString& path, const ProgramOptions& options);

// Copies source over destination. On failure shows "API FileCopy Error",
// leaves the destination as it was and returns false. `use` says who reads
// the destination: FileUse::Settings for STAMP.INI and TEMP.INI, which may
// be written in place, FileUse::Output for a named copy (*.STP). A named
// copy that cannot be written adds the reason on a second line.
bool CopySettingsFile(const QString& source, const QString& destination, FileUse use,
                      SettingsHost& host);

// The same two over a file already in memory: no file is read, created or
// written.
void LoadSettings(const IniDocument& doc, SealSettings& seal, ProgramOptions& options,
                  SettingsHost& host);
void SaveSettings(IniDocument& doc, const SealSettings& working, const SealSettings& current,
                  const ProgramOptions& options, const SettingsHost& host);

// The seal kind in force and the settings of the 丸印 and the 日付印, with
// the era table ([元号] over the built-in eras). Loading clamps values to
// what the drawing takes; a bad colour gets its default and throws
// DefaultsTaken at the end.
void LoadSealKinds(const IniDocument& doc, SealKinds& kinds);
void LoadSealKinds(const QString& path, SealKinds& kinds);
// Writes each key whose value differs from DefaultSealKinds() or that the
// file already holds, so a file that never used the kinds stays as it was.
// The [元号] section is the user's: it is never written.
void SaveSealKinds(IniDocument& doc, const SealKinds& kinds);
void SaveSealKinds(const QString& path, const SealKinds& kinds);

// The same routines over the program-wide instances and ProgramFolder + "STAMP.INI".
// LoadSettings(host) loads the seal kinds (program::Kinds) too. A file there
// that cannot be read is set aside for the rest of the run
// (SetAsideUnreadableFile): the defaults are loaded and DefaultsTaken says
// why, and from then on every write to the file is refused with the reason.
QString SettingsFilePath();
void LoadSettings(SettingsHost& host);
void SaveSealKinds();
void SaveSettings(const SettingsHost& host);
void SaveWindowPosition(const SettingsHost& host);
void SaveStampImageOptions();
void SaveGuideMessage();
void SaveSealLedger();

} // namespace sealora
