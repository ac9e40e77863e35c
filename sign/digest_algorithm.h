#pragma once

#include <QByteArray>

#include <optional>

namespace sealora::sign {

// The digests a PAdES baseline signature may use over the byte ranges; SHA-1
// is not among them.
enum class DigestAlgorithm { Sha256, Sha384, Sha512 };

// The OpenSSL NID of the algorithm (NID_sha256, ...).
int DigestNid(DigestAlgorithm algorithm);

// Its length in bytes (32, 48, 64).
int DigestLength(DigestAlgorithm algorithm);

// The digest of `data`.
QByteArray Digest(DigestAlgorithm algorithm, const QByteArray& data);

// The algorithm whose digests are `length` bytes long, if there is one.
std::optional<DigestAlgorithm> DigestForLength(int length);

} // namespace sealora::sign
