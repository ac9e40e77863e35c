#pragma once

#include "ini_document.h"
#include "seal_kinds.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace sealora::ledger {

// SHA-256 of `bytes` as 64 lower-case hex digits. Throws std::runtime_error
// when libcrypto cannot be loaded.
QString Sha256Hex(QByteArrayView bytes);

// SHA-256 of a file's whole content, read in pieces; nullopt (and errno in
// `error`) when it cannot be read.
std::optional<QString> FileSha256Hex(const QString& path, int* error = nullptr);

// The text the seal digest is taken over: the lines of the settings file that
// draw `kind`, as the file holds them ("[section]" and "key=value" lines, the
// values as stored, in the file's order), so that two presses with the same
// digest were made with the same seal. Window positions, folders and the
// other program switches are left out: they change nothing on the seal.
QString SealSettingsText(const IniDocument& settings, SealKind kind);
QString SealSettingsDigest(const IniDocument& settings, SealKind kind);

// 角印, 丸印 or 日付印, as the ledger names the kinds.
QString KindName(SealKind kind);

} // namespace sealora::ledger
