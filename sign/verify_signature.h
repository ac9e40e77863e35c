#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace sealora::sign {

// What a CMS SignedData alone says about a PDF signature.
struct SignatureReport {
    bool signatureValid = false; // the message digest matches and the signature verifies
    QString commonName;          // the signer's CN
    QString organization;        // O
    QString organizationIdentifier;
    // The signer's certificate leads through the CMS's certificates to a root
    // of the system's trust store or of the extra certificates given.
    bool chainTrusted = false;
    bool signingCertificateMatches = false; // ESS signing-certificate-v2 names the signer's
    bool hasTimestamp = false;
    bool timestampValid =
        false;               // the token verifies, over this signature value, from a trusted TSA
    QDateTime timestampTime; // UTC
    // "B-B", or "B-T" when a valid signature timestamp is present; empty when
    // the signature is not valid. B-LT and B-LTA depend on the PDF's /DSS and
    // document timestamps, which the CMS does not see.
    QString level;
    QString problem; // why signatureValid or chainTrusted is false, for the user
};

// Checks `cms` (DER) against `digest`, the digest of the signed byte ranges
// in the algorithm the SignerInfo names. `extraTrustedPem` are PEM
// certificates trusted besides the system's store.
SignatureReport VerifySignature(const QByteArray& cms, const QByteArray& digest,
                                const QList<QByteArray>& extraTrustedPem = {});

// The same over the signed bytes themselves.
SignatureReport VerifySignatureOfBytes(const QByteArray& cms, const QByteArray& signedBytes,
                                       const QList<QByteArray>& extraTrustedPem = {});

} // namespace sealora::sign
