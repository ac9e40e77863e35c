#include "cms_signature.h"

#include "openssl_util.h"

#include <openssl/asn1.h>
#include <openssl/err.h>

namespace sealora::sign {

namespace {

void FreeAsn1TypeStack(STACK_OF(ASN1_TYPE) * s) {
    sk_ASN1_TYPE_pop_free(s, ASN1_TYPE_free);
}
using Asn1TypeStackPtr = OpenSslPtr<STACK_OF(ASN1_TYPE), FreeAsn1TypeStack>;

// What the signature covers: the signed attributes as a DER SET OF (RFC 5652
// 5.4), not the [0] IMPLICIT form they have inside the SignerInfo. OpenSSL
// keeps its own encoder for this private, so the set is built from each
// attribute's DER with the library's SET OF encoder, which sorts the
// elements as DER requires, exactly as the SignerInfo's copy is sorted.
std::optional<QByteArray> SignedAttributesDer(CMS_SignerInfo* si) {
    Asn1TypeStackPtr set(sk_ASN1_TYPE_new_null());
    const int count = CMS_signed_get_attr_count(si);
    for (int i = 0; i < count; ++i) {
        unsigned char* der = nullptr;
        const int n = i2d_X509_ATTRIBUTE(CMS_signed_get_attr(si, i), &der);
        if (n <= 0)
            return std::nullopt;
        ASN1_STRING* sequence = ASN1_STRING_type_new(V_ASN1_SEQUENCE);
        ASN1_STRING_set0(sequence, der, n);
        ASN1_TYPE* element = ASN1_TYPE_new();
        ASN1_TYPE_set(element, V_ASN1_SEQUENCE, sequence);
        sk_ASN1_TYPE_push(set.get(), element);
    }
    unsigned char* out = nullptr;
    const int n = i2d_ASN1_SET_ANY(set.get(), &out);
    if (n <= 0)
        return std::nullopt;
    QByteArray der(reinterpret_cast<const char*>(out), n);
    OPENSSL_free(out);
    return der;
}

void FailInternal(SignError& error, const QString& what) {
    error.set(SignErrorCode::Internal, QStringLiteral("%1（%2）").arg(what, TakeOpenSslErrors()));
}

} // namespace

std::optional<QByteArray> SignDigest(SigningKey& key, const QByteArray& digest,
                                     DigestAlgorithm algorithm, SignError& error) {
    if (digest.size() != DigestLength(algorithm)) {
        error.set(SignErrorCode::Internal, QStringLiteral("署名する値の長さが合いません"));
        return std::nullopt;
    }
    X509Ptr cert = X509FromDer(key.certificate());
    if (!cert) {
        error.set(SignErrorCode::NoPrivateKey, QStringLiteral("署名者の証明書を読み取れません"));
        return std::nullopt;
    }
    // The key itself may sit on a token, so the SignerInfo is made with the
    // certificate's public key: it is complete but for the signature value,
    // which the key then makes. Without CMS_PARTIAL OpenSSL would sign
    // itself and add a signing-time, which PAdES forbids.
    const int flags = CMS_PARTIAL | CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP;
    CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
    const EVP_MD* md = EVP_get_digestbynid(DigestNid(algorithm));
    CMS_SignerInfo* si = cms ? CMS_add1_signer(cms.get(), cert.get(), X509_get0_pubkey(cert.get()),
                                               md, flags | CMS_CADES)
                             : nullptr;
    if (!si) {
        FailInternal(error, QStringLiteral("署名の構造を作れません"));
        return std::nullopt;
    }
    if (CMS_signed_add1_attr_by_NID(si, NID_pkcs9_contentType, V_ASN1_OBJECT,
                                    OBJ_nid2obj(NID_pkcs7_data), -1) != 1 ||
        CMS_signed_add1_attr_by_NID(si, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING,
                                    digest.constData(), int(digest.size())) != 1) {
        FailInternal(error, QStringLiteral("署名属性を作れません"));
        return std::nullopt;
    }
    for (const QByteArray& der : key.chain()) {
        X509Ptr issuer = X509FromDer(der);
        if (!issuer || CMS_add1_cert(cms.get(), issuer.get()) != 1) {
            FailInternal(error, QStringLiteral("証明書チェーンを入れられません"));
            return std::nullopt;
        }
    }
    std::optional<QByteArray> signedAttributes = SignedAttributesDer(si);
    if (!signedAttributes) {
        FailInternal(error, QStringLiteral("署名属性を符号化できません"));
        return std::nullopt;
    }
    std::optional<QByteArray> signature = key.sign(*signedAttributes, algorithm, error);
    if (!signature)
        return std::nullopt;
    ASN1_STRING_set(CMS_SignerInfo_get0_signature(si), signature->constData(),
                    int(signature->size()));

    unsigned char* out = nullptr;
    const int n = i2d_CMS_ContentInfo(cms.get(), &out);
    if (n <= 0) {
        FailInternal(error, QStringLiteral("署名を符号化できません"));
        return std::nullopt;
    }
    QByteArray der(reinterpret_cast<const char*>(out), n);
    OPENSSL_free(out);
    return der;
}

int EstimateSignatureSize(const SigningKey& key, int timestampReserve) {
    int size = 0;
    const QByteArray signer = key.certificate();
    size += int(signer.size());
    for (const QByteArray& der : key.chain())
        size += int(der.size());
    size += key.maxSignatureSize();
    size += 2 * 64;
    size += 616;
    if (X509Ptr cert = X509FromDer(signer)) {
        // The issuer's name and the serial number stand in the sid and again
        // in signing-certificate-v2's issuerSerial.
        size += 2 * i2d_X509_NAME(X509_get_issuer_name(cert.get()), nullptr);
        size += 2 * i2d_ASN1_INTEGER(X509_get0_serialNumber(cert.get()), nullptr);
    }
    return size + timestampReserve;
}

} // namespace sealora::sign
