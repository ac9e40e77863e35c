/*
 * Collects proof that no certificate of a chain is revoked, or reports the first one that is
 * revoked or cannot be settled. CollectRevocation walks up from the signer and pairs each
 * certificate with the next as its issuer. It tries AskOcsp on the certificate's OCSP addresses
 * and turns to AskCrl when none of them settles the matter. Both fetch through HttpExchange, check
 * the reply against the issuing side of the chain and return an Answer with a status and the DER
 * to keep. One unsettled certificate ends the walk, so a returned RevocationData covers the chain.
 */
#include "revocation.h"

#include "http_exchange.h"
#include "openssl_util.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace sealora::sign {

namespace {

const QString OcspName = QStringLiteral("失効確認 (OCSP) サーバー");
const QString CrlName = QStringLiteral("失効リスト (CRL) の配布元");

// How far the clocks of this computer and the responder may disagree.
constexpr long ClockSkewSeconds = 300;

enum class Status { Good, Revoked, Unknown };

struct Answer {
    Status status = Status::Unknown;
    QByteArray der;
    QDateTime revokedAt;
};

QString NameOf(const X509* cert) {
    QString name = SubjectEntry(cert, NID_commonName);
    if (name.isEmpty())
        name = SubjectEntry(cert, NID_organizationName);
    return name;
}

// Without the extension the list is null, sk_OPENSSL_STRING_num gives -1 and the result is empty,
// which sends CollectRevocation on to the CRLs.
QStringList OcspUrls(X509* cert) {
    QStringList urls;
    STACK_OF(OPENSSL_STRING)* list = X509_get1_ocsp(cert);
    for (int i = 0; i < sk_OPENSSL_STRING_num(list); ++i)
        urls << QString::fromUtf8(sk_OPENSSL_STRING_value(list, i));
    X509_email_free(list);
    return urls;
}

QStringList CrlUrls(X509* cert) {
    QStringList urls;
    auto* points = static_cast<STACK_OF(DIST_POINT)*>(
        X509_get_ext_d2i(cert, NID_crl_distribution_points, nullptr, nullptr));
    for (int i = 0; i < sk_DIST_POINT_num(points); ++i) {
        DIST_POINT* point = sk_DIST_POINT_value(points, i);
        // Type 0 is a full name, a list of GENERAL_NAMEs. The other form is a name relative to the
        // CRL issuer, which must not be read through the fullname member of the union.
        if (!point->distpoint || point->distpoint->type != 0)
            continue;
        GENERAL_NAMES* names = point->distpoint->name.fullname;
        for (int j = 0; j < sk_GENERAL_NAME_num(names); ++j) {
            GENERAL_NAME* name = sk_GENERAL_NAME_value(names, j);
            if (name->type == GEN_URI)
                urls << QString::fromUtf8(reinterpret_cast<const char*>(ASN1_STRING_get0_data(
                                              name->d.uniformResourceIdentifier)),
                                          ASN1_STRING_length(name->d.uniformResourceIdentifier));
        }
    }
    sk_DIST_POINT_pop_free(points, DIST_POINT_free);
    return urls;
}

// The CAs of the chain as the trust for the responder's signature: the
// question here is whether the issuer says the certificate is revoked, not
// whether the issuer is trusted, which the verifier decides.
StorePtr IssuerStore(const QList<QByteArray>& chain) {
    StorePtr store(X509_STORE_new());
    // Starts at 1 so that the signer's own certificate is no anchor for an answer about itself:
    // for signer, CA and root the store holds the CA and the root.
    for (int i = 1; i < chain.size(); ++i)
        if (X509Ptr ca = X509FromDer(chain[i]))
            X509_STORE_add_cert(store.get(), ca.get());
    // Lets a path end at an intermediate CA in the store, so a responder's signature verifies
    // without having to reach a self-signed root.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
    return store;
}

std::optional<Answer> AskOcsp(const QString& url, X509* cert, X509* issuer,
                              const QList<QByteArray>& chain, int timeoutMs, SignError& error) {
    OcspReqPtr request(OCSP_REQUEST_new());
    // The id names the certificate by hashes of the issuer's name and key plus the serial number;
    // SHA-1 serves as a lookup key here. OCSP_request_add0_id hands id over to the request, so it
    // is not freed here and stays usable for OCSP_resp_find_status while request lives.
    OCSP_CERTID* id = OCSP_cert_to_id(EVP_sha1(), cert, issuer);
    if (!request || !id || !OCSP_request_add0_id(request.get(), id) ||
        OCSP_request_add1_nonce(request.get(), nullptr, -1) != 1) {
        error.set(SignErrorCode::Internal, QStringLiteral("OCSP 要求を作れません"));
        return std::nullopt;
    }
    unsigned char* der = nullptr;
    const int n = i2d_OCSP_REQUEST(request.get(), &der);
    HttpRequest http;
    http.url = QUrl(url);
    http.body = QByteArray(reinterpret_cast<const char*>(der), n);
    OPENSSL_free(der);
    http.contentType = "application/ocsp-request";
    http.timeoutMs = timeoutMs;
    http.what = OcspName;
    std::optional<QByteArray> body = HttpExchange(http, error);
    if (!body)
        return std::nullopt;

    // Common exit for a reply that fails a check. Emptying OpenSSL's error queue keeps leftovers
    // out of the message of a later failure.
    auto bad = [&](const QString& why) {
        ERR_clear_error();
        error.set(SignErrorCode::BadAnswer, QStringLiteral("%1（%2）の応答が正しくありません（%3）")
                                                .arg(OcspName, http.url.host(), why));
        return std::nullopt;
    };
    auto p = reinterpret_cast<const unsigned char*>(body->constData());
    OcspRespPtr response(d2i_OCSP_RESPONSE(nullptr, &p, body->size()));
    if (!response)
        return bad(QStringLiteral("OCSP 応答として読み取れません"));
    // A status such as 3 (tryLater) comes without a signed basic response, so it is reported as a
    // refusal before basic is asked for.
    if (OCSP_response_status(response.get()) != OCSP_RESPONSE_STATUS_SUCCESSFUL) {
        error.set(SignErrorCode::ServiceRefused,
                  QStringLiteral("%1（%2）が答えを断りました（状態 %3）")
                      .arg(OcspName, http.url.host())
                      .arg(OCSP_response_status(response.get())));
        return std::nullopt;
    }
    OcspBasicPtr basic(OCSP_response_get1_basic(response.get()));
    if (!basic)
        return bad(QStringLiteral("基本応答がありません"));
    // A responder that leaves the nonce out (many answer from a cache) is
    // accepted on its time window; a different nonce is not.
    const int nonce = OCSP_check_nonce(request.get(), basic.get());
    if (nonce != 1 && nonce != -1)
        return bad(QStringLiteral("ナンスが要求と違います"));
    // The chain is a pool for finding the responder's certificate and its path, the store holds
    // the anchors. The certificate's status is read after this verification, since before it the
    // content is unproven.
    X509StackPtr certs = StackOf(chain);
    StorePtr store = IssuerStore(chain);
    if (OCSP_basic_verify(basic.get(), certs.get(), store.get(), 0) != 1)
        return bad(QStringLiteral("応答の署名を確かめられません"));
    int status = -1, reason = -1;
    ASN1_GENERALIZEDTIME *revoked = nullptr, *thisUpdate = nullptr, *nextUpdate = nullptr;
    if (OCSP_resp_find_status(basic.get(), id, &status, &reason, &revoked, &thisUpdate,
                              &nextUpdate) != 1)
        return bad(QStringLiteral("この証明書についての答えがありません"));
    // With nextUpdate at 12:00:00 the reply passes until 12:05:00, and thisUpdate may lie as far
    // in the future. The -1 sets no limit on the age of thisUpdate.
    if (OCSP_check_validity(thisUpdate, nextUpdate, ClockSkewSeconds, -1) != 1)
        return bad(QStringLiteral("応答の有効期間外です"));

    Answer answer;
    answer.der = *body;
    // Any other status leaves Unknown in place, which makes CollectRevocation try the next
    // address.
    if (status == V_OCSP_CERTSTATUS_GOOD)
        answer.status = Status::Good;
    else if (status == V_OCSP_CERTSTATUS_REVOKED) {
        answer.status = Status::Revoked;
        answer.revokedAt = DateTimeOf(revoked);
    }
    return answer;
}

// Gives Good or Revoked, never Unknown: once the issuer's CRL is accepted, a certificate it does
// not list counts as not revoked.
std::optional<Answer> AskCrl(const QString& url, X509* cert, X509* issuer, int timeoutMs,
                             SignError& error) {
    HttpRequest http;
    http.url = QUrl(url);
    http.timeoutMs = timeoutMs;
    http.what = CrlName;
    std::optional<QByteArray> body = HttpExchange(http, error);
    if (!body)
        return std::nullopt;
    auto bad = [&](const QString& why) {
        ERR_clear_error();
        error.set(SignErrorCode::BadAnswer, QStringLiteral("%1（%2）の応答が正しくありません（%3）")
                                                .arg(CrlName, http.url.host(), why));
        return std::nullopt;
    };
    auto p = reinterpret_cast<const unsigned char*>(body->constData());
    X509CrlPtr crl(d2i_X509_CRL(nullptr, &p, body->size()));
    if (!crl) {
        // Some authorities publish the PEM form at the same address.
        BioPtr bio(BIO_new_mem_buf(body->constData(), int(body->size())));
        crl.reset(PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr));
        if (crl) {
            // Encoded again as DER, the form RevocationData carries, so that the PEM text does not
            // end up in its crls.
            unsigned char* der = nullptr;
            const int n = i2d_X509_CRL(crl.get(), &der);
            body = QByteArray(reinterpret_cast<const char*>(der), n);
            OPENSSL_free(der);
        }
    }
    if (!crl)
        return bad(QStringLiteral("CRL として読み取れません"));
    // The CRL must come from the authority that issued cert. A genuine list from another CA would
    // not contain this certificate, and its silence would be taken for Good.
    if (X509_NAME_cmp(X509_CRL_get_issuer(crl.get()), X509_get_issuer_name(cert)) != 0 ||
        X509_CRL_verify(crl.get(), X509_get0_pubkey(issuer)) != 1)
        return bad(QStringLiteral("発行者の署名がありません"));
    const ASN1_TIME* next = X509_CRL_get0_nextUpdate(crl.get());
    if (next && X509_cmp_time(next, nullptr) < 0)
        return bad(QStringLiteral("次の更新日を過ぎています"));

    Answer answer;
    answer.der = *body;
    X509_REVOKED* entry = nullptr;
    // 2 is an entry with reason removeFromCRL: the certificate is back in force.
    if (X509_CRL_get0_by_cert(crl.get(), &entry, cert) == 1) {
        answer.status = Status::Revoked;
        answer.revokedAt = DateTimeOf(X509_REVOKED_get0_revocationDate(entry));
    } else {
        answer.status = Status::Good;
    }
    return answer;
}

} // namespace

std::optional<RevocationData> CollectRevocation(const QList<QByteArray>& chain, SignError& error,
                                                int timeoutMs) {
    RevocationData data;
    data.certificates = chain;
    for (int i = 0; i < chain.size(); ++i) {
        X509Ptr cert = X509FromDer(chain[i]);
        if (!cert) {
            error.set(SignErrorCode::Internal, QStringLiteral("証明書チェーンを読み取れません"));
            return std::nullopt;
        }
        // A self-signed certificate has no issuer above it to ask, so it stays in
        // data.certificates without an answer. For signer, CA and root, indexes 0 and 1 are asked
        // about and 2 is skipped.
        if (X509_check_issued(cert.get(), cert.get()) == X509_V_OK)
            continue;
        const QString name = NameOf(cert.get());
        // Relies on the order of the chain: the issuer has to be the very next entry. A chain of
        // one CA-issued certificate fails here, because index 1 is past its end.
        X509Ptr issuer = i + 1 < chain.size() ? X509FromDer(chain[i + 1]) : nullptr;
        if (!issuer || X509_check_issued(issuer.get(), cert.get()) != X509_V_OK) {
            error.set(SignErrorCode::RevocationUnknown,
                      QStringLiteral("証明書「%1」の発行者の証明書がないため、失効を確認できません")
                          .arg(name));
            return std::nullopt;
        }

        std::optional<Answer> answer;
        // Kept apart from the caller's error, so that an address that fails before another one
        // answers leaves no error behind on success.
        SignError lastError;
        for (const QString& url : OcspUrls(cert.get())) {
            answer = AskOcsp(url, cert.get(), issuer.get(), chain, timeoutMs, lastError);
            if (answer && answer->status != Status::Unknown)
                break;
            // Drops an Unknown answer as well; if it stayed, the CRLs below would be skipped.
            answer.reset();
        }
        bool fromCrl = false;
        if (!answer) {
            for (const QString& url : CrlUrls(cert.get())) {
                answer = AskCrl(url, cert.get(), issuer.get(), timeoutMs, lastError);
                if (answer) {
                    fromCrl = true;
                    break;
                }
            }
        }
        if (!answer) {
            error.set(
                SignErrorCode::RevocationUnknown,
                lastError.failed()
                    ? QStringLiteral("証明書「%1」の失効を確認できません：%2")
                          .arg(name, lastError.message)
                    : QStringLiteral("証明書「%1」には失効を確認する先 (OCSP・CRL) がありません")
                          .arg(name));
            return std::nullopt;
        }
        if (answer->status == Status::Revoked) {
            error.set(SignErrorCode::CertificateRevoked,
                      QStringLiteral("証明書「%1」は失効しています（%2）")
                          .arg(name, answer->revokedAt.toString(QStringLiteral("yyyy-MM-dd"))));
            return std::nullopt;
        }
        // One CRL often speaks for several certificates of the chain.
        QList<QByteArray>& answers = fromCrl ? data.crls : data.ocspResponses;
        if (!answers.contains(answer->der))
            answers.append(answer->der);
    }
    return data;
}

} // namespace sealora::sign
