#include "file_replace.h"

#include "file_descriptor.h"
#include "file_error.h"
#include "native_name.h"
#include "settings_host.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sealora {

namespace {

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int MaxLinkHops = 40;

constexpr char TempPrefix[] = ".sealora-";
constexpr char TempSuffix[] = ".tmp";

// Journal layout: magic, st_dev, st_ino, then the lengths of the target's
// path, its old bytes and its new bytes (each 8 bytes, little endian), a
// SHA-256 of everything but itself, then the path, the old and the new
// bytes. The old bytes are what tells a file torn by the killed save from
// one changed since.
constexpr char JournalMagic[8] = {'S', 'L', 'R', 'J', 'N', 'L', '0', '2'};
// Journals of older versions held the new bytes alone: nothing in them can
// tell whether the file is still the one they were made for.
constexpr char OldJournalMagic[8] = {'S', 'L', 'R', 'J', 'N', 'L', '0', '1'};
constexpr qsizetype JournalDigestAt = 8 + 5 * 8;
constexpr qsizetype JournalHeaderSize = JournalDigestAt + 32;
// Far beyond any settings file; a larger journal is damage.
constexpr off_t MaxJournalSize = off_t(1) << 30;

[[noreturn]] void ThrowWriteRefused(const QString& path, int error) {
    throw SettingsError(path + QStringLiteral(" に書き込めません（") + FileErrorReason(error) +
                            QStringLiteral("）"),
                        error);
}

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

bool SameNode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsWritableByUs(const QByteArray& native, int mode = W_OK) {
    return faccessat(AT_FDCWD, native.constData(), mode, AT_EACCESS) == 0;
}

// Writes all of `data` at `offset`, through short writes and signals; false
// with errno set when the system refuses a byte.
bool WriteAllAt(int fd, const char* data, qsizetype size, off_t offset) {
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size_t(size), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

bool ReadAllAt(int fd, char* data, qsizetype size, off_t offset) {
    while (size > 0) {
        const ssize_t n = pread(fd, data, size_t(size), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

// The file a save really replaces. Links of the final name are followed here
// rather than by the kernel so that the rename lands on the link's target,
// and so that the rule the kernel applies with fs.protected_symlinks holds
// whatever that setting is: in a sticky folder anyone may write, a link is
// followed only when it belongs to the saving user or to the folder's owner,
// and nothing is created through a dangling one.
struct Target {
    QByteArray path;
    bool exists = false;
    struct stat st {};
};

// The bytes of QFileInfo::absoluteFilePath(), made here: Qt's own passes a
// relative name through UTF-8, where bytes that are not UTF-8 become U+FFFD.
QByteArray AbsoluteNativeName(const QString& path) {
    QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
    const bool folder = absolute.endsWith(u'/');
    absolute = QDir::cleanPath(absolute);
    if (folder && !absolute.endsWith(u'/'))
        absolute += u'/';
    return NativeName(absolute);
}

Target ResolveTarget(const QString& path) {
    if (path.isEmpty())
        ThrowWriteRefused(path, ENOENT);
    QByteArray current = AbsoluteNativeName(path);
    bool throughSharedFolder = false;
    for (int hops = 0;; ++hops) {
        Target target;
        target.path = current;
        if (lstat(current.constData(), &target.st) != 0) {
            const int error = errno;
            if (error != ENOENT)
                ThrowWriteRefused(path, error);
            if (throughSharedFolder)
                ThrowWriteRefused(path, EACCES);
            return target;
        }
        if (!S_ISLNK(target.st.st_mode)) {
            if (S_ISDIR(target.st.st_mode))
                ThrowWriteRefused(path, EISDIR);
            // A FIFO or a device must never be renamed over or written into.
            if (!S_ISREG(target.st.st_mode))
                ThrowWriteRefused(path, EPERM);
            target.exists = true;
            return target;
        }
        if (hops == MaxLinkHops)
            ThrowWriteRefused(path, ELOOP);
        const QByteArray folder = FolderOf(current);
        struct stat dir {};
        if (stat(folder.constData(), &dir) != 0)
            ThrowWriteRefused(path, errno);
        const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
        if (shared && target.st.st_uid != geteuid() && target.st.st_uid != dir.st_uid)
            ThrowWriteRefused(path, EACCES);
        throughSharedFolder = throughSharedFolder || shared;
        QByteArray link(qsizetype(std::max<off_t>(target.st.st_size, 255)) + 1, '\0');
        const ssize_t n = readlink(current.constData(), link.data(), size_t(link.size()));
        if (n < 0)
            ThrowWriteRefused(path, errno);
        if (n >= link.size()) // the link changed under us
            ThrowWriteRefused(path, EAGAIN);
        link.truncate(n);
        current = link.startsWith('/') ? link : folder + '/' + link;
    }
}

// Why a new file may not be renamed over `target` in its folder: 0 when it
// may, EACCES when the folder may not be changed, EPERM when the folder has
// the sticky bit (a shared one like /tmp) and neither the file nor the
// folder is the user's.
int WhyNotReplaceableInFolder(const Target& target) {
    const QByteArray folder = FolderOf(target.path);
    if (!IsWritableByUs(folder, W_OK | X_OK))
        return EACCES;
    struct stat dir {};
    if (stat(folder.constData(), &dir) == 0 && (dir.st_mode & S_ISVTX)) {
        const uid_t me = geteuid();
        if (me != 0 && target.st.st_uid != me && dir.st_uid != me)
            return EPERM;
    }
    return 0;
}

// An output whose folder forbids replacing it: written in place, it would be
// torn for every other reader by a kill midway, so the save is refused.
[[noreturn]] void ThrowOutputRefused(const QString& path, const QByteArray& folder, int why) {
    const QString name = QFile::decodeName(folder);
    const QString reason =
        why == EPERM ? QStringLiteral("フォルダ %1 では他のユーザーのファイルを置き換えられません")
                     : QStringLiteral("フォルダ %1 に書き込む権限がありません");
    throw FolderRefused(path, reason.arg(name), why, name);
}

[[noreturn]] void ThrowJournalRefused(const QString& path, const QByteArray& folder, int error) {
    const QString name = QFile::decodeName(folder);
    throw FolderRefused(
        path, QStringLiteral("保存の記録用のフォルダ %1：%2").arg(name, FileErrorReason(error)),
        error, name);
}

[[noreturn]] void ThrowJournalNotPrivate(const QString& path, const QByteArray& folder) {
    const QString name = QFile::decodeName(folder);
    throw FolderRefused(path,
                        QStringLiteral("保存の記録用のフォルダ %1 が自分だけのもの"
                                       "（所有者が自分、モード 0700）ではありません")
                            .arg(name),
                        EPERM, name);
}

// How a failed step of a save is reported: against the file, or, for the
// journal of an in-place save, against the journal's folder, so that a full
// disk there is not taken for a full disk under the file.
struct Refusal {
    const QString& path;
    QByteArray journalFolder; // empty: the file's own folder

    [[noreturn]] void operator()(int error) const {
        if (journalFolder.isEmpty())
            ThrowWriteRefused(path, error);
        ThrowJournalRefused(path, journalFolder, error);
    }
};

// Makes a rename or an unlink durable: without this a power cut can bring
// the old file back after the save was reported done. `dir` is the folder's
// descriptor, or AT_FDCWD to open it by `folder`.
void SyncFolder(const Refusal& refuse, int dir, const QByteArray& folder) {
    FileDescriptor opened;
    if (dir == AT_FDCWD) {
        opened.reset(open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!opened.valid())
            return; // a folder we may write but not read: the rename stands as it is
        dir = opened.get();
    }
    // Some file systems cannot sync a folder at all; that is no failed save.
    if (fsync(dir) != 0 && errno != EINVAL && errno != EROFS)
        refuse(errno);
}

std::atomic<unsigned> tempCounter{0};

// Writes `bytes` to a new temporary file of our own name in the folder `dir`
// (a descriptor, or AT_FDCWD for the folder at the path `folder`), created
// with `mode`, syncs it and renames it to `finalName` there (a path with
// AT_FDCWD), then syncs the folder. The temporary is flock'ed from its
// creation, which tells a concurrent RemoveLeftovers that it is alive; the
// returned descriptor still holds that lock.
void WriteAndRename(const Refusal& refuse, int dir, const QByteArray& folder,
                    const QByteArray& finalName, const QByteArray& bytes, mode_t mode,
                    const struct stat* keepModeOf, FileDescriptor& file) {
    const QByteArray prefix = dir == AT_FDCWD ? folder + '/' : QByteArray();
    QByteArray temp;
    for (int attempt = 0;; ++attempt) {
        temp = prefix + TempPrefix + QByteArray::number(qint64(getpid())) + '-' +
               QByteArray::number(tempCounter++) + TempSuffix;
        file.reset(openat(dir, temp.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (file.valid())
            break;
        if (errno != EEXIST || attempt == 100)
            refuse(errno);
    }
    const auto fail = [&](int error) {
        unlinkat(dir, temp.constData(), 0);
        file.reset();
        refuse(error);
    };
    if (flock(file.get(), LOCK_EX) != 0)
        fail(errno);
    if (keepModeOf && fchmod(file.get(), keepModeOf->st_mode & 07777) != 0)
        fail(errno);
    if (!WriteAllAt(file.get(), bytes.constData(), bytes.size(), 0))
        fail(errno);
    // Bytes the disk could not keep must fail the save before the rename.
    if (fsync(file.get()) != 0)
        fail(errno);
    if (renameat(dir, temp.constData(), dir, finalName.constData()) != 0)
        fail(errno);
    SyncFolder(refuse, dir, folder);
}

// Parses ".sealora-PID-N.tmp"; 0 for any other name.
pid_t PidOfTemporary(const char* name) {
    const size_t length = std::strlen(name);
    const size_t prefix = sizeof TempPrefix - 1;
    const size_t suffix = sizeof TempSuffix - 1;
    if (length <= prefix + suffix || std::strncmp(name, TempPrefix, prefix) != 0 ||
        std::strcmp(name + length - suffix, TempSuffix) != 0)
        return 0;
    const char* p = name + prefix;
    const char* end = name + length - suffix;
    long long pid = 0;
    const char* digits = p;
    while (p < end && *p >= '0' && *p <= '9' && pid < (1LL << 31))
        pid = pid * 10 + (*p++ - '0');
    if (p == digits || p == end || *p != '-' || pid <= 0 || pid >= (1LL << 31))
        return 0;
    const char* counter = ++p;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    if (p == counter || p != end)
        return 0;
    return pid_t(pid);
}

// A save killed between creating its temporary and the rename leaves the
// temporary behind. Only what is provably such an orphan goes: our own name,
// a regular file of the saving user with no other link, whose process is
// gone and whose lock nobody holds. The user's own files ("STAMP.INI.Backup")
// never match. Takes `dir` over and closes it.
void RemoveLeftovers(DIR* dir) {
    if (!dir)
        return;
    const uid_t me = geteuid();
    const pid_t self = getpid();
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        const pid_t pid = PidOfTemporary(name);
        if (pid == 0 || pid == self)
            continue;
        struct stat st {};
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_nlink != 1 || st.st_uid != me)
            continue;
        if (kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        constexpr int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
        FileDescriptor fd(openat(dirfd(dir), name, O_RDONLY | flags));
        if (!fd.valid())
            fd.reset(openat(dirfd(dir), name, O_WRONLY | flags));
        struct stat opened {};
        if (!fd.valid() || fstat(fd.get(), &opened) != 0 || !SameNode(opened, st) ||
            flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        unlinkat(dirfd(dir), name, 0);
    }
    closedir(dir);
}

void RemoveLeftovers(const QByteArray& folder) {
    RemoveLeftovers(opendir(folder.constData()));
}

void RemoveLeftovers(int folder) {
    const int fd = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return;
    DIR* dir = fdopendir(fd);
    if (!dir)
        close(fd);
    RemoveLeftovers(dir);
}

// $XDG_STATE_HOME/sealora, or ~/.local/state/sealora; empty when neither
// can be named. `fixed` is how much of it must already exist: the home
// folder is never made here.
QByteArray JournalFolder(qsizetype* fixed = nullptr) {
    QByteArray state = qgetenv("XDG_STATE_HOME");
    qsizetype home = 0;
    if (!state.startsWith('/')) {
        state = qgetenv("HOME");
        if (!state.startsWith('/'))
            return {};
        home = state.size();
        state += "/.local/state";
    }
    if (fixed)
        *fixed = home;
    return state + "/sealora";
}

// Opens the journal folder and checks, by the descriptor the rest of the save
// goes through, that it is the user's own and closed to everyone else (mode
// 0700): a journal holds the settings' bytes, the stored password's hash
// among them, and a folder another user may change could hand back an old
// journal to roll a file back. A link or a folder planted in its place after
// the check is never followed. -1 with errno set on failure, EPERM for a
// folder that is there but not private.
int OpenJournalFolder(const QByteArray& folder) {
    const int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A link, something other than a folder, or a folder the user may
        // not even read in its place.
        if (errno == ELOOP || errno == ENOTDIR || errno == EACCES)
            errno = EPERM;
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 07777) != 0700) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

QByteArray JournalName(const struct stat& st) {
    return QByteArray::number(quint64(st.st_dev), 16) + '-' +
           QByteArray::number(quint64(st.st_ino), 16) + ".journal";
}

// Creates the folder and any missing parents after the first `fixed` bytes,
// private to the user.
bool MakeFolders(const QByteArray& folder, qsizetype fixed) {
    for (qsizetype slash = folder.indexOf('/', fixed + 1);;
         slash = folder.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? folder : folder.left(slash);
        if (mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            break;
    }
    return true;
}

void PutLittleEndian(char* out, quint64 value) {
    for (int i = 0; i < 8; ++i)
        out[i] = char((value >> (8 * i)) & 0xFF);
}

quint64 GetLittleEndian(const char* in) {
    quint64 value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | quint64(quint8(in[i]));
    return value;
}

// The digest of a journal: everything but the digest itself. Qt's own
// SHA-256: the same digest without libcrypto, which every start would
// otherwise map for the journal check.
QByteArray JournalDigest(const QByteArray& journal) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(journal).first(JournalDigestAt));
    hash.addData(QByteArrayView(journal).sliced(JournalHeaderSize));
    return hash.result();
}

QByteArray JournalBytes(const struct stat& st, const QByteArray& path, const QByteArray& before,
                        const QByteArray& after) {
    QByteArray out(JournalHeaderSize, '\0');
    std::memcpy(out.data(), JournalMagic, 8);
    PutLittleEndian(out.data() + 8, quint64(st.st_dev));
    PutLittleEndian(out.data() + 16, quint64(st.st_ino));
    PutLittleEndian(out.data() + 24, quint64(path.size()));
    PutLittleEndian(out.data() + 32, quint64(before.size()));
    PutLittleEndian(out.data() + 40, quint64(after.size()));
    out += path;
    out += before;
    out += after;
    const QByteArray digest = JournalDigest(out);
    if (digest.size() != 32)
        return {};
    std::memcpy(out.data() + JournalDigestAt, digest.constData(), 32);
    return out;
}

// A journal as read back: what it was made for, and the two versions.
struct Journal {
    enum class State { Damaged, OldFormat, Complete };
    State state = State::Damaged;
    quint64 dev = 0;
    quint64 ino = 0;
    QByteArray path;
    QByteArray before;
    QByteArray after;
};

Journal ReadJournal(int fd, const struct stat& st) {
    Journal journal;
    if (st.st_size < qsizetype(sizeof OldJournalMagic) || st.st_size > MaxJournalSize)
        return journal;
    QByteArray all(qsizetype(st.st_size), '\0');
    if (!ReadAllAt(fd, all.data(), all.size(), 0))
        return journal;
    if (std::memcmp(all.constData(), OldJournalMagic, 8) == 0) {
        journal.state = Journal::State::OldFormat;
        return journal;
    }
    if (all.size() < JournalHeaderSize || std::memcmp(all.constData(), JournalMagic, 8) != 0)
        return journal;
    const quint64 pathSize = GetLittleEndian(all.constData() + 24);
    const quint64 beforeSize = GetLittleEndian(all.constData() + 32);
    const quint64 afterSize = GetLittleEndian(all.constData() + 40);
    const quint64 payload = quint64(all.size() - JournalHeaderSize);
    if (pathSize > payload || beforeSize > payload || afterSize > payload ||
        pathSize + beforeSize + afterSize != payload ||
        JournalDigest(all) != QByteArrayView(all).sliced(JournalDigestAt, 32))
        return journal;
    journal.dev = GetLittleEndian(all.constData() + 8);
    journal.ino = GetLittleEndian(all.constData() + 16);
    qsizetype at = JournalHeaderSize;
    journal.path = all.mid(at, qsizetype(pathSize));
    at += qsizetype(pathSize);
    journal.before = all.mid(at, qsizetype(beforeSize));
    at += qsizetype(beforeSize);
    journal.after = all.mid(at, qsizetype(afterSize));
    journal.state = Journal::State::Complete;
    return journal;
}

// Whether `now` is something the save from `before` to `after` could have
// left when it was killed: its size between the two (the part beyond the
// old end is written first, a shorter file is cut last), and each byte the
// old or the new one at its place. An edit made since, or another file on
// the same inode, fails this unless it happens to consist of exactly such
// bytes.
bool LeftByTheSave(const QByteArray& now, const QByteArray& before, const QByteArray& after) {
    const qsizetype size = now.size();
    if (size < std::min(before.size(), after.size()) ||
        size > std::max(before.size(), after.size()))
        return false;
    for (qsizetype i = 0; i < size; ++i) {
        const bool old = i < before.size() && now[i] == before[i];
        const bool fresh = i < after.size() && now[i] == after[i];
        if (!old && !fresh)
            return false;
    }
    return true;
}

// Removes the journal by its name if the name still means `journal`.
void RemoveJournal(int folder, const QByteArray& name, const struct stat& journal) {
    struct stat now {};
    if (fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameNode(now, journal))
        unlinkat(folder, name.constData(), 0);
}

// A save killed before its journal was removed leaves it for the next reader
// of the file; when the file has since been removed or replaced by another
// one, no reader will ever look the journal up again, and it goes when the
// folder is next used for a save. Only journals of this version name their
// file; a live save holds its journal's lock and keeps it.
void RemoveStrandedJournals(int folder) {
    const int fd = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    // The copy shares its position with `folder`, which another walk may
    // have left at the end.
    rewinddir(dir);
    const uid_t me = geteuid();
    while (const dirent* entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.endsWith(".journal"))
            continue;
        FileDescriptor journal(
            openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        struct stat st {};
        if (!journal.valid() || fstat(journal.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != me || st.st_size < JournalHeaderSize ||
            flock(journal.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        char header[JournalHeaderSize];
        if (!ReadAllAt(journal.get(), header, JournalHeaderSize, 0) ||
            std::memcmp(header, JournalMagic, 8) != 0)
            continue;
        const quint64 pathSize = GetLittleEndian(header + 24);
        if (pathSize == 0 || pathSize > quint64(st.st_size - JournalHeaderSize) ||
            pathSize > PATH_MAX)
            continue;
        QByteArray path(qsizetype(pathSize), '\0');
        if (!ReadAllAt(journal.get(), path.data(), path.size(), JournalHeaderSize))
            continue;
        struct stat file {};
        if (stat(path.constData(), &file) == 0) {
            if (quint64(file.st_dev) == GetLittleEndian(header + 8) &&
                quint64(file.st_ino) == GetLittleEndian(header + 16))
                continue;
        } else if (errno != ENOENT && errno != ENOTDIR) {
            continue; // cannot tell: left to the file's next reader
        }
        RemoveJournal(folder, name, st);
    }
    closedir(dir);
}

// Redoes a journal's write: the part beyond the old end first, as a save
// does, so that a disk too full for it leaves the file as it was.
bool Overwrite(int fd, const QByteArray& bytes) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return false;
    const off_t oldSize = st.st_size;
    const off_t newSize = off_t(bytes.size());
    if (newSize > oldSize &&
        !WriteAllAt(fd, bytes.constData() + oldSize, qsizetype(newSize - oldSize), oldSize)) {
        if (ftruncate(fd, oldSize) != 0) {
            // The journal stays either way; the next reader tries again.
        }
        return false;
    }
    return WriteAllAt(fd, bytes.constData(), qsizetype(std::min(oldSize, newSize)), 0) &&
           ftruncate(fd, newSize) == 0 && fsync(fd) == 0;
}

// Waits a bounded time for the file's lock: another program that keeps an
// flock on the file for good must not hang the save.
bool LockWithin(int fd, int milliseconds) {
    for (int waited = 0;; waited += 10) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (waited >= milliseconds) {
            errno = EWOULDBLOCK;
            return false;
        }
        usleep(10000);
    }
}

// The path with every link and "." or ".." resolved, as a journal names its
// file; empty when it cannot be resolved.
QByteArray CanonicalPath(const QByteArray& path) {
    char* resolved = realpath(path.constData(), nullptr);
    if (!resolved)
        return {};
    const QByteArray out(resolved);
    std::free(resolved);
    return out;
}

// Reads the whole file at `fd` of `size` bytes; false with errno set.
bool ReadWhole(int fd, off_t size, QByteArray& out) {
    out.resize(qsizetype(size));
    errno = EIO; // a file cut short meanwhile
    return ReadAllAt(fd, out.data(), out.size(), 0);
}

// Overwrites the file's bytes without replacing the file. The old and the
// new bytes go to the journal first; then the part beyond the old end is
// written and taken back when it does not fit, so a full disk fails before
// any old byte has changed, and the rest lands on blocks the file already
// owns. A kill in between leaves the journal, from which the next reader
// finishes the write.
void WriteInPlace(const QString& path, const Target& target, const QByteArray& bytes) {
    FileDescriptor file(open(target.path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid())
        ThrowWriteRefused(path, errno);
    struct stat st {};
    if (fstat(file.get(), &st) != 0)
        ThrowWriteRefused(path, errno);
    if (!S_ISREG(st.st_mode) || !SameNode(st, target.st))
        ThrowWriteRefused(path, EAGAIN); // replaced since it was looked at
    // One in-place save of a file at a time, and no recovery meanwhile.
    if (!LockWithin(file.get(), 2000))
        ThrowWriteRefused(path, errno);
    if (fstat(file.get(), &st) != 0)
        ThrowWriteRefused(path, errno);
    if (st.st_size > MaxJournalSize / 2 || off_t(bytes.size()) > MaxJournalSize / 2)
        ThrowWriteRefused(path, EFBIG);
    QByteArray before;
    if (!ReadWhole(file.get(), st.st_size, before))
        ThrowWriteRefused(path, errno);
    const QByteArray canonical = CanonicalPath(target.path);
    if (canonical.isEmpty())
        ThrowWriteRefused(path, errno);

    qsizetype fixed = 0;
    const QByteArray folder = JournalFolder(&fixed);
    if (folder.isEmpty())
        ThrowWriteRefused(path, ENOENT);
    const Refusal refuse{path, folder};
    if (!MakeFolders(folder, fixed))
        refuse(errno);
    const FileDescriptor dir(OpenJournalFolder(folder));
    if (!dir.valid()) {
        if (errno == EPERM)
            ThrowJournalNotPrivate(path, folder);
        refuse(errno);
    }
    const QByteArray journalName = JournalName(st);
    const QByteArray journalBytes = JournalBytes(st, canonical, before, bytes);
    if (journalBytes.isEmpty())
        ThrowWriteRefused(path, EIO);
    FileDescriptor journal;
    WriteAndRename(refuse, dir.get(), folder, journalName, journalBytes, 0600, nullptr, journal);
    RemoveLeftovers(dir.get());
    RemoveStrandedJournals(dir.get());
    struct stat journalStat {};
    if (fstat(journal.get(), &journalStat) != 0)
        ThrowWriteRefused(path, errno);
    const auto dropJournal = [&] {
        RemoveJournal(dir.get(), journalName, journalStat);
        // A journal that comes back finds the file holding its new bytes
        // and is dropped then.
        if (fsync(dir.get()) != 0) {
        }
    };

    const off_t oldSize = st.st_size;
    const off_t newSize = off_t(bytes.size());
    if (newSize > oldSize && !WriteAllAt(file.get(), bytes.constData() + oldSize,
                                         qsizetype(newSize - oldSize), oldSize)) {
        const int error = errno;
        if (ftruncate(file.get(), oldSize) != 0) {
            // Nothing more to do: the write is reported as refused either way.
        }
        dropJournal();
        ThrowWriteRefused(path, error);
    }
    // From here on a failure keeps the journal: the next reader redoes it.
    if (!WriteAllAt(file.get(), bytes.constData(), qsizetype(std::min(oldSize, newSize)), 0))
        ThrowWriteRefused(path, errno);
    if (newSize < oldSize && ftruncate(file.get(), newSize) != 0)
        ThrowWriteRefused(path, errno);
    if (fsync(file.get()) != 0)
        ThrowWriteRefused(path, errno);
    dropJournal();
    if (file.closeChecked() != 0)
        ThrowWriteRefused(path, errno);
}

QString JournalDiscarded(const QString& path, const QString& reason) {
    return QuotedForMessage(path, MaxPathInMessage) +
           QStringLiteral(" への中断された保存を破棄しました（%1）").arg(reason);
}

} // namespace

std::optional<QString> RecoverInterruptedSave(const QString& path) {
    // The caller reports its own failures by errno; the lookups here must
    // not leave theirs behind.
    const int savedErrno = errno;
    struct RestoreErrno {
        int value;
        ~RestoreErrno() { errno = value; }
    } restore{savedErrno};
    const QByteArray native = NativeName(path);
    struct stat st {};
    if (native.isEmpty() || stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const QByteArray folder = JournalFolder();
    if (folder.isEmpty())
        return std::nullopt;
    // A journal folder that is not the user's own is never trusted with a
    // replay; the next in-place save says why it refuses.
    const FileDescriptor dir(OpenJournalFolder(folder));
    if (!dir.valid())
        return std::nullopt;
    const QByteArray name = JournalName(st);
    FileDescriptor journal(openat(dir.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!journal.valid())
        return std::nullopt;
    // A live save holds the journal's lock until it is done with it.
    struct stat journalStat {};
    if (flock(journal.get(), LOCK_EX | LOCK_NB) != 0 || fstat(journal.get(), &journalStat) != 0 ||
        !S_ISREG(journalStat.st_mode) || journalStat.st_uid != geteuid())
        return std::nullopt;
    const auto drop = [&] {
        unlinkat(dir.get(), name.constData(), 0);
        if (fsync(dir.get()) != 0) {
            // A journal that comes back is judged by the same rules again.
        }
    };
    const auto discard = [&](const QString& reason) {
        drop();
        return std::optional<QString>(JournalDiscarded(path, reason));
    };
    FileDescriptor file(open(native.constData(), O_RDWR | O_CLOEXEC));
    struct stat opened {};
    if (!file.valid())
        return discard(FileErrorReason(errno));
    if (fstat(file.get(), &opened) != 0 || !SameNode(opened, st))
        return std::nullopt; // replaced meanwhile: its own reader looks again
    // A save that holds the file finishes the write itself.
    if (flock(file.get(), LOCK_EX | LOCK_NB) != 0)
        return std::nullopt;
    // Another reader may have finished and removed it meanwhile.
    struct stat named {};
    if (fstatat(dir.get(), name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameNode(named, journalStat))
        return std::nullopt;

    const Journal j = ReadJournal(journal.get(), journalStat);
    if (j.state == Journal::State::Damaged) {
        // Journals are renamed into place only once complete: this one is
        // damage, and no save of it has touched the file.
        drop();
        return std::nullopt;
    }
    if (j.state == Journal::State::OldFormat)
        return discard(QStringLiteral("古い版の記録で、ファイルと照合できません"));
    if (j.dev != quint64(opened.st_dev) || j.ino != quint64(opened.st_ino) ||
        j.path != CanonicalPath(native))
        return discard(QStringLiteral("別のファイルのための記録です"));
    QByteArray now;
    if (opened.st_size > off_t(std::max(j.before.size(), j.after.size())) ||
        !ReadWhole(file.get(), opened.st_size, now) ||
        (now != j.after && !LeftByTheSave(now, j.before, j.after)))
        return discard(QStringLiteral("保存のあとでファイルが変更されています"));
    // Killed after the file was written, or midway: only in the second case
    // is there anything to redo.
    if (now != j.after && !Overwrite(file.get(), j.after))
        return std::nullopt; // kept for a later attempt
    drop();
    return std::nullopt;
}

void ReplaceFileAtomically(const QString& path, const QByteArray& bytes, FileUse use,
                           std::optional<mode_t> newFileMode) {
    const Target target = ResolveTarget(path);
    // A read-only file must stay as it is even in a writable folder, where a
    // rename would replace it: refuse it before any temporary file exists.
    if (target.exists && !IsWritableByUs(target.path))
        ThrowWriteRefused(path, errno);
    if (target.exists) {
        // What a discarded journal would say matters no more: the file is
        // written anew either way.
        RecoverInterruptedSave(NameFromNative(target.path));
        if (const int why = WhyNotReplaceableInFolder(target)) {
            if (use == FileUse::Output)
                ThrowOutputRefused(path, FolderOf(target.path), why);
            WriteInPlace(path, target, bytes);
            return;
        }
    }
    const QByteArray folder = FolderOf(target.path);
    FileDescriptor file;
    WriteAndRename(Refusal{path, {}}, AT_FDCWD, folder, target.path, bytes,
                   target.exists ? 0600 : (newFileMode ? *newFileMode & 0666 : 0666),
                   target.exists ? &target.st : nullptr, file);
    file.reset();
    RemoveLeftovers(folder);
}

void RemoveOrphanedTemporaries(const QString& folder) {
    RemoveLeftovers(QFile::encodeName(folder));
}

void IgnoreFileSizeLimitSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace sealora
