#pragma once

#include <QByteArray>
#include <QString>

namespace sealora {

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
// file the user may write in a folder the user may not change is written in
// place instead, as the profile functions always did; that path first keeps
// the new bytes in a journal under $XDG_STATE_HOME/sealora, so a save killed
// midway is finished by the next reader (RecoverInterruptedSave), and it
// reserves the space before it overwrites anything, so a full disk still
// leaves the old bytes.
//
// A symbolic link at `path` is followed as the kernel would with protected
// links: in a shared sticky folder (such as /tmp) a link of another user is
// refused, and no file is created through a dangling link there. Something
// that is not a regular file (a folder, a FIFO, a device) is never replaced.
void ReplaceFileAtomically(const QString& path, const QByteArray& bytes);

// Finishes an in-place save of the file at `path` that was killed after its
// journal was complete, and drops a journal that was never completed. Call it
// before reading a file the program may have written in place; it never
// throws, and a file with no journal costs one stat and one failed open.
void RecoverInterruptedSave(const QString& path);

// A write past the process's file-size limit raises SIGXFSZ, whose default
// action kills the program without a word; ignored, the write fails with
// EFBIG and the save reports it like a full disk.
void IgnoreFileSizeLimitSignal();

} // namespace sealora
