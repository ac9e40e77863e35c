#pragma once

#include "file_replace.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace sealora {

// One settings file held in memory as its lines. Each line keeps the bytes it
// was read with and its own terminator, so writing a key changes only the line
// of that key (or adds lines) and every other line goes back to disk byte for
// byte.
class IniDocument {
public:
    enum class Encoding { Cp932, Utf16Le };

    // Longest value a read gives, in UTF-16 units.
    static constexpr qsizetype MaxValueLength = 2047;

    IniDocument() = default;

    // Code page 932 unless the bytes begin with the UTF-16LE byte-order mark.
    static IniDocument FromBytes(const QByteArray& bytes);
    QByteArray ToBytes() const;

    // nullopt when the file does not exist or cannot be read.
    static std::optional<IniDocument> Read(const QString& path);

    // The document to write keys into: the file's content, or an empty
    // document when the file does not exist yet. Throws SettingsError when the
    // file exists but cannot be read, so that a write never replaces content it
    // could not see.
    static IniDocument ReadForWriting(const QString& path);

    // Replaces the file with this document in one atomic step (written beside
    // it and renamed over it), or throws SettingsError "%s に書き込めません"
    // without touching the file.
    void Commit(const QString& path) const;

    Encoding encoding() const { return encoding_; }

    // The value of the first `key` in the first `section` (ASCII letters of
    // both names matched in either case), or nullopt when there is none.
    std::optional<QString> Value(QStringView section, QStringView key) const;

    // Writes key=value: over the key's line when the section holds the key,
    // else after the section's last non-blank line, else in a new section at
    // the end. A CR, LF or NUL ends the value (and the names), so no value can
    // add lines. A character that code page 932 cannot hold turns the whole
    // document into UTF-16LE instead of being lost.
    void SetValue(QStringView section, QStringView key, QStringView value);

private:
    enum class Kind { Other, Section, Key };

    struct Line {
        QByteArray raw; // bytes without the terminator, in the document's encoding
        QByteArray eol; // the terminator as read: CR LF, LF, CR or nothing
        QString text;   // raw decoded
        Kind kind = Kind::Other;
        bool blank = false; // nothing but spaces and tabs
        QString name;       // section name or key name
        QString value;      // key value as a read gives it
    };

    static void Classify(Line& line);
    // A new line with the CR LF terminator; `raw` is `text` encoded.
    Line MakeLine(const QString& text, const QByteArray& raw) const;
    // nullopt when the document's encoding cannot hold `text`.
    std::optional<QByteArray> Encode(QStringView text) const;
    QByteArray NewLineTerminator() const;
    void ConvertToUtf16Le();
    // Index of the first section line named `section`, or -1.
    qsizetype FindSection(QStringView section) const;

    Encoding encoding_ = Encoding::Cp932;
    std::vector<Line> lines_;
};

// ASCII-case-insensitive comparison of section and key names: other letters
// (full-width, half-width katakana) are compared exactly.
bool SameIniName(QStringView a, QStringView b);

} // namespace sealora
