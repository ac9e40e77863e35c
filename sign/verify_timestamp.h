#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace sealora::sign {

// What an RFC 3161 token says as a PDF's document timestamp (SubFilter
// ETSI.RFC3161), whose imprint is the digest of the byte ranges it covers.
struct DocumentTimestampReport {
    bool valid = false;   // the imprint matches the bytes and the token's signature verifies
    bool trusted = false; // the TSA's certificate leads to a trusted root
    QString commonName;   // the TSA's CN and O
    QString organization;
    QDateTime time;  // genTime, UTC
    QString problem; // why it is not valid or not trusted, for the user
};

// Checks `token` (DER) over `signedBytes`. `extraTrustedPem` are PEM
// certificates trusted besides the system's store.
DocumentTimestampReport VerifyDocumentTimestamp(const QByteArray& token,
                                                const QByteArray& signedBytes,
                                                const QList<QByteArray>& extraTrustedPem = {});

} // namespace sealora::sign
