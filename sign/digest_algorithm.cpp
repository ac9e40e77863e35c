/*
 * Maps the enum to OpenSSL NIDs and to byte lengths, and hashes a whole buffer in one call using
 * both mappings.
 */
#include "digest_algorithm.h"

#include <openssl/evp.h>
#include <openssl/obj_mac.h>

namespace sealora::sign {

int DigestNid(DigestAlgorithm algorithm) {
    switch (algorithm) {
    case DigestAlgorithm::Sha256:
        return NID_sha256;
    case DigestAlgorithm::Sha384:
        return NID_sha384;
    case DigestAlgorithm::Sha512:
        return NID_sha512;
    }
    // Reached only for a value outside the enum. DigestLength ends the same way with 32, so NID
    // and length still agree.
    return NID_sha256;
}

int DigestLength(DigestAlgorithm algorithm) {
    switch (algorithm) {
    case DigestAlgorithm::Sha256:
        return 32;
    case DigestAlgorithm::Sha384:
        return 48;
    case DigestAlgorithm::Sha512:
        return 64;
    }
    return 32;
}

QByteArray Digest(DigestAlgorithm algorithm, const QByteArray& data) {
    // EVP_Digest is told no buffer size, so the array must already have room for the full digest.
    QByteArray out(DigestLength(algorithm), '\0');
    unsigned int n = 0;
    EVP_Digest(data.constData(), size_t(data.size()), reinterpret_cast<unsigned char*>(out.data()),
               &n, EVP_get_digestbynid(DigestNid(algorithm)), nullptr);
    return out;
}

std::optional<DigestAlgorithm> DigestForLength(int length) {
    // 48 gives Sha384; 20 matches none.
    for (DigestAlgorithm a :
         {DigestAlgorithm::Sha256, DigestAlgorithm::Sha384, DigestAlgorithm::Sha512})
        if (DigestLength(a) == length)
            return a;
    return std::nullopt;
}

} // namespace sealora::sign
