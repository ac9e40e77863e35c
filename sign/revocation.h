#pragma once

#include "sign_error.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace sealora::sign {

// What the PDF side writes into /DSS for PAdES B-LT: every certificate of
// the chain and the answers that show none is revoked, all DER.
struct RevocationData {
    QList<QByteArray> certificates;
    QList<QByteArray> ocspResponses;
    QList<QByteArray> crls;
};

// Asks, for every certificate of `chain` (the signer's first, each followed
// by its issuer, the root last) but the self-signed root, whether it is
// revoked: the OCSP responder of its authority information access first,
// the CRL of its distribution point when there is no responder or it fails.
// Answers are checked (the responder's signature, a fresh nonce, the time
// window; the CRL's signature by the issuer and its next update). A revoked
// certificate is CertificateRevoked naming it; a certificate no answer speaks
// for is RevocationUnknown. Only http and https addresses are fetched, each
// within `timeoutMs`, in the calling thread (a window calls this from a
// worker thread).
std::optional<RevocationData> CollectRevocation(const QList<QByteArray>& chain, SignError& error,
                                                int timeoutMs = 20000);

} // namespace sealora::sign
