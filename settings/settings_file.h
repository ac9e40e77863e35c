#pragma once

#include "ini_document.h"
#include "seal_kinds.h"
#include "seal_settings.h"
#include "settings_host.h"

#include <QString>

namespace sealora {

// Reads a settings file into `seal` and `options`, applying the window
// geometry to `host` first. A bad colour value throws SettingsError after the
// keys before it have been stored; a missing file is created empty.
void LoadSettings(const QString& path, SealSettings& seal, ProgramOptions& options,
                  SettingsHost& host);

// Writes the designer's result: position from `host`, every field of
// `working` but its cell texts, the cell texts of `current`, and the options.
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

// Copies source over destination. On failure shows "API FileCopy Error",
// leaves the destination as it was and returns false. `use` says who reads
// the destination: FileUse::Settings for STAMP.INI and TEMP.INI, which may
// be written in place, FileUse::Output for a named copy (*.STP).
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
// what the drawing takes; a bad colour throws SettingsError.
void LoadSealKinds(const IniDocument& doc, SealKinds& kinds);
void LoadSealKinds(const QString& path, SealKinds& kinds);
// Writes each key whose value differs from DefaultSealKinds() or that the
// file already holds, so a file that never used the kinds stays as it was.
// The [元号] section is the user's: it is never written.
void SaveSealKinds(IniDocument& doc, const SealKinds& kinds);
void SaveSealKinds(const QString& path, const SealKinds& kinds);

// The same routines over the program-wide instances and ProgramFolder + "STAMP.INI".
// LoadSettings(host) loads the seal kinds (program::Kinds) too.
QString SettingsFilePath();
void LoadSettings(SettingsHost& host);
void SaveSealKinds();
void SaveSettings(const SettingsHost& host);
void SaveWindowPosition(const SettingsHost& host);
void SaveStampImageOptions();

} // namespace sealora
