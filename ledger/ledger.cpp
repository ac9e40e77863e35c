/*
 * Keeps the presses as a file of JSON lines chained by SHA-256, appending entries, reading them
 * back and finding the first line where the chain breaks. Append and Read share the line form of
 * ToLine and FromLine, and both take the link over a line's raw bytes without its line end. They
 * meet at the file itself, where an append asks for an exclusive flock and a read for a shared
 * one. An append that cannot be done is thrown as a LedgerError in two languages, whereas damage
 * met by Read is returned as a Break beside the entries.
 */
#include "ledger.h"

#include "digest.h"
#include "file_error.h"
#include "message_language.h"
#include "native_name.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sealora::ledger {
namespace {

// These words are stored in the file and matched by ActionFromKey, so changing one makes older
// lines unreadable. ActionText has the wording for the user.
const char* ActionKey(Action action) {
    switch (action) {
    case Action::Image:
        return "image";
    case Action::Pdf:
        return "pdf";
    case Action::Clipboard:
        break;
    }
    return "clipboard";
}

// Compares against ActionKey's own words, so both directions agree. A new Action has to join this
// list, or FromLine rejects its lines.
std::optional<Action> ActionFromKey(const QString& key) {
    for (Action a : {Action::Clipboard, Action::Image, Action::Pdf})
        if (key == QLatin1String(ActionKey(a)))
            return a;
    return std::nullopt;
}

// The account of the real user id comes first; USER serves only when that gives no name.
QString UserName() {
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

QString Echo(const QString& path) {
    return QuotedForMessage(path, MaxPathInMessage);
}

// `error` is an errno value, passed by value so that building the texts cannot change it.
[[noreturn]] void Fail(const QString& path, int error) {
    throw LedgerError(QStringLiteral("the seal ledger %1 cannot be written: %2")
                          .arg(Echo(path), FileErrorReasonEnglish(error)),
                      QStringLiteral("押印記録 %1 に書き込めません（%2）")
                          .arg(Echo(path), FileErrorReason(error)));
}

[[noreturn]] void FailRead(const QString& path, int error) {
    throw LedgerError(QStringLiteral("the seal ledger %1 cannot be read: %2")
                          .arg(Echo(path), FileErrorReasonEnglish(error)),
                      QStringLiteral("押印記録 %1 を読み込めません（%2）")
                          .arg(Echo(path), FileErrorReason(error)));
}

// Holds a descriptor and its flock until it goes.
class LockedFile {
public:
    // Takes over the descriptor: each way out of the caller, a throw included, closes it and so
    // gives up the lock.
    explicit LockedFile(int fd) : fd_(fd) {}
    ~LockedFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    int fd() const { return fd_; }
    bool lock(int how) {
        // flock waits for other holders, and a signal can end that wait with EINTR, so it is asked
        // again. On false, errno has the reason.
        while (::flock(fd_, how) != 0)
            if (errno != EINTR)
                return false;
        return true;
    }

private:
    int fd_;
};

// Fills all of `data` or returns false. pread may give fewer bytes than asked, hence the loop, and
// it leaves the descriptor's own offset alone. A file that ends early gives 0 without setting
// errno, which is why Append has EIO at hand.
bool ReadAt(int fd, char* data, size_t size, off_t at) {
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, size, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= size_t(got);
        at += got;
    }
    return true;
}

// The last line of a file of `size` bytes that ends in a line end, without
// that end; read backwards in pieces, so an old ledger costs no more than
// its last line.
std::optional<QByteArray> LastLine(int fd, off_t size) {
    QByteArray tail;
    off_t begin = size - 1; // the final '\n'
    constexpr off_t Piece = 4096;
    // For "ab\ncd\n" begin starts at 5, the piece is "ab\ncd", its last line end is at 2 and "cd"
    // is returned. When no earlier line end exists, begin reaches 0 and the whole of `tail` is the
    // line.
    while (begin > 0) {
        const off_t from = std::max<off_t>(0, begin - Piece);
        QByteArray piece(qsizetype(begin - from), '\0');
        if (!ReadAt(fd, piece.data(), size_t(piece.size()), from))
            return std::nullopt;
        const qsizetype end = piece.lastIndexOf('\n');
        // The line end may be the last byte of the piece; sliced then gives nothing and the line
        // is all in `tail`.
        if (end >= 0)
            return piece.sliced(end + 1) + tail;
        tail.prepend(piece);
        begin = from;
    }
    return tail;
}

// Reads from the descriptor's current offset, so nothing may have moved it before; ReadAt does
// not. A failure is thrown as a plain int holding errno, which callers must catch as int.
QByteArray WholeFile(int fd) {
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw errno;
        if (got == 0)
            return bytes;
        bytes.append(buffer, got);
    }
}

// Gives the number of an unfinished last line: "a\nb\nc" has two line ends, so the answer is 3. 0
// means the file could not be read.
int CountLines(int fd) {
    try {
        return int(WholeFile(fd).count('\n')) + 1;
    } catch (int) {
        return 0;
    }
}

// 2027-01-04T14:05:09+09:00: the offset always written out, +00:00 too,
// so that every line says which clock it was read from.
QString TimeWithOffset(const QDateTime& time) {
    // The sign is written apart from the digits, because dividing a negative offset would put a
    // minus into both fields. -12600 seconds gives 210 minutes and the text -03:30.
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// A relative XDG_DATA_HOME counts as unset, as the XDG base directory rules have it.
QString DefaultLedgerPath() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/sealora/ledger.jsonl");
}

QString ActionText(Action action) {
    switch (action) {
    case Action::Image:
        return QStringLiteral("画像として保存");
    case Action::Pdf:
        return QStringLiteral("PDFに押印");
    case Action::Clipboard:
        break;
    }
    return QStringLiteral("押印（クリップボード）");
}

// As long as a real digest, so that the first line passes FromLine's length check too.
QString FirstPrevious() {
    return QString(64, u'0');
}

// Empty optional fields are left out, and FromLine reads a missing key back as an empty string.
// The one-line form rests on compact JSON, which adds no line breaks and escapes one typed into
// the reason. QJsonObject sorts its keys, so the order of the inserts does not show in the line.
QByteArray ToLine(const Entry& e) {
    QJsonObject o;
    o.insert(QStringLiteral("time"), TimeWithOffset(e.time));
    o.insert(QStringLiteral("kind"), e.kind);
    o.insert(QStringLiteral("seal"), e.seal);
    o.insert(QStringLiteral("action"), QString::fromLatin1(ActionKey(e.action)));
    if (!e.file.isEmpty())
        o.insert(QStringLiteral("file"), e.file);
    if (!e.input.isEmpty())
        o.insert(QStringLiteral("input"), e.input);
    if (!e.output.isEmpty())
        o.insert(QStringLiteral("output"), e.output);
    if (!e.reason.isEmpty())
        o.insert(QStringLiteral("reason"), e.reason);
    o.insert(QStringLiteral("user"), e.user);
    o.insert(QStringLiteral("prev"), e.previous);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Rejects a line only for broken JSON, a value that is no object, an invalid time, an unknown
// action or a link that is not 64 characters long. Other fields that are missing or no string
// become empty.
std::optional<Entry> FromLine(QByteArrayView line) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    Entry e;
    e.time = QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODate);
    const std::optional<Action> action =
        ActionFromKey(o.value(QStringLiteral("action")).toString());
    e.kind = o.value(QStringLiteral("kind")).toString();
    e.seal = o.value(QStringLiteral("seal")).toString();
    e.file = o.value(QStringLiteral("file")).toString();
    e.input = o.value(QStringLiteral("input")).toString();
    e.output = o.value(QStringLiteral("output")).toString();
    e.reason = o.value(QStringLiteral("reason")).toString();
    e.user = o.value(QStringLiteral("user")).toString();
    e.previous = o.value(QStringLiteral("prev")).toString();
    if (!e.time.isValid() || !action || e.previous.size() != 64)
        return std::nullopt;
    e.action = *action;
    return e;
}

Entry Append(const QString& path, Entry entry) {
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath tells no errno, so ENOENT is given as the reason.
    if (!QDir().mkpath(folder))
        Fail(path, ENOENT);
    // Opened for reading too, since the last line is read through the same descriptor. O_NOFOLLOW
    // refuses a symbolic link as the last part of the path, and 0600 keeps a new file to its
    // owner.
    const int fd = ::open(NativeName(path).constData(),
                          O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        Fail(path, errno);
    LockedFile file(fd);
    if (!file.lock(LOCK_EX))
        Fail(path, errno);
    // The size must be taken under the lock. Taken earlier, another writer could append in
    // between: the link would skip that line, and the cut after a failed write would remove it.
    struct stat node {};
    if (::fstat(fd, &node) != 0)
        Fail(path, errno);
    if (!S_ISREG(node.st_mode))
        Fail(path, EINVAL);
    const off_t size = node.st_size;

    QString previous = FirstPrevious();
    if (size > 0) {
        char last = 0;
        if (!ReadAt(fd, &last, 1, size - 1))
            Fail(path, errno ? errno : EIO);
        if (last != '\n') {
            Break torn{CountLines(fd), Break::Kind::Torn};
            throw LedgerError(QStringLiteral("the seal ledger %1 was not written: %2")
                                  .arg(Echo(path), torn.message(false)),
                              QStringLiteral("押印記録 %1 に書き込みませんでした: %2")
                                  .arg(Echo(path), torn.message(true)));
        }
        const std::optional<QByteArray> line = LastLine(fd, size);
        if (!line)
            Fail(path, errno ? errno : EIO);
        // Hashes the bytes as they stand in the file, as Read does; a line built again from its
        // entry could differ in spacing or key order.
        previous = Sha256Hex(*line);
    }

    // These three replace whatever the caller put there. The time is read after the wait for the
    // lock, so the wait does not make it stale.
    entry.time = QDateTime::currentDateTime();
    entry.user = UserName();
    entry.previous = previous;
    const QByteArray line = ToLine(entry) + '\n';

    // One write: readers and other writers, which wait on the lock, never
    // see a part of it.
    ssize_t written = -1;
    do
        written = ::write(fd, line.constData(), size_t(line.size()));
    while (written < 0 && errno == EINTR);
    // A write may stop short without an error and is then reported as a full disk: 100 of 250
    // bytes gives ENOSPC. A failed sync counts as a failure too, and the line is taken back.
    int failure = written < 0 ? errno : written != line.size() ? ENOSPC : 0;
    if (failure == 0 && ::fdatasync(fd) != 0)
        failure = errno;
    if (failure != 0) {
        // Whatever part of the line reached the file goes again.
        (void)::ftruncate(fd, size);
        (void)::fdatasync(fd);
        // `failure` was saved before the cleanup, whose calls may change errno.
        Fail(path, failure);
    }
    // As a read gives it back: the time to the second, at its offset.
    return FromLine(QByteArrayView(line).chopped(1)).value_or(entry);
}

QString LedgerError::message() const {
    return Localized(english_, japanese_);
}

QString Break::message() const {
    return message(JapaneseMessages());
}

// The language is an argument so that Append can put both texts of one Break into its LedgerError.
QString Break::message(bool japanese) const {
    const auto say = [japanese](const char* english, const char* inJapanese) {
        return japanese ? QString::fromUtf8(inJapanese) : QString::fromUtf8(english);
    };
    QString why;
    switch (kind) {
    case Kind::Torn:
        why = say("the line is cut short (a write was interrupted)",
                  "行が途中で切れています（書き込みが途中で止まりました）");
        break;
    case Kind::Unreadable:
        why = say("the line is no ledger entry", "記録として読み取れない行です");
        break;
    case Kind::Unchained:
        why = say("the line does not follow the line before it (a line was removed or changed)",
                  "前の行とつながっていません（行が消されたか、書き換えられています）");
        break;
    }
    return say("line %1: %2", "%1 行目: %2").arg(line).arg(why);
}

Contents Read(const QString& path) {
    Contents contents;
    const int fd = ::open(NativeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return contents;
        FailRead(path, errno);
    }
    LockedFile file(fd);
    (void)file.lock(LOCK_SH);
    QByteArray bytes;
    try {
        bytes = WholeFile(fd);
    } catch (int error) {
        FailRead(path, error);
    }
    // Keeps the first break only, since one damaged line can make the next one fail as well.
    const auto breakAt = [&contents](int line, Break::Kind kind) {
        if (!contents.broken)
            contents.broken = Break{line, kind};
    };
    QString previous = FirstPrevious();
    qsizetype begin = 0;
    int number = 0;
    while (begin < bytes.size()) {
        ++number;
        const qsizetype end = bytes.indexOf('\n', begin);
        const QByteArrayView line =
            QByteArrayView(bytes).sliced(begin, (end < 0 ? bytes.size() : end) - begin);
        begin = end < 0 ? bytes.size() : end + 1;
        // A last line without its line end is not parsed even if its JSON is complete, in step
        // with Append, which will not chain on it.
        const std::optional<Entry> entry = end < 0 ? std::nullopt : FromLine(line);
        if (end < 0)
            breakAt(number, Break::Kind::Torn);
        else if (!entry)
            breakAt(number, Break::Kind::Unreadable);
        else if (entry->previous != previous)
            breakAt(number, Break::Kind::Unchained);
        if (entry)
            contents.entries.emplace_back(number, *entry);
        // Moves on past broken lines too, so each line is checked against its real neighbour. A
        // changed line that still parses is reported at the line after it, whose link no longer
        // fits.
        previous = Sha256Hex(line);
    }
    // Also counts lines that gave no entry, so it can be larger than the number of entries.
    contents.lines = number;
    return contents;
}

} // namespace sealora::ledger
