#pragma once

#include "digest_algorithm.h"
#include "sign_error.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace sealora::sign {

// A private key with its certificate, wherever the key lives: in memory from
// a PKCS#12 file, or on a token that only signs. The CMS code sees this
// interface alone, so a key that never leaves a smart card signs the same
// way as one read from a file.
class SigningKey {
public:
    enum class Algorithm {
        Rsa,   // RSASSA-PKCS1-v1_5
        Ecdsa, // ECDSA, the value DER-encoded (Ecdsa-Sig-Value)
    };

    virtual ~SigningKey() = default;

    // The signer's certificate, DER.
    virtual QByteArray certificate() const = 0;
    // The certificates above it, DER, the issuer first and the root last
    // when they are known (a token usually holds only the signer's own).
    virtual QList<QByteArray> chain() const = 0;
    virtual Algorithm algorithm() const = 0;
    // An upper bound of sign()'s result in bytes, for reserving space.
    virtual int maxSignatureSize() const = 0;
    // The signature of `data` (the DER of the signed attributes): hashed with
    // `digest` and signed with the key's algorithm. Nothing on failure, with
    // `error` set.
    virtual std::optional<QByteArray> sign(const QByteArray& data, DigestAlgorithm digest,
                                           SignError& error) = 0;
};

// The key and certificate of a PKCS#12 file (.p12, .pfx) given as its bytes.
// Files made with RC2 or 3DES (as many issued files still are) are opened
// through OpenSSL's legacy provider. `password` is wiped before the function
// returns, whatever happens. The certificate whose public key matches the
// private key is the signer's; the file's other certificates form the chain,
// ordered from the signer's issuer upwards.
std::unique_ptr<SigningKey> LoadPkcs12(const QByteArray& file, QByteArray& password,
                                       SignError& error);

} // namespace sealora::sign
