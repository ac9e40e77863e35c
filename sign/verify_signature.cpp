/*
 * Parses a CMS SignedData and fills one report in stages: signer names, document digest and
 * signature value, signing-certificate attribute, certificate chain, and last the signature
 * timestamp. Unreadable data, a signer count other than one or a missing signer certificate ends
 * the work early with only `problem` set; past that point a failed stage does not stop the later
 * ones. The entry for raw bytes reads the digest algorithm from the CMS, hashes the bytes and
 * hands over to the entry for a digest. OpenSSL's error queue is emptied between stages so that
 * stale errors don't reach later calls.
 */
#include "verify_signature.h"

#include "digest_algorithm.h"
#include "openssl_util.h"
#include "timestamp.h"

#include <openssl/err.h>
#include <openssl/ess.h>
#include <openssl/pem.h>

namespace sealora::sign {

namespace {

// Copies by explicit length, so zero bytes inside binary values survive and the result outlives
// the OpenSSL object.
QByteArray BytesOf(const ASN1_STRING* s) {
    return QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                      ASN1_STRING_length(s));
}

// The system's trust store and the extra PEM certificates.
StorePtr TrustStore(const QList<QByteArray>& extraTrustedPem) {
    StorePtr store(X509_STORE_new());
    X509_STORE_set_default_paths(store.get());
    for (const QByteArray& pem : extraTrustedPem) {
        BioPtr bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
        // One PEM blob may hold several certificates, so reading goes on until a read fails. The
        // store takes its own reference, which lets `cert` be released on each round.
        while (X509Ptr cert = X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)))
            X509_STORE_add_cert(store.get(), cert.get());
    }
    // The loop ends on a failed read, which leaves an error queued even for good input.
    ERR_clear_error();
    return store;
}

// The single value of the attribute `nid`, as its DER (a SEQUENCE) or its
// octets (an OCTET STRING); nothing when it is absent.
const ASN1_TYPE* AttributeValue(X509_ATTRIBUTE* attribute) {
    // An absent attribute arrives here as null. Two values are refused like none, so callers don't
    // have to choose between them. The result points into the CMS and must not outlive it.
    if (!attribute || X509_ATTRIBUTE_count(attribute) != 1)
        return nullptr;
    return X509_ATTRIBUTE_get0_type(attribute, 0);
}

bool SigningCertificateMatches(CMS_SignerInfo* si, X509* signer) {
    const ASN1_TYPE* value = AttributeValue(CMS_signed_get_attr(
        si, CMS_signed_get_attr_by_NID(si, NID_id_smime_aa_signingCertificateV2, -1)));
    if (!value || value->type != V_ASN1_SEQUENCE)
        return false;
    // A SEQUENCE is stored with its tag and length, so these bytes can go straight to the d2i
    // parser.
    const QByteArray der = BytesOf(value->value.sequence);
    auto p = reinterpret_cast<const unsigned char*>(der.constData());
    OpenSslPtr<ESS_SIGNING_CERT_V2, ESS_SIGNING_CERT_V2_free> ess(
        d2i_ESS_SIGNING_CERT_V2(nullptr, &p, der.size()));
    if (!ess)
        return false;
    X509StackPtr chain(sk_X509_new_null());
    // The stack releases its certificates when destroyed, but `signer` belongs to the CMS; the
    // extra reference balances that release.
    X509_up_ref(signer);
    sk_X509_push(chain.get(), signer);
    // The last argument makes the attribute mandatory. Errors can come back as negative values,
    // hence the comparison with exactly 1.
    return OSSL_ESS_check_signing_certs(nullptr, ess.get(), chain.get(), 1) == 1;
}

// Fills the timestamp fields of `report`. An early return leaves `timestampValid` false, so a
// token that is present but unusable shows as `hasTimestamp` without validity.
void CheckTimestamp(CMS_SignerInfo* si, const QList<QByteArray>& extraTrustedPem,
                    SignatureReport& report) {
    const ASN1_TYPE* value = AttributeValue(CMS_unsigned_get_attr(
        si, CMS_unsigned_get_attr_by_NID(si, NID_id_smime_aa_timeStampToken, -1)));
    if (!value)
        return;
    report.hasTimestamp = true;
    if (value->type != V_ASN1_SEQUENCE)
        return;
    const QByteArray token = BytesOf(value->value.sequence);
    // The stated time is recorded before the token is verified; it proves nothing unless
    // `timestampValid` is also set.
    if (std::optional<QDateTime> time = TimestampTime(token))
        report.timestampTime = *time;
    auto p = reinterpret_cast<const unsigned char*>(token.constData());
    Pkcs7Ptr pkcs7(d2i_PKCS7(nullptr, &p, token.size()));
    TstInfoPtr info(pkcs7 ? PKCS7_to_TS_TST_INFO(pkcs7.get()) : nullptr);
    if (!info)
        return;
    // The imprint is over the signature value, in the token's own algorithm.
    const X509_ALGOR* algorithm = TS_MSG_IMPRINT_get_algo(TS_TST_INFO_get_msg_imprint(info.get()));
    const EVP_MD* md = EVP_get_digestbyobj(algorithm->algorithm);
    if (!md)
        return;
    const QByteArray signature = BytesOf(CMS_SignerInfo_get0_signature(si));
    unsigned int length = 0;
    // Allocated with OPENSSL_malloc because the verify context releases it with OpenSSL's own
    // free. The buffer fits the longest digest; `length` holds the part used, 32 bytes for
    // SHA-256.
    auto* imprint = static_cast<unsigned char*>(OPENSSL_malloc(EVP_MAX_MD_SIZE));
    EVP_Digest(signature.constData(), size_t(signature.size()), imprint, &length, md, nullptr);

    TsVerifyCtxPtr ctx(TS_VERIFY_CTX_new());
    TS_VERIFY_CTX_set_flags(ctx.get(), TS_VFY_VERSION | TS_VFY_SIGNATURE | TS_VFY_IMPRINT);
    TS_VERIFY_CTX_set_imprint(ctx.get(), imprint, long(length)); // the context frees it
    // The context takes the store over too, so the smart pointer must let go of it or it would be
    // freed twice.
    TS_VERIFY_CTX_set_store(ctx.get(), TrustStore(extraTrustedPem).release());
    report.timestampValid = TS_RESP_verify_token(ctx.get(), pkcs7.get()) == 1;
    ERR_clear_error();
}

} // namespace

SignatureReport VerifySignature(const QByteArray& cms, const QByteArray& digest,
                                const QList<QByteArray>& extraTrustedPem) {
    SignatureReport report;
    auto p = reinterpret_cast<const unsigned char*>(cms.constData());
    CmsPtr signedData(d2i_CMS_ContentInfo(nullptr, &p, cms.size()));
    STACK_OF(CMS_SignerInfo)* signers =
        signedData ? CMS_get0_SignerInfos(signedData.get()) : nullptr;
    if (!signers || sk_CMS_SignerInfo_num(signers) != 1) {
        ERR_clear_error();
        report.problem = QStringLiteral("署名データ (CMS) を読み取れません");
        return report;
    }
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(signers, 0);
    // Links the signer info to its certificate among those the CMS carries. Without this step the
    // lookup below would find no signer.
    CMS_set1_signers_certs(signedData.get(), nullptr, 0);
    X509* signer = nullptr;
    CMS_SignerInfo_get0_algs(si, nullptr, &signer, nullptr, nullptr);
    if (!signer) {
        ERR_clear_error();
        report.problem = QStringLiteral("署名者の証明書が署名データにありません");
        return report;
    }
    report.commonName = SubjectEntry(signer, NID_commonName);
    report.organization = SubjectEntry(signer, NID_organizationName);
    report.organizationIdentifier = SubjectEntry(signer, NID_organizationIdentifier);

    // CMS_SignerInfo_verify covers only the signed attributes, not the document. The digest
    // attribute ties the two together, so both checks must pass: after a change to the document
    // the signature value can still verify while this comparison fails.
    const ASN1_TYPE* messageDigest = AttributeValue(
        CMS_signed_get_attr(si, CMS_signed_get_attr_by_NID(si, NID_pkcs9_messageDigest, -1)));
    const bool digestMatches = messageDigest && messageDigest->type == V_ASN1_OCTET_STRING &&
                               BytesOf(messageDigest->value.octet_string) == digest;
    const bool signatureVerifies = CMS_SignerInfo_verify(si) == 1;
    ERR_clear_error();
    report.signatureValid = digestMatches && signatureVerifies;
    if (!digestMatches)
        report.problem = QStringLiteral("署名の後で文書が変更されています");
    else if (!signatureVerifies)
        report.problem = QStringLiteral("署名値が正しくありません");

    report.signingCertificateMatches = SigningCertificateMatches(si, signer);
    ERR_clear_error();

    StorePtr store = TrustStore(extraTrustedPem);
    StoreCtxPtr ctx(X509_STORE_CTX_new());
    // The CMS's own certificates only help to build the chain; they are not anchors. Trust has to
    // come from `store`.
    X509StackPtr untrusted(CMS_get1_certs(signedData.get()));
    if (ctx && X509_STORE_CTX_init(ctx.get(), store.get(), signer, untrusted.get()) == 1) {
        report.chainTrusted = X509_verify_cert(ctx.get()) == 1;
        // An earlier problem is kept, so a changed document is reported ahead of an untrusted
        // certificate.
        if (!report.chainTrusted && report.problem.isEmpty())
            report.problem = QStringLiteral("署名者の証明書を信頼できません（%1）")
                                 .arg(QString::fromUtf8(X509_verify_cert_error_string(
                                     X509_STORE_CTX_get_error(ctx.get()))));
    }
    ERR_clear_error();

    CheckTimestamp(si, extraTrustedPem, report);
    // The level doesn't depend on `chainTrusted`: an intact signature from an unknown issuer still
    // gets "B-B" or "B-T".
    if (report.signatureValid)
        report.level = report.timestampValid ? QStringLiteral("B-T") : QStringLiteral("B-B");
    return report;
}

SignatureReport VerifySignatureOfBytes(const QByteArray& cms, const QByteArray& signedBytes,
                                       const QList<QByteArray>& extraTrustedPem) {
    // The digest is taken in the algorithm the SignerInfo names.
    DigestAlgorithm algorithm = DigestAlgorithm::Sha256;
    auto p = reinterpret_cast<const unsigned char*>(cms.constData());
    CmsPtr signedData(d2i_CMS_ContentInfo(nullptr, &p, cms.size()));
    STACK_OF(CMS_SignerInfo)* signers =
        signedData ? CMS_get0_SignerInfos(signedData.get()) : nullptr;
    // Unreadable data keeps the SHA-256 default; VerifySignature then parses the same bytes again
    // and reports the problem.
    if (signers && sk_CMS_SignerInfo_num(signers) == 1) {
        X509_ALGOR* digestAlgorithm = nullptr;
        CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(signers, 0), nullptr, nullptr,
                                 &digestAlgorithm, nullptr);
        const int nid = digestAlgorithm ? OBJ_obj2nid(digestAlgorithm->algorithm) : NID_undef;
        // An algorithm outside these three also keeps SHA-256. A SHA-384 signer gets a 48-byte
        // digest to compare, while a SHA-1 signer's 20-byte attribute can't equal the 32-byte
        // digest and ends as a mismatch.
        for (DigestAlgorithm a :
             {DigestAlgorithm::Sha256, DigestAlgorithm::Sha384, DigestAlgorithm::Sha512})
            if (DigestNid(a) == nid)
                algorithm = a;
    }
    ERR_clear_error();
    return VerifySignature(cms, Digest(algorithm, signedBytes), extraTrustedPem);
}

} // namespace sealora::sign
