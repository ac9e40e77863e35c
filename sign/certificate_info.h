#pragma once

#include "sign_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace sealora::sign {

// The parts of a certificate the user is shown when choosing one and when
// a signature is checked. Texts are the subject's UTF-8 values as they are.
struct CertificateInfo {
    QString commonName;             // CN
    QString organization;           // O
    QString organizationIdentifier; // 2.5.4.97, e.g. NTRJP-1234567890123
    QDateTime notBefore;            // UTC
    QDateTime notAfter;             // UTC
};

// The description of a DER certificate; nothing when it does not parse.
std::optional<CertificateInfo> DescribeCertificate(const QByteArray& der);

// Whether the certificate may make a signature now: its key usage allows
// digitalSignature or nonRepudiation (a certificate with no key usage at all
// allows both) and `now` lies within its validity. Revocation is a separate
// step (CollectRevocation) because it needs the network. Each refusal is one
// message, with the date it turns on (「証明書の有効期限が切れています（2025-03-31
// まで）」).
bool CheckCertificateForSigning(const QByteArray& der, const QDateTime& now, SignError& error);

} // namespace sealora::sign
