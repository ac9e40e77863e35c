#include "file_replace.h"

#include "settings_host.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sealora {

namespace {

[[noreturn]] void ThrowWriteRefused(const QString& path) {
    throw SettingsError(path + QStringLiteral(" に書き込めません"));
}

bool IsWritableByUs(const QByteArray& native, int mode = W_OK) {
    return faccessat(AT_FDCWD, native.constData(), mode, AT_EACCESS) == 0;
}

// The file a save really replaces: QSaveFile follows a symbolic link and
// replaces its target, so the folder to check, sync and tidy is the target's.
QString ResolvedTarget(const QFileInfo& info) {
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty())
            return target;
    }
    return info.absoluteFilePath();
}

// Whether a new file may be renamed over `target` in its folder.
bool CanReplaceInFolder(const QString& target) {
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    if (!IsWritableByUs(folder, W_OK | X_OK))
        return false;
    // In a folder with the sticky bit (a shared one like /tmp) only the
    // owner of the file or of the folder may replace the file.
    struct stat dir {};
    struct stat file {};
    if (stat(folder.constData(), &dir) == 0 && (dir.st_mode & S_ISVTX) &&
        stat(QFile::encodeName(target).constData(), &file) == 0) {
        const uid_t me = geteuid();
        if (me != 0 && file.st_uid != me && dir.st_uid != me)
            return false;
    }
    return true;
}

bool WriteAllAt(int fd, const char* data, qsizetype size, off_t offset) {
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size_t(size), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

// Overwrites the file's bytes without replacing the file. The part beyond
// the old end is written first and taken back when it does not fit, so a
// full disk fails before any old byte has changed; the rest then lands on
// blocks the file already owns.
void WriteInPlace(const QString& path, const QString& target, const QByteArray& bytes) {
    const int fd = open(QFile::encodeName(target).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        ThrowWriteRefused(path);
    const auto fail = [&](bool restoreSize, off_t oldSize) {
        if (restoreSize && ftruncate(fd, oldSize) != 0) {
            // Nothing more to do: the write is reported as refused either way.
        }
        close(fd);
        ThrowWriteRefused(path);
    };
    struct stat st {};
    if (fstat(fd, &st) != 0)
        fail(false, 0);
    const off_t oldSize = st.st_size;
    const off_t newSize = off_t(bytes.size());
    if (newSize > oldSize &&
        !WriteAllAt(fd, bytes.constData() + oldSize, qsizetype(newSize - oldSize), oldSize))
        fail(true, oldSize);
    if (!WriteAllAt(fd, bytes.constData(), qsizetype(std::min(oldSize, newSize)), 0))
        fail(false, 0);
    if (newSize < oldSize && ftruncate(fd, newSize) != 0)
        fail(false, 0);
    if (fsync(fd) != 0)
        fail(false, 0);
    if (close(fd) != 0)
        ThrowWriteRefused(path);
}

// Makes the rename itself durable: without this a power cut can bring the old
// file back after the save was reported done.
void SyncFolder(const QString& path, const QString& target) {
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // a folder we may write but not read: the rename stands as it is
    const int rc = fsync(fd);
    const int error = errno;
    close(fd);
    // Some file systems cannot sync a folder at all; that is no failed save.
    if (rc != 0 && error != EINVAL && error != EROFS)
        ThrowWriteRefused(path);
}

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A save killed after QSaveFile linked its temporary into the folder and
// before the rename leaves "NAME.XXXXXX" behind (six random ASCII letters of
// both cases, as Qt names it), a complete but orphaned copy. Only regular
// files of exactly that name, with no other link, owned by the user who
// saves, are taken.
void RemoveLeftovers(const QString& target) {
    const QFileInfo info(target);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray prefix = QFile::encodeName(info.fileName()) + '.';
    DIR* dir = opendir(folder.constData());
    if (!dir)
        return;
    const uid_t me = geteuid();
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strlen(name) != size_t(prefix.size()) + 6 ||
            std::memcmp(name, prefix.constData(), size_t(prefix.size())) != 0)
            continue;
        // Qt draws each letter from both cases; a suffix in one case only is
        // far more likely a user's own copy ("STAMP.INI.backup") than a
        // leftover, so it stays (a leftover of that kind stays 1 time in 32).
        const char* suffix = name + prefix.size();
        if (!std::all_of(suffix, suffix + 6, IsAsciiLetter) ||
            std::none_of(suffix, suffix + 6, [](char c) { return c >= 'A' && c <= 'Z'; }) ||
            std::none_of(suffix, suffix + 6, [](char c) { return c >= 'a' && c <= 'z'; }))
            continue;
        struct stat st {};
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_nlink != 1 || st.st_uid != me)
            continue;
        unlinkat(dirfd(dir), name, 0);
    }
    closedir(dir);
}

} // namespace

void ReplaceFileAtomically(const QString& path, const QByteArray& bytes) {
    const QFileInfo info(path);
    const bool exists = info.exists();
    // A read-only file must stay as it is even in a writable folder, where a
    // rename would replace it: refuse it before any temporary file exists.
    if (exists && !IsWritableByUs(QFile::encodeName(path)))
        ThrowWriteRefused(path);
    const QString target = ResolvedTarget(info);
    if (exists && info.isFile() && !CanReplaceInFolder(target)) {
        WriteInPlace(path, target, bytes);
        return;
    }

    QSaveFile file(path);
    // Writing in place would leave a torn file behind on failure.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        ThrowWriteRefused(path);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        ThrowWriteRefused(path);
    }
    // WORKAROUND: a write that fits QSaveFile's buffer only fails when the
    // buffer is flushed, and commit() renames even then (QTBUG-75077), which
    // replaced the file with an empty or cut one on a full disk.
    if (!file.flush()) {
        file.cancelWriting();
        ThrowWriteRefused(path);
    }
    // commit() syncs the temporary too, but goes on to the rename when the
    // sync fails; bytes the disk could not keep must fail the save instead.
    if (fsync(file.handle()) != 0) {
        file.cancelWriting();
        ThrowWriteRefused(path);
    }
    if (!file.commit())
        ThrowWriteRefused(path);
    SyncFolder(path, target);
    RemoveLeftovers(target);
}

} // namespace sealora
