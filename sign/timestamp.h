#pragma once

#include "digest_algorithm.h"
#include "sign_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace sealora::sign {

// An RFC 3161 time-stamping service reached over HTTP(S).
struct TimestampService {
    QUrl url;
    // HTTP Basic credentials, when the service asks for them. The password is
    // sent only over https, or to this computer itself (127.0.0.1, ::1): over
    // plain http anyone on the way could read it.
    QString user;
    QByteArray password; // kept by the caller, who wipes it (WipeBytes) when done
    // The whole exchange, connection included, must end within this time.
    int timeoutMs = 20000;
};

// The exchanges below block the calling thread for up to timeoutMs: a window
// calls them from a worker thread (they make their own network objects in
// the thread that calls them).

// A timestamp token (the TimeStampToken ContentInfo, DER) over `digest`. The
// answer is checked against the request: status granted, the same imprint
// and nonce, version 1, and a token whose CMS signature verifies with the
// certificate it carries. Unreachable, slow, refusing and garbage answers are
// one error each (Network, Network, ServiceRefused, BadAnswer). This is also
// the document timestamp (SubFilter ETSI.RFC3161), over the digest of the
// document's byte ranges.
std::optional<QByteArray> RequestTimestampToken(const TimestampService& service,
                                                const QByteArray& digest, DigestAlgorithm algorithm,
                                                SignError& error);

// `cms` (a SignDigest result) with a signature timestamp: a token over the
// SHA-256 of the signature value, added as the unsigned attribute
// id-aa-signatureTimeStampToken. This makes PAdES B-T.
std::optional<QByteArray> AddSignatureTimestamp(const QByteArray& cms,
                                                const TimestampService& service, SignError& error);

// The time a timestamp token states (genTime, UTC); nothing when `token` is
// not one.
std::optional<QDateTime> TimestampTime(const QByteArray& token);

} // namespace sealora::sign
