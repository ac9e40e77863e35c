#pragma once

#include "file_replace.h"
#include "settings_host.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <vector>

namespace sealora {

// One settings file held in memory as its lines. Each line keeps the bytes it
// was read with and its own terminator, so writing a key changes only the line
// of that key (or adds lines) and every other line goes back to disk byte for
// byte.
//
// The lines point into the file's bytes rather than holding copies, and the
// first section of each name and the first key of each name in it are
// indexed, so that loading costs time in proportion to the file and a few
// times its size in memory, and each lookup costs about the same however
// large the file is.
class IniDocument {
public:
    // Code page 932 is the settings file's own encoding; the others are kept
    // when a file arrives in them (a byte-order mark says which).
    enum class Encoding { Cp932, Utf16Le, Utf16Be, Utf8 };

    // Longest value a read gives, in UTF-16 units.
    static constexpr qsizetype MaxValueLength = 2047;

    IniDocument() = default;

    // Code page 932 unless the bytes begin with the byte-order mark of
    // UTF-16LE, UTF-16BE or UTF-8.
    static IniDocument FromBytes(const QByteArray& bytes);
    QByteArray ToBytes() const;

    // Largest file read, in bytes: far above any settings file the program
    // writes, and low enough that a link to an endless device or a huge file
    // is refused before it takes the memory.
    static constexpr qsizetype MaxFileSize = qsizetype(128) * 1024 * 1024;

    // nullopt when the file does not exist or the user may not read it.
    // Throws SettingsFileRefused when the path names something that is no
    // regular file (a FIFO, a device, a folder), a file over MaxFileSize, or
    // cannot be resolved (a loop of symbolic links): such a file is not to be
    // taken for a missing one and then overwritten.
    static std::optional<IniDocument> Read(const QString& path);

    // The document to write keys into: the file's content, or an empty
    // document when the file does not exist yet. Throws SettingsError when the
    // file exists but cannot be read, so that a write never replaces content it
    // could not see.
    static IniDocument ReadForWriting(const QString& path);

    // Replaces the file with this document (ReplaceFileAtomically), or throws
    // SettingsError "%s に書き込めません" without touching the file.
    void Commit(const QString& path) const;

    Encoding encoding() const { return encoding_; }

    // The value of the first `key` in the first `section` (ASCII letters of
    // both names matched in either case), or nullopt when there is none.
    std::optional<QString> Value(QStringView section, QStringView key) const;

    // Writes key=value: over the key's line when the section holds the key,
    // else after the section's last non-blank line, else in a new section at
    // the end. A CR, LF or NUL ends the value (and the names), so no value can
    // add lines. Writing the value the key already reads leaves its line as it
    // is. A character that code page 932 cannot hold turns the whole document
    // into UTF-16LE instead of being lost, unless some line holds bytes that
    // only the code page can keep; then it is written as "?".
    void SetValue(QStringView section, QStringView key, QStringView value);

private:
    enum class Kind : quint8 { Other, Section, Key };
    enum class Eol : quint8 { None, Cr, Lf, CrLf };

    struct Line {
        qsizetype begin = 0; // offset of its bytes in bytes_ or added_
        quint32 size = 0;    // byte count without the terminator
        Eol eol = Eol::None;
        Kind kind = Kind::Other;
        bool blank = false; // nothing but spaces and tabs
        bool added = false; // bytes in added_ (a line written since reading)
    };

    // A name's hash (ASCII letters folded) and the line that holds it.
    struct IndexEntry {
        quint32 hash;
        quint32 line;
        friend bool operator<(const IndexEntry& a, const IndexEntry& b) {
            return a.hash != b.hash ? a.hash < b.hash : a.line < b.line;
        }
    };

    // What a line's text is, read as the profile functions read it.
    struct Parsed {
        Kind kind = Kind::Other;
        bool blank = false;
        QStringView name;
        qsizetype equals = -1; // where the value starts, less one
    };
    static Parsed Parse(QStringView text);

    void Write(QStringView section, QStringView key, QStringView value);
    QByteArrayView RawOf(const Line& line) const;
    QString TextOf(qsizetype index) const;
    QString Decode(QByteArrayView raw) const;
    // Decode into `out`, reusing its memory where the encoding allows.
    void DecodeInto(QByteArrayView raw, QString& out) const;
    // nullopt when the document's encoding cannot hold `text`.
    std::optional<QByteArray> Encode(QStringView text) const;
    // `text` in the document's encoding, switching to UTF-16LE or writing "?"
    // where the encoding cannot hold it. The line `replacing` is about to be
    // overwritten, so what it holds now does not hold back a switch.
    QByteArray EncodeForWriting(QStringView text, qsizetype replacing = -1);
    QByteArrayView EolBytes(Eol eol) const;
    // Re-encodes every line as UTF-16LE; false (nothing changed) when some
    // line other than `replacing` holds bytes that would not survive it.
    bool ConvertToUtf16Le(qsizetype replacing = -1);

    Line MakeLine(const QString& text, const QByteArray& raw, Eol eol);
    // Lines from `index` on move one place down to make room for `line`.
    void InsertLine(qsizetype index, const Line& line);

    struct IndexCandidates {
        std::vector<IndexEntry> sections;
        std::vector<IndexEntry> keys;
        bool inSection = false;
        quint32 sectionHash = 0;
    };
    // Notes a line for the index (and a section line in sectionLines_).
    void AddCandidate(IndexCandidates& c, quint32 line, const Parsed& p);
    void BuildIndex(IndexCandidates candidates);
    // Builds the index anew from the lines: after a write that put "?" into
    // a name, the name the file holds is no longer the name written.
    void Reindex();
    // Line of the first section named `section`, or -1.
    qsizetype FindSection(QStringView section) const;
    // Line of the first `key` of the section at line `sectionLine`, or -1;
    // `text` receives the line's text.
    qsizetype FindKey(qsizetype sectionLine, QStringView section, QStringView key,
                      QString* text = nullptr) const;
    // The section line a line belongs to, or -1 before the first section.
    qsizetype OwnerSection(qsizetype line) const;
    void AddKeyToIndex(quint32 sectionHash, QStringView key, qsizetype line);

    Encoding encoding_ = Encoding::Cp932;
    QByteArray mark_;       // the byte-order mark that begins the file
    QByteArray bytes_;      // the file as read, byte-order mark included
    QByteArray added_;      // bytes of the lines written since
    QByteArray tail_;       // an odd last byte of a UTF-16 file
    bool lossy_ = false;    // the last write put "?" for what the encoding cannot hold
    std::vector<Line> lines_;
    std::vector<quint32> sectionLines_; // every section line, in order
    std::vector<IndexEntry> sections_;  // first section of each name, by hash
    std::vector<IndexEntry> keys_; // first key of each name in those sections, by hash
};

// A settings file that is there but cannot be read as one (see
// IniDocument::Read). Its message names the file and the reason.
class SettingsFileRefused : public SettingsError {
public:
    using SettingsError::SettingsError;
};

// ASCII-case-insensitive comparison of section and key names: other letters
// (full-width, half-width katakana) are compared exactly.
bool SameIniName(QStringView a, QStringView b);

} // namespace sealora
