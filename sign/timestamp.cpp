/*
 * Obtains RFC 3161 timestamps over HTTP and embeds them in a CMS signature. AddSignatureTimestamp
 * hashes the signature value and passes the hash to RequestTimestampToken, which builds the query
 * with MakeRequest, sends it and checks the reply against that same query before giving back the
 * token's DER. The token then becomes an unsigned attribute and the CMS is encoded anew.
 * TimestampTime separately reads the time out of a finished token.
 */
#include "timestamp.h"

#include "http_exchange.h"
#include "openssl_util.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/rand.h>

namespace sealora::sign {

namespace {

const QString TsaName = QStringLiteral("タイムスタンプ局");

// Empty when encoding fails; RequestTimestampToken then cannot parse the result as CMS and reports
// a bad answer.
QByteArray DerOfToken(PKCS7* token) {
    unsigned char* out = nullptr;
    const int n = i2d_PKCS7(token, &out);
    if (n <= 0)
        return {};
    QByteArray der(reinterpret_cast<const char*>(out), n);
    OPENSSL_free(out);
    return der;
}

// Takes a finished hash, not the data, and algorithm has to be the one that made it. The TS
// setters copy what they are given, so the local owners still free their own objects. Null on
// failure, with the reason left in OpenSSL's error queue for the caller's message.
TsReqPtr MakeRequest(const QByteArray& digest, DigestAlgorithm algorithm) {
    TsReqPtr request(TS_REQ_new());
    OpenSslPtr<TS_MSG_IMPRINT, TS_MSG_IMPRINT_free> imprint(TS_MSG_IMPRINT_new());
    OpenSslPtr<X509_ALGOR, X509_ALGOR_free> algor(X509_ALGOR_new());
    OpenSslPtr<BIGNUM, BN_free> random(BN_new());
    // 64 random bits: a nonce that an answer meant for another request, or a
    // replayed old one, does not carry.
    if (!request || !imprint || !algor || !random ||
        X509_ALGOR_set0(algor.get(), OBJ_nid2obj(DigestNid(algorithm)), V_ASN1_NULL, nullptr) !=
            1 ||
        TS_MSG_IMPRINT_set_algo(imprint.get(), algor.get()) != 1 ||
        TS_MSG_IMPRINT_set_msg(
            imprint.get(), reinterpret_cast<unsigned char*>(const_cast<char*>(digest.constData())),
            int(digest.size())) != 1 ||
        TS_REQ_set_version(request.get(), 1) != 1 ||
        TS_REQ_set_msg_imprint(request.get(), imprint.get()) != 1 ||
        BN_rand(random.get(), 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1)
        return nullptr;
    OpenSslPtr<ASN1_INTEGER, ASN1_INTEGER_free> nonce(BN_to_ASN1_INTEGER(random.get(), nullptr));
    // cert_req asks the TSA to put its certificate into the token. CMS_verify in
    // RequestTimestampToken is given no certificates of its own and finds the signer's there.
    if (!nonce || TS_REQ_set_nonce(request.get(), nonce.get()) != 1 ||
        TS_REQ_set_cert_req(request.get(), 1) != 1)
        return nullptr;
    return request;
}

} // namespace

std::optional<QByteArray> RequestTimestampToken(const TimestampService& service,
                                                const QByteArray& digest, DigestAlgorithm algorithm,
                                                SignError& error) {
    TsReqPtr request = MakeRequest(digest, algorithm);
    unsigned char* requestDer = nullptr;
    // A request that could not be built counts as length 0, so both failures share the branch
    // below.
    const int requestLength = request ? i2d_TS_REQ(request.get(), &requestDer) : 0;
    if (requestLength <= 0) {
        error.set(SignErrorCode::Internal,
                  QStringLiteral("タイムスタンプ要求を作れません（%1）").arg(TakeOpenSslErrors()));
        return std::nullopt;
    }
    HttpRequest http;
    http.url = service.url;
    http.body = QByteArray(reinterpret_cast<const char*>(requestDer), requestLength);
    OPENSSL_free(requestDer);
    http.contentType = "application/timestamp-query";
    http.user = service.user;
    // Points at the caller's password and makes no copy, so service must stay alive until
    // HttpExchange returns.
    http.password = &service.password;
    http.timeoutMs = service.timeoutMs;
    http.what = TsaName;
    std::optional<QByteArray> answer = HttpExchange(http, error);
    if (!answer)
        return std::nullopt;

    const QString host = service.url.host();
    auto bad = [&](const QString& why) {
        ERR_clear_error();
        error.set(
            SignErrorCode::BadAnswer,
            QStringLiteral("タイムスタンプ局（%1）の応答が正しくありません（%2）").arg(host, why));
        return std::nullopt;
    };
    auto p = reinterpret_cast<const unsigned char*>(answer->constData());
    TsRespPtr response(d2i_TS_RESP(nullptr, &p, answer->size()));
    if (!response)
        return bad(QStringLiteral("タイムスタンプ応答として読み取れません"));
    const long status =
        ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(TS_RESP_get_status_info(response.get())));
    // 0 is granted and 1 is granted with modifications, and both carry a token. A 2, a rejection,
    // ends here as ServiceRefused.
    if (status != 0 && status != 1) {
        error.set(SignErrorCode::ServiceRefused,
                  QStringLiteral("タイムスタンプ局（%1）が発行を断りました（状態 %2）")
                      .arg(host)
                      .arg(status));
        return std::nullopt;
    }
    PKCS7* token = TS_RESP_get_token(response.get());
    if (!token)
        return bad(QStringLiteral("トークンがありません"));

    // The expected imprint and nonce are taken from the request that was sent, which is why
    // request is kept until here. A token for another hash, or one answering another query, fails
    // the comparison.
    TsVerifyCtxPtr verify(TS_REQ_to_TS_VERIFY_CTX(request.get(), nullptr));
    if (!verify)
        return bad(TakeOpenSslErrors());
    // Replaces the flags the context came with. The signature flag is left out because it would
    // need a store of trusted CAs; CMS_verify below checks the signature instead.
    TS_VERIFY_CTX_set_flags(verify.get(), TS_VFY_VERSION | TS_VFY_IMPRINT | TS_VFY_NONCE);
    if (TS_RESP_verify_response(verify.get(), response.get()) != 1)
        return bad(QStringLiteral("要求と一致しません"));

    // Whether the TSA is trusted is the verifier's question; here the token
    // must at least be signed by the certificate it names.
    const QByteArray tokenDer = DerOfToken(token);
    // The TS functions hand out a PKCS7 object, while the check below works on CMS, so the token
    // passes from one to the other through its DER.
    auto q = reinterpret_cast<const unsigned char*>(tokenDer.constData());
    CmsPtr tokenCms(d2i_CMS_ContentInfo(nullptr, &q, tokenDer.size()));
    if (!tokenCms || CMS_verify(tokenCms.get(), nullptr, nullptr, nullptr, nullptr,
                                CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) != 1)
        return bad(QStringLiteral("トークンの署名を確かめられません"));
    return tokenDer;
}

std::optional<QByteArray> AddSignatureTimestamp(const QByteArray& cms,
                                                const TimestampService& service, SignError& error) {
    auto p = reinterpret_cast<const unsigned char*>(cms.constData());
    CmsPtr signedData(d2i_CMS_ContentInfo(nullptr, &p, cms.size()));
    STACK_OF(CMS_SignerInfo)* signers =
        signedData ? CMS_get0_SignerInfos(signedData.get()) : nullptr;
    // Exactly one signer is required, because the timestamp covers the signature value of one
    // SignerInfo and is attached to that same one.
    if (!signers || sk_CMS_SignerInfo_num(signers) != 1) {
        ERR_clear_error();
        error.set(SignErrorCode::Internal, QStringLiteral("署名の構造を読み取れません"));
        return std::nullopt;
    }
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(signers, 0);
    const ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(si);
    const QByteArray signature(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                               ASN1_STRING_length(value));
    // What gets stamped is the hash of the signature value alone, not of the whole CMS. SHA-256 is
    // used whatever digest the signature has; the algorithm given to Digest and the one named in
    // the request must stay the same.
    std::optional<QByteArray> token = RequestTimestampToken(
        service, Digest(DigestAlgorithm::Sha256, signature), DigestAlgorithm::Sha256, error);
    if (!token)
        return std::nullopt;
    // An unsigned attribute lies outside what the signer signed, so adding it leaves the signature
    // valid. The token's DER is itself a SEQUENCE and goes in as complete encoded bytes.
    if (CMS_unsigned_add1_attr_by_NID(si, NID_id_smime_aa_timeStampToken, V_ASN1_SEQUENCE,
                                      token->constData(), int(token->size())) != 1) {
        error.set(
            SignErrorCode::Internal,
            QStringLiteral("タイムスタンプを署名に入れられません（%1）").arg(TakeOpenSslErrors()));
        return std::nullopt;
    }
    unsigned char* out = nullptr;
    const int n = i2d_CMS_ContentInfo(signedData.get(), &out);
    if (n <= 0) {
        error.set(SignErrorCode::Internal, QStringLiteral("署名を符号化できません"));
        return std::nullopt;
    }
    // The result is longer than cms by the token and its attribute wrapping, which matters to a
    // caller that reserves space for it.
    QByteArray der(reinterpret_cast<const char*>(out), n);
    OPENSSL_free(out);
    return der;
}

// Reads the time the TSA put into the token and checks no signature; that happens in
// RequestTimestampToken. Gives nothing when the bytes are no PKCS#7, hold no timestamp info or
// carry a time that does not convert.
std::optional<QDateTime> TimestampTime(const QByteArray& token) {
    auto p = reinterpret_cast<const unsigned char*>(token.constData());
    Pkcs7Ptr pkcs7(d2i_PKCS7(nullptr, &p, token.size()));
    TstInfoPtr info(pkcs7 ? PKCS7_to_TS_TST_INFO(pkcs7.get()) : nullptr);
    if (!info) {
        ERR_clear_error();
        return std::nullopt;
    }
    QDateTime time = DateTimeOf(TS_TST_INFO_get_time(info.get()));
    if (!time.isValid())
        return std::nullopt;
    return time;
}

} // namespace sealora::sign
