#pragma once

#include <QString>

namespace sealora {

// An INI file read and written with the Windows profile semantics: CR LF
// lines, "[section]" lines, key = text before the first "=", ASCII-case-
// insensitive names, spaces and tabs trimmed, one pair of quotes stripped,
// values capped at 2047 characters. Writes replace the value in place, or add
// the key at the end of its section, or add the section at the end of the
// file; every other line keeps its bytes. Code page 932, or UTF-16LE when the
// file starts with its byte-order mark.
//
// No state is cached between calls: every read opens and parses the file,
// every write replaces it atomically. A write that the file system refuses
// throws SettingsError "%s に書き込めません".
class IniFile {
public:
    explicit IniFile(QString path) : path_(std::move(path)) {}

    const QString& path() const { return path_; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    int ReadInteger(const QString& section, const QString& key, int def) const;
    void WriteString(const QString& section, const QString& key, const QString& value) const;
    void WriteInteger(const QString& section, const QString& key, int value) const;

private:
    QString path_;
};

} // namespace sealora
