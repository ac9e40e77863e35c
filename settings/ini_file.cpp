/*
 * Reads and writes single keys by loading the whole file into an IniDocument on each call;
 * integers travel as text through the same path.
 */
#include "ini_file.h"

#include "colour_text.h"
#include "ini_document.h"

namespace sealora {

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const std::optional<IniDocument> doc = IniDocument::Read(path_);
    // A missing or unreadable file gives def, but a refused one, such as a folder, throws
    // SettingsFileRefused to the caller.
    if (!doc)
        return def;
    return doc->Value(section, key).value_or(def);
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    const std::optional<IniDocument> doc = IniDocument::Read(path_);
    if (!doc)
        return def;
    const std::optional<QString> text = doc->Value(section, key);
    if (!text)
        return def;
    // Text that ParseIniInteger rejects counts as missing, so def comes back.
    return ParseIniInteger(*text).value_or(def);
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) const {
    IniDocument doc = IniDocument::ReadForWriting(path_);
    doc.SetValue(section, key, value);
    doc.Commit(path_);
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value) const {
    WriteString(section, key, QString::number(value));
}

} // namespace sealora
