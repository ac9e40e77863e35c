#pragma once

#include "digest_algorithm.h"
#include "sign_error.h"
#include "signing_key.h"

#include <QByteArray>

#include <optional>

namespace sealora::sign {

// The steps of a PAdES signature, in order, with the PDF side between them:
//   1. CheckCertificateForSigning (certificate_info.h) on key.certificate();
//   2. for B-LT, CollectRevocation (revocation.h) on the certificate and its
//      chain: it refuses a revoked one, and its answers go into /DSS;
//   3. EstimateSignatureSize: the PDF side reserves /Contents and computes
//      the digest of the byte ranges around it;
//   4. SignDigest over that digest (B-B);
//   5. AddSignatureTimestamp (timestamp.h) for B-T; the result goes into
//      /Contents, hex, padded with zeros;
//   6. for B-LTA, RequestTimestampToken over the digest of a later revision's
//      byte ranges, as a document timestamp (SubFilter ETSI.RFC3161).

// A detached CMS SignedData for a PAdES baseline signature (SubFilter
// ETSI.CAdES.detached) over `digest`, the digest of the PDF's byte ranges.
// The signed attributes are content-type (id-data), message-digest and ESS
// signing-certificate-v2, and deliberately no signing-time: PAdES takes the
// claimed time from the signature dictionary's /M. The CMS certificates are
// the signer's and its chain. Returns the DER.
std::optional<QByteArray> SignDigest(SigningKey& key, const QByteArray& digest,
                                     DigestAlgorithm algorithm, SignError& error);

// An upper bound of SignDigest's result plus a signature timestamp of at most
// `timestampReserve` bytes, for the PDF side's /Contents hole (which holds
// twice as many hex digits). It is the sum of
//   - the DER of every certificate the CMS will carry, exactly;
//   - the key's largest signature;
//   - the digest twice (message-digest, and the certificate's hash in
//     signing-certificate-v2, each at most 64 bytes);
//   - 616 bytes for the ASN.1 headers, the attributes' object identifiers and
//     the algorithm identifiers (together about 250 bytes), with room for
//     ECDSA's longer DER values;
//   - the signer's issuer name and serial number twice (in the sid and in
//     signing-certificate-v2's issuerSerial);
//   - the timestamp reserve.
// DefaultTimestampReserve covers a token whose TSA sends a chain of three
// 2048-bit or 4096-bit certificates; a caller that has seen its TSA's token
// can pass that size instead.
int EstimateSignatureSize(const SigningKey& key, int timestampReserve);

inline constexpr int DefaultTimestampReserve = 8192;

} // namespace sealora::sign
