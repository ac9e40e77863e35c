#include "file_replace.h"

#include "file_descriptor.h"
#include "file_error.h"
#include "settings_host.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>


#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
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

// Journal layout: magic, st_dev, st_ino, length (each 8 bytes, little
// endian), SHA-256 of the new bytes, then the new bytes.
constexpr char JournalMagic[8] = {'S', 'L', 'R', 'J', 'N', 'L', '0', '1'};
constexpr qsizetype JournalHeaderSize = 8 + 3 * 8 + 32;
// Far beyond any settings file or seal image; a larger journal is damage.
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

Target ResolveTarget(const QString& path) {
    if (path.isEmpty())
        ThrowWriteRefused(path, ENOENT);
    QByteArray current = QFile::encodeName(QFileInfo(path).absoluteFilePath());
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

// Whether a new file may be renamed over `target` in its folder.
bool CanReplaceInFolder(const Target& target) {
    const QByteArray folder = FolderOf(target.path);
    if (!IsWritableByUs(folder, W_OK | X_OK))
        return false;
    // In a folder with the sticky bit (a shared one like /tmp) only the
    // owner of the file or of the folder may replace the file.
    struct stat dir {};
    if (stat(folder.constData(), &dir) == 0 && (dir.st_mode & S_ISVTX)) {
        const uid_t me = geteuid();
        if (me != 0 && target.st.st_uid != me && dir.st_uid != me)
            return false;
    }
    return true;
}

// Makes a rename or an unlink durable: without this a power cut can bring
// the old file back after the save was reported done.
void SyncFolder(const QString& path, const QByteArray& folder) {
    const int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // a folder we may write but not read: the rename stands as it is
    const int rc = fsync(fd);
    const int error = errno;
    close(fd);
    // Some file systems cannot sync a folder at all; that is no failed save.
    if (rc != 0 && error != EINVAL && error != EROFS)
        ThrowWriteRefused(path, error);
}

std::atomic<unsigned> tempCounter{0};

// Writes `bytes` to a new temporary file of our own name in `folder`, syncs
// it and renames it to `finalPath`, then syncs the folder. The temporary is
// flock'ed from its creation, which tells a concurrent RemoveLeftovers that
// it is alive; the returned descriptor still holds that lock.
void WriteAndRename(const QString& path, const QByteArray& folder, const QByteArray& finalPath,
                    const QByteArray& bytes, const struct stat* keepModeOf, FileDescriptor& file) {
    QByteArray temp;
    for (int attempt = 0;; ++attempt) {
        temp = folder + '/' + TempPrefix + QByteArray::number(qint64(getpid())) + '-' +
               QByteArray::number(tempCounter++) + TempSuffix;
        file.reset(open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        keepModeOf ? 0600 : 0666));
        if (file.valid())
            break;
        if (errno != EEXIST || attempt == 100)
            ThrowWriteRefused(path, errno);
    }
    const auto fail = [&](int error) {
        unlink(temp.constData());
        file.reset();
        ThrowWriteRefused(path, error);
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
    if (rename(temp.constData(), finalPath.constData()) != 0)
        fail(errno);
    SyncFolder(path, folder);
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
// never match.
void RemoveLeftovers(const QByteArray& folder) {
    DIR* dir = opendir(folder.constData());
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

QByteArray JournalPath(const QByteArray& folder, const struct stat& st) {
    return folder + '/' + QByteArray::number(quint64(st.st_dev), 16) + '-' +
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
    struct stat st {};
    if (stat(folder.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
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

// Qt's own SHA-256: the same digest without libcrypto, which every start
// would otherwise map for the journal check.
QByteArray Sha256(const char* data, qsizetype size) {
    return QCryptographicHash::hash(QByteArrayView(data, size), QCryptographicHash::Sha256);
}

QByteArray JournalBytes(const struct stat& st, const QByteArray& bytes) {
    QByteArray out(JournalHeaderSize, '\0');
    std::memcpy(out.data(), JournalMagic, 8);
    PutLittleEndian(out.data() + 8, quint64(st.st_dev));
    PutLittleEndian(out.data() + 16, quint64(st.st_ino));
    PutLittleEndian(out.data() + 24, quint64(bytes.size()));
    const QByteArray digest = Sha256(bytes.constData(), bytes.size());
    if (digest.size() != 32)
        return {};
    std::memcpy(out.data() + 32, digest.constData(), 32);
    out.append(bytes);
    return out;
}

// The new bytes a complete journal for `st` holds; nullopt-like empty
// QByteArray with `complete` false for anything else.
QByteArray ReadJournal(int fd, const struct stat& journal, const struct stat& st, bool* complete) {
    *complete = false;
    if (journal.st_size < JournalHeaderSize || journal.st_size > MaxJournalSize)
        return {};
    QByteArray all(qsizetype(journal.st_size), '\0');
    if (!ReadAllAt(fd, all.data(), all.size(), 0))
        return {};
    const qsizetype length = all.size() - JournalHeaderSize;
    if (std::memcmp(all.constData(), JournalMagic, 8) != 0 ||
        GetLittleEndian(all.constData() + 8) != quint64(st.st_dev) ||
        GetLittleEndian(all.constData() + 16) != quint64(st.st_ino) ||
        GetLittleEndian(all.constData() + 24) != quint64(length))
        return {};
    QByteArray bytes = all.mid(JournalHeaderSize);
    if (Sha256(bytes.constData(), bytes.size()) != all.mid(32, 32))
        return {};
    *complete = true;
    return bytes;
}

// Removes the journal by its name if the name still means `journal`.
void RemoveJournal(const QByteArray& path, const struct stat& journal) {
    struct stat now {};
    if (lstat(path.constData(), &now) == 0 && SameNode(now, journal))
        unlink(path.constData());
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

// Overwrites the file's bytes without replacing the file. The new bytes go
// to the journal first; then the part beyond the old end is written and
// taken back when it does not fit, so a full disk fails before any old byte
// has changed, and the rest lands on blocks the file already owns. A kill in
// between leaves the journal, from which the next reader finishes the write.
void WriteInPlace(const QString& path, const Target& target, const QByteArray& bytes) {
    FileDescriptor file(open(target.path.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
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

    qsizetype fixed = 0;
    const QByteArray folder = JournalFolder(&fixed);
    if (folder.isEmpty())
        ThrowWriteRefused(path, ENOENT);
    if (!MakeFolders(folder, fixed))
        ThrowWriteRefused(path, errno);
    const QByteArray journalPath = JournalPath(folder, st);
    const QByteArray journalBytes = JournalBytes(st, bytes);
    if (journalBytes.isEmpty())
        ThrowWriteRefused(path, EIO);
    FileDescriptor journal;
    WriteAndRename(path, folder, journalPath, journalBytes, nullptr, journal);
    RemoveLeftovers(folder);
    struct stat journalStat {};
    if (fstat(journal.get(), &journalStat) != 0)
        ThrowWriteRefused(path, errno);
    const auto dropJournal = [&] {
        RemoveJournal(journalPath, journalStat);
        try {
            SyncFolder(path, folder);
        } catch (const SettingsError&) {
            // A journal that comes back redoes the same bytes: harmless.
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

} // namespace

void RecoverInterruptedSave(const QString& path) {
    // The caller reports its own failures by errno; the lookups here must
    // not leave theirs behind.
    const int savedErrno = errno;
    struct RestoreErrno {
        int value;
        ~RestoreErrno() { errno = value; }
    } restore{savedErrno};
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (native.isEmpty() || stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const QByteArray folder = JournalFolder();
    if (folder.isEmpty())
        return;
    const QByteArray journalPath = JournalPath(folder, st);
    FileDescriptor journal(open(journalPath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!journal.valid())
        return;
    // A live save holds the journal's lock until it is done with it.
    struct stat journalStat {};
    if (flock(journal.get(), LOCK_EX | LOCK_NB) != 0 || fstat(journal.get(), &journalStat) != 0 ||
        !S_ISREG(journalStat.st_mode) || journalStat.st_uid != geteuid())
        return;
    FileDescriptor file(open(native.constData(), O_WRONLY | O_CLOEXEC));
    struct stat opened {};
    if (!file.valid() || fstat(file.get(), &opened) != 0 || !SameNode(opened, st))
        return;
    // A save that holds the file finishes the write itself.
    if (flock(file.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    // Another reader may have finished and removed it meanwhile.
    struct stat named {};
    if (lstat(journalPath.constData(), &named) != 0 || !SameNode(named, journalStat))
        return;
    bool complete = false;
    const QByteArray bytes = ReadJournal(journal.get(), journalStat, st, &complete);
    if (complete && !Overwrite(file.get(), bytes))
        return; // kept for a later attempt
    // Done, or never complete: the kill came before the file was touched.
    unlink(journalPath.constData());
    const int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

void ReplaceFileAtomically(const QString& path, const QByteArray& bytes) {
    const Target target = ResolveTarget(path);
    // A read-only file must stay as it is even in a writable folder, where a
    // rename would replace it: refuse it before any temporary file exists.
    if (target.exists && !IsWritableByUs(target.path))
        ThrowWriteRefused(path, errno);
    if (target.exists) {
        RecoverInterruptedSave(QFile::decodeName(target.path));
        if (!CanReplaceInFolder(target)) {
            WriteInPlace(path, target, bytes);
            return;
        }
    }
    const QByteArray folder = FolderOf(target.path);
    FileDescriptor file;
    WriteAndRename(path, folder, target.path, bytes, target.exists ? &target.st : nullptr, file);
    file.reset();
    RemoveLeftovers(folder);
}

void IgnoreFileSizeLimitSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace sealora
