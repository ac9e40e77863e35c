#pragma once

#include "seal_settings.h"

#include <QByteArray>
#include <QString>

namespace sealora {

// Iteration count for newly stored passwords.
inline constexpr int PasswordIterations = 600000;
// Counts above this in a stored value are refused (the value matches no
// password) rather than run: a higher count protects the user no better than
// the program's own, and a file must not be able to make every try of the
// prompt take seconds.
inline constexpr int MaxPasswordIterations = PasswordIterations;

// True when `stored` has exactly the hashed shape
// pbkdf2-sha256$<decimal iterations>$<32 hex>$<64 hex>.
bool IsHashedPassword(const QString& stored);

// The hashed form of `password` with a fresh random 16-byte salt.
QString HashPassword(const QString& password, int iterations = PasswordIterations);

// Why a stored value cannot be used to check a password, as the user should
// read it, or an empty text when it can: a hashed value whose iteration count
// is above MaxPasswordIterations (the file has probably been tampered with),
// or one whose count is 0, which no hash is ever made with (the value is
// damaged; the message says how to get back to the initial password).
QString StoredPasswordProblem(const QString& stored);

// Whether `typed` fits `stored`: by hash for the hashed form, by exact
// comparison for a clear-text value from an older file. A stored value with a
// problem matches nothing.
bool PasswordMatches(const QString& stored, const QString& typed);
// Against ProgramOptions.StoredPassword; a stored value with a problem throws
// SettingsError with StoredPasswordProblem's text, so that the prompt and the
// password dialog tell the user why no password is accepted.
bool PasswordMatches(const QString& typed);

// Writes the hashed form of `password` at once to [Par] $PS of the settings
// file at `path`, then puts it into `options`. A change is in force only once
// it is stored: when the write fails (SettingsError) `options` keeps the
// password it had.
void StorePassword(const QString& password, const QString& path, ProgramOptions& options,
                   int iterations = PasswordIterations);
void StorePassword(const QString& password, const QString& path);

// After `typed` has passed PasswordMatches: when the stored password is a
// clear-text value from an older file and the settings file at `path` still
// holds exactly that value, stores `typed` hashed in its place. The check has
// already passed, so a write that fails changes nothing and says nothing: the
// clear value stays in force and in the file.
void HashClearTextPassword(const QString& typed, const QString& path, ProgramOptions& options,
                           int iterations = PasswordIterations);
void HashClearTextPassword(const QString& typed, const QString& path);

} // namespace sealora

namespace sealora {

// PBKDF2-HMAC-SHA-256 of raw bytes (OpenSSL); `length` bytes of output.
QByteArray DerivePbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                              int length);

// The stored form: pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>.
QString FormatHashedPassword(int iterations, const QByteArray& salt, const QByteArray& hash);

} // namespace sealora
