#pragma once

#include "file_replace.h"
#include "settings_host.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace sealora {

// One settings file held in memory. Each line keeps the bytes it was read
// with and its own terminator, so writing a key changes only the line of that
// key (or adds lines) and every other line goes back to disk byte for byte.
//
// The file's bytes are the document: a line read from the file is known by
// the offset where it begins, and nothing is kept per line. Lines written
// since reading are held apart and laid over the file's bytes (a line
// replaced, lines added after a line). Only the first section of each name
// is indexed on reading, and names that repeat are merged while the index is
// built. The keys of a section are indexed when that section is first looked
// into (the first key of each name): a file holds the program's few sections
// among any number of others, and the lines of those others are never
// decoded, only passed over for their section lines, and go back to disk as
// the bytes they were read as. So the memory of a loaded document stays
// within the file's size and an index as large as the distinct names it
// reads, whatever the shape of its lines, and each lookup costs about the
// same however large the file is. A lookup may add to the index, so a
// document is read by one thread at a time. Files must be smaller than
// 2 GiB (the offsets are 32-bit).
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

    // nullopt when the file does not exist, or has been set aside
    // (SetAsideUnreadableFile; it is not even looked at then). Throws
    // SettingsFileRefused when the path names something that is there but
    // cannot be read: no regular file (a FIFO, a device, a folder), a file
    // over MaxFileSize, a loop of symbolic links, a file the user may not
    // read, a read that fails (EIO). Such a file is not to be taken for a
    // missing one and then overwritten.
    static std::optional<IniDocument> Read(const QString& path);

    // The document to write keys into: the file's content, or an empty
    // document when the file does not exist yet. Throws SettingsError when the
    // file exists but cannot be read, or has been set aside, so that a write
    // never replaces content it could not see.
    static IniDocument ReadForWriting(const QString& path);

    // Replaces the settings file with this document (ReplaceFileAtomically,
    // FileUse::Settings), or throws SettingsError "%s に書き込めません"
    // without touching the file (always for a file set aside).
    void Commit(const QString& path) const;

    Encoding encoding() const { return encoding_; }

    // The value of the first `key` in the first `section` (ASCII letters of
    // both names matched in either case), or nullopt when there is none.
    std::optional<QString> Value(QStringView section, QStringView key) const;

    // True when the document holds a section named `section` (matched as
    // Value matches it), found through the index without reading the lines.
    bool HasSection(QStringView section) const;

    // Writes key=value: over the key's line when the section holds the key,
    // else after the section's last non-blank line, else in a new section at
    // the end. A CR, LF or NUL ends the value (and the names), so no value can
    // add lines. Writing the value the key already reads leaves its line as it
    // is. A character that code page 932 cannot hold turns the whole document
    // into UTF-16LE instead of being lost, unless some line holds bytes that
    // only the code page can keep; then it is written as "?".
    void SetValue(QStringView section, QStringView key, QStringView value);

    // The keys of the first `section` in the order of the document, each
    // name once with the value Value() reads for it, at most `limit` of them
    // (a section that lists data, not fixed keys).
    std::vector<std::pair<QString, QString>> Entries(QStringView section, int limit) const;

private:
    enum class Kind : quint8 { Other, Section, Key };
    enum class Eol : quint8 { None, Cr, Lf, CrLf };

    // A line as it stands: where its bytes are and how it ends.
    struct Line {
        qsizetype begin = 0; // offset of its bytes in bytes_ or added_
        qsizetype size = 0;  // byte count without the terminator
        Eol eol = Eol::None;
        bool added = false; // bytes in added_ (a line written since reading)
    };

    // A line is named by a 32-bit reference: the offset where a line of the
    // file begins in bytes_, or ExtraBit with the number of a written line.
    static constexpr quint32 ExtraBit = 0x80000000u;
    static constexpr quint32 NoLine = 0xFFFFFFFFu;

    // A line written since reading.
    struct Extra {
        Line line;
        // The line of the file it follows (after_), or NoLine when it
        // replaces one (replaced_) or the file has no lines.
        quint32 anchor = NoLine;
        quint32 owner = NoLine; // the section line of a key line
    };

    // A name's hash (ASCII letters folded) and the line that holds it.
    struct IndexEntry {
        quint32 hash;
        quint32 line;
    };

    // What a line's text is, read as the profile functions read it.
    struct Parsed {
        Kind kind = Kind::Other;
        bool blank = false;
        QStringView name;
        qsizetype equals = -1; // where the value starts, less one
    };
    static Parsed Parse(QStringView text);
    // The same for a line's bytes; only what the answer needs is decoded
    // into `text` (the bytes before "=" of a key line), and `name` points
    // into `text`. `equals` is not set.
    Parsed ParseRaw(QByteArrayView raw, QString& text) const;
    // False for a line that cannot be a section line: its first character
    // other than a space or tab is not "[".
    bool MayBeSection(QByteArrayView raw) const;

    // Where the line of the file that begins at byte `begin` ends.
    struct Span {
        qsizetype size; // bytes without the terminator
        Eol eol;
        qsizetype next; // where the next line begins
    };
    Span ScanLine(qsizetype begin) const;
    Line LineAt(quint32 ref) const;
    // Calls f(ref, line) for each line from `from` on, in the order of the
    // document, until f returns false.
    template <typename F>
    void Walk(quint32 from, F&& f) const;
    template <typename F>
    void WalkAll(F&& f) const;

    void Write(QStringView section, QStringView key, QStringView value);
    QByteArrayView RawOf(const Line& line) const;
    QString Decode(QByteArrayView raw) const;
    // Decode into `out`, reusing its memory where the encoding allows.
    void DecodeInto(QByteArrayView raw, QString& out) const;
    // nullopt when the document's encoding cannot hold `text`.
    std::optional<QByteArray> Encode(QStringView text) const;
    // `text` in the document's encoding, or "?" where the encoding cannot
    // hold a character (which sets lossy_).
    QByteArray EncodeOrLossy(QStringView text);
    // `text` in the document's encoding; where the encoding cannot hold it,
    // the document turns into UTF-16LE and nullopt says that every line
    // reference taken before is gone, or else "?" stands in. The line
    // `replacing` is about to be overwritten, so what it holds now does not
    // hold back a switch.
    std::optional<QByteArray> EncodeForWriting(QStringView text, quint32 replacing = NoLine);
    QByteArrayView EolBytes(Eol eol) const;
    // Re-encodes every line as UTF-16LE; false (nothing changed) when some
    // line other than `replacing` holds bytes that would not survive it.
    bool ConvertToUtf16Le(quint32 replacing = NoLine);

    Line MakeLine(const QByteArray& raw, Eol eol);
    // Puts `line` where the line `ref` was.
    void SetLine(quint32 ref, const Line& line);
    // Adds `line` right after the line `ref` (NoLine: into an empty
    // document) and returns its reference.
    quint32 InsertAfter(quint32 ref, const Line& line, quint32 owner);
    // The document's last line, or NoLine.
    quint32 LastLine() const;
    // The section's last non-blank line (the section line itself when all
    // its lines are blank).
    quint32 LastLineOfSection(quint32 sectionLine);

    // Builds the index of sections from the lines: on reading, and after a
    // write that put "?" into a name, when the name the file holds is no
    // longer the name written. The keys are forgotten, to be indexed again
    // section by section.
    void BuildIndex();
    // Indexes the keys of the section at line `sectionLine` (a first
    // section of its name, whose name hashes to `sectionHash`).
    void IndexKeysOf(quint32 sectionLine, quint32 sectionHash) const;
    bool KeysIndexed(quint32 sectionLine) const;
    void MarkKeysIndexed(quint32 sectionLine) const;
    // Sorts `v` by hash and keeps only the first line of each name (each
    // name per section, with `perSection`).
    void KeepFirstOfEachName(std::vector<IndexEntry>& v, bool perSection) const;
    QString NameOf(quint32 ref) const;
    // Line of the first section named `section`, or NoLine.
    quint32 FindSection(QStringView section) const;
    // Line of the first `key` of the section at line `sectionLine`, or
    // NoLine; `text` receives the line's text.
    quint32 FindKey(quint32 sectionLine, QStringView section, QStringView key,
                    QString* text = nullptr) const;
    // The indexed section a key line of the index belongs to.
    quint32 OwnerSection(quint32 ref) const;
    void AddKeyToIndex(quint32 sectionHash, QStringView key, quint32 ref);

    Encoding encoding_ = Encoding::Cp932;
    qsizetype unit_ = 1;    // bytes per code unit: 2 in UTF-16
    QByteArray mark_;       // the byte-order mark that begins the file
    QByteArray bytes_;      // the file as read, byte-order mark included
    qsizetype bodyBegin_ = 0; // the lines are bytes_[bodyBegin_, bodyEnd_)
    qsizetype bodyEnd_ = 0;
    quint32 lastFileLine_ = NoLine; // the last line of the file as read
    qsizetype lineBound_ = 1; // no more lines than this in the file as read
    QByteArray added_;      // bytes of the lines written since
    QByteArray tail_;       // an odd last byte of a UTF-16 file
    bool lossy_ = false;    // the last write put "?" for what the encoding cannot hold
    std::vector<Extra> extra_;                        // lines written since reading
    std::map<quint32, quint32> replaced_;             // line of the file -> extra_
    std::map<quint32, std::vector<quint32>> after_;   // line of the file -> extra_ after it
    std::map<quint32, quint32> sectionEnds_;          // section line -> LastLineOfSection
    std::vector<IndexEntry> sections_;  // first section of each name, by hash
    std::vector<quint32> firstSections_; // their lines, in order of reference
    // First key of each name in the sections looked into, by hash; and the
    // lines of those sections, in order of reference.
    mutable std::vector<IndexEntry> keys_;
    mutable std::vector<quint32> keyedSections_;
};

// A settings file that is there but cannot be read as one (see
// IniDocument::Read). Its message names the file and the reason.
class SettingsFileRefused : public SettingsError {
public:
    SettingsFileRefused(const QString& message, const QString& reason, int error)
        : SettingsError(message, error), reason_(reason) {}
    // Why it cannot be read ("読み込む権限がありません").
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

// Sets aside a settings file the program found there but could not read
// (`refused` says why): for the rest of the run nothing reads it (Read gives
// nullopt without touching it) and nothing writes it (ReadForWriting, Commit
// and CopySettingsFile refuse it, naming the reason). The program goes on
// with the defaults, and writing those over a file it never saw would lose
// whatever the user keeps there, even once the file can be read again.
void SetAsideUnreadableFile(const QString& path, const SettingsFileRefused& refused);
// True when `path` names a file set aside.
bool IsSetAside(const QString& path);
// The error every write to a file set aside throws.
[[noreturn]] void ThrowSetAsideWrite(const QString& path);

// ASCII-case-insensitive comparison of section and key names: other letters
// (full-width, half-width katakana) are compared exactly.
bool SameIniName(QStringView a, QStringView b);

} // namespace sealora
