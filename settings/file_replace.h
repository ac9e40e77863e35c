#pragma once

#include "settings_host.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

namespace sealora {

// Who reads the file a save replaces, which decides whether it may ever be
// written in place (see ReplaceFileAtomically).
enum class FileUse {
    // A settings file the program reads again itself (STAMP.INI, TEMP.INI):
    // its reader finishes a save killed midway, so it may be written in
    // place under a journal.
    Settings,
    // A file other programs read (an image, a PDF, a named copy of the
    // settings): nobody would finish a torn write for them, so it is only
    // ever replaced whole, and a folder that forbids that refuses the save.
    Output,
};

// Replaces the file at `path` with `bytes`, keeping its permissions. Every
// writer of the program goes through here (settings keys, whole-file copies,
// the renderer's images), so a refused write looks the same everywhere: it
// throws SettingsError "%s に書き込めません（reason）" carrying the errno, and
// the file keeps its old bytes.
//
// Normally the bytes go to a temporary file ".sealora-PID-N.tmp" beside the
// target, which is synced and renamed over it; the folder is synced after the
// rename, so a save reported done survives a power cut, and temporaries that
// killed saves left behind are removed once they are provably orphaned. A
// settings file the user may write in a folder the user may not change is
// written in place instead, as the profile functions always did; that path
// first keeps the old and the new bytes in a journal under
// $XDG_STATE_HOME/sealora (a folder that must be the user's own, mode 0700),
// so a save killed midway is finished by the next reader
// (RecoverInterruptedSave), and it reserves the space before it overwrites
// anything, so a full disk still leaves the old bytes. An output in such a
// folder is refused with FolderRefused.
//
// A symbolic link at `path` is followed as the kernel would with protected
// links: in a shared sticky folder (such as /tmp) a link of another user is
// refused, and no file is created through a dangling link there. Something
// that is not a regular file (a folder, a FIFO, a device) is never replaced.
//
// A file that does not exist yet is made with mode 0666 less the umask, or
// with `newFileMode` less the umask when it is given: a copy made from a
// file its owner keeps from others should be kept as closely.
void ReplaceFileAtomically(const QString& path, const QByteArray& bytes, FileUse use,
                           std::optional<unsigned> newFileMode = std::nullopt);

// Writes the new content of an output through `write`, which gets the
// temporary file's descriptor (positioned at its start) and returns 0, or
// the errno of the write that failed. An output too large to hold in memory
// goes straight to the file that becomes it, with every guarantee of the
// form above for FileUse::Output: nothing replaces the old file until the
// new one is whole and synced, and a refused write, or an exception out of
// `write`, removes the temporary and leaves the old file as it was (the
// exception then goes on to the caller).
// `newFileMode` as above.
using WriteToFile = std::function<int(int fd)>;
void ReplaceOutputAtomically(const QString& path, const WriteToFile& write,
                             std::optional<unsigned> newFileMode = std::nullopt);

// A save refused for the sake of a folder other than the file itself: the
// output's folder that forbids replacing it, or the journal folder of an
// in-place save (not the user's own, or refusing the journal's write).
// reason() is the Japanese phrase in the message's parentheses, which names
// folder().
class FolderRefused : public SettingsError {
public:
    FolderRefused(const QString& path, const QString& reason, int error, const QString& folder)
        : SettingsError(
              path + QStringLiteral(" に書き込めません（") + reason + QStringLiteral("）"), error),
          reason_(reason), folder_(folder) {}
    const QString& reason() const { return reason_; }
    const QString& folder() const { return folder_; }

private:
    QString reason_;
    QString folder_;
};

// Finishes an in-place save of the file at `path` that was killed midway.
// A journal is replayed only onto the file it was made for (same path, same
// device and inode) while that file still holds what the killed save could
// have left of it, each byte the old or the new one; a file that already
// holds the new bytes just loses the journal. Any other journal (the file
// edited since, a new file on a reused inode, a journal of an older version)
// is removed, and the message returned says so for the user. Call it before
// reading a file the program may have written in place; it never throws,
// and a file with no journal costs a stat, the journal folder's open and
// one failed open.
std::optional<QString> RecoverInterruptedSave(const QString& path);

// Removes the temporaries in `folder` that killed saves left behind, by the
// same proof a save uses (our name, the user's own file, its process gone and
// its lock free): at start-up, so that repeated kills do not pile them up
// until the next save. One read of the folder.
void RemoveOrphanedTemporaries(const QString& folder);

// A write past the process's file-size limit raises SIGXFSZ, whose default
// action kills the program without a word; ignored, the write fails with
// EFBIG and the save reports it like a full disk.
void IgnoreFileSizeLimitSignal();

} // namespace sealora
