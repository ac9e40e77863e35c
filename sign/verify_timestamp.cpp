/*
 * Checks a document timestamp token by running the same OpenSSL verification up to three times,
 * each stricter than the last: the imprint over the bytes, then the signature with the token's own
 * certificates as anchors, then the signature against the trusted roots. A later run happens only
 * if the earlier one passed, so the first failure decides `problem`. Time and TSA names are read
 * beforehand and are filled in even when verification fails.
 */
#include "verify_timestamp.h"

#include "openssl_util.h"
#include "timestamp.h"

#include <openssl/err.h>
#include <openssl/pem.h>

namespace sealora::sign {

namespace {

StorePtr TrustStore(const QList<QByteArray>& extraTrustedPem) {
    StorePtr store(X509_STORE_new());
    X509_STORE_set_default_paths(store.get());
    for (const QByteArray& pem : extraTrustedPem) {
        BioPtr bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
        // Reads certificates until none is left in the blob; the failed last read is why the error
        // queue is cleared afterwards.
        while (X509Ptr cert = X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)))
            X509_STORE_add_cert(store.get(), cert.get());
    }
    ERR_clear_error();
    return store;
}

} // namespace

DocumentTimestampReport VerifyDocumentTimestamp(const QByteArray& token,
                                                const QByteArray& signedBytes,
                                                const QList<QByteArray>& extraTrustedPem) {
    DocumentTimestampReport report;
    auto p = reinterpret_cast<const unsigned char*>(token.constData());
    Pkcs7Ptr pkcs7(d2i_PKCS7(nullptr, &p, token.size()));
    TstInfoPtr info(pkcs7 ? PKCS7_to_TS_TST_INFO(pkcs7.get()) : nullptr);
    // The type test must come first: `d.sign`, used further down, is only meaningful for signed
    // data.
    STACK_OF(PKCS7_SIGNER_INFO)* signers =
        pkcs7 && PKCS7_type_is_signed(pkcs7.get()) ? PKCS7_get_signer_info(pkcs7.get()) : nullptr;
    if (!info || !signers || sk_PKCS7_SIGNER_INFO_num(signers) != 1) {
        ERR_clear_error();
        report.problem = QStringLiteral("タイムスタンプを読み取れません");
        return report;
    }
    if (std::optional<QDateTime> time = TimestampTime(token))
        report.time = *time;
    STACK_OF(X509)* signerCerts = PKCS7_get0_signers(pkcs7.get(), nullptr, 0);
    if (signerCerts && sk_X509_num(signerCerts) == 1) {
        const X509* tsa = sk_X509_value(signerCerts, 0);
        report.commonName = SubjectEntry(tsa, NID_commonName);
        report.organization = SubjectEntry(tsa, NID_organizationName);
    }
    sk_X509_free(signerCerts); // the certificates themselves are the token's
    ERR_clear_error();

    // Builds a new context and a new BIO per run, since hashing reads the BIO to its end and the
    // context frees both it and the store. TS_VFY_DATA hashes the bytes in the token's own
    // algorithm.
    const auto verify = [&](int flags, StorePtr store) {
        TsVerifyCtxPtr ctx(TS_VERIFY_CTX_new());
        TS_VERIFY_CTX_set_flags(ctx.get(), flags | TS_VFY_VERSION | TS_VFY_DATA);
        TS_VERIFY_CTX_set_data(ctx.get(),
                               BIO_new_mem_buf(signedBytes.constData(), int(signedBytes.size())));
        if (store)
            TS_VERIFY_CTX_set_store(ctx.get(), store.release()); // the context frees it
        const bool ok = TS_RESP_verify_token(ctx.get(), pkcs7.get()) == 1;
        ERR_clear_error();
        return ok;
    };
    // No signature flag and no store here, so a failure can be told apart from a bad signature.
    const bool imprintMatches = verify(0, nullptr);
    // "Valid" is the token's own signature whoever issued the TSA's
    // certificate: the token's certificates stand as their own anchors.
    StorePtr own(X509_STORE_new());
    STACK_OF(X509)* carried = pkcs7->d.sign->cert;
    for (int i = 0; i < sk_X509_num(carried); ++i)
        X509_STORE_add_cert(own.get(), sk_X509_value(carried, i));
    // Lets a chain end at a certificate in the store that isn't self-signed. Without it, a token
    // carrying only the TSA's certificate and not its root would fail here.
    X509_STORE_set_flags(own.get(), X509_V_FLAG_PARTIAL_CHAIN);
    const bool signatureVerifies = imprintMatches && verify(TS_VFY_SIGNATURE, std::move(own));
    report.valid = signatureVerifies;
    // This store has no partial-chain flag, so the chain must reach a root. A token from an
    // unknown TSA ends up valid but not trusted.
    report.trusted = report.valid && verify(TS_VFY_SIGNATURE, TrustStore(extraTrustedPem));
    if (!imprintMatches)
        report.problem = QStringLiteral("タイムスタンプの後で文書が変更されています");
    else if (!signatureVerifies)
        report.problem = QStringLiteral("タイムスタンプの署名値が正しくありません");
    else if (!report.trusted)
        report.problem = QStringLiteral("タイムスタンプ局の証明書を信頼できません");
    return report;
}

} // namespace sealora::sign
