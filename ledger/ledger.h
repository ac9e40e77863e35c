#pragma once

// The seal ledger (印章使用簿): one JSON line per press, appended to a file
// in the user's data folder. Each line holds the SHA-256 of the line before
// it, so that a line removed or changed anywhere but at the very end is
// found when the ledger is read.

#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace sealora::ledger {

enum class Action { Clipboard, Image, Pdf };

// One press as the ledger keeps it.
struct Entry {
    QDateTime time; // local time with its offset from UTC
    QString kind;   // 角印, 丸印 or 日付印
    QString seal;   // SHA-256 of the seal's settings (digest.h)
    Action action = Action::Clipboard;
    QString file;   // the image or PDF written; empty for the clipboard
    QString input;  // SHA-256 of the PDF stamped
    QString output; // SHA-256 of the file written
    QString reason; // 理由, as the user typed it (may be empty)
    QString user;
    QString previous; // SHA-256 of the line before; zeros for the first

    friend bool operator==(const Entry&, const Entry&) = default;
};

// The file's name in the folder: $XDG_DATA_HOME/sealora/ (~/.local/share).
QString DefaultLedgerPath();

// The text of the action as the user reads it: 押印 (クリップボード),
// 画像として保存, PDFに押印.
QString ActionText(Action action);

// A read or append that did not happen. It says why in both languages: the
// windows speak Japanese whatever the locale, sealora-render the user's.
class LedgerError : public std::runtime_error {
public:
    LedgerError(const QString& english, const QString& japanese)
        : std::runtime_error(english.toStdString()), english_(english), japanese_(japanese) {}
    QString message() const; // as Localized chooses
    const QString& japanese() const { return japanese_; }

private:
    QString english_;
    QString japanese_;
};

// Appends `entry` (time, user and previous filled in here) as one line.
// Under an exclusive flock the last line is read, the new line is put
// together and written with one write to a file opened O_APPEND, then
// synced; a write that stops short (a full disk, a file size limit) is cut
// back, so a line is either whole or not there. A last line without its
// line end (a writer killed mid-line) is not chained on: the append is
// refused and says which line it is. Returns the entry as written.
Entry Append(const QString& path, Entry entry);

// What the first line that breaks the ledger is and why.
struct Break {
    int line = 0; // from 1
    enum class Kind { Torn, Unreadable, Unchained } kind = Kind::Unreadable;
    QString message(bool japanese) const; // "3 行目: …"
    QString message() const;              // as Localized chooses
};

struct Contents {
    // Every line that reads as an entry, with its line number, also past a
    // break: the window shows them all and says where the chain breaks.
    std::vector<std::pair<int, Entry>> entries;
    std::optional<Break> broken;
    int lines = 0;
};

// Reads and checks the whole ledger under a shared flock. A missing file
// is an empty ledger; one that cannot be read throws LedgerError.
Contents Read(const QString& path);

// Line forms, for the tests and the checker.
QByteArray ToLine(const Entry& entry); // without the line end
std::optional<Entry> FromLine(QByteArrayView line);
// The previous-line digest of the first line.
QString FirstPrevious();

} // namespace sealora::ledger
