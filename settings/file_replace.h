#pragma once

#include <QByteArray>
#include <QString>

namespace sealora {

// Replaces the file at `path` with `bytes`, keeping its permissions. Every
// writer of the program goes through here (settings keys, whole-file copies,
// the renderer's images), so a refused write looks the same everywhere: it
// throws SettingsError "%s に書き込めません" and the file keeps its old bytes.
//
// Normally the bytes go to a temporary file beside the target, which is
// synced and renamed over it; the folder is synced after the rename, so a
// save reported done survives a power cut, and temporaries that an earlier
// killed save of the same file left behind are removed. A file the user may
// write in a folder the user may not change is written in place instead, as
// the profile functions always did; that path reserves the space before it
// overwrites anything, so a full disk still leaves the old bytes.
void ReplaceFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace sealora
