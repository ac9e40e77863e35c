// libsealora_onto.so's entry points for --sign and --verify: where the
// signing layer (keys, CMS, timestamps, revocation) meets the PDF side
// (the signature field, /DSS, document timestamps, the signature reader).
// Neither layer knows the other; this file holds the order of the steps
// and what the user is told.

#include "sign_entry.h"

#include "certificate_info.h"
#include "cms_signature.h"
#include "message_language.h"
#include "pdf_signature.h"
#include "pkcs11_token.h"
#include "revocation.h"
#include "secret_text.h"
#include "signature_reader.h"
#include "signing_key.h"
#include "timestamp.h"
#include "verify_signature.h"
#include "verify_timestamp.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <qpdf/QPDF.hh>

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <new>

namespace sealora {
// The module's language, set by each entry point (onto_module.cpp).
extern bool moduleJapaneseMessages;
} // namespace sealora

namespace sealora::pdf {

namespace {

using sign::SignError;
using sign::SignErrorCode;

// The signing layer speaks Japanese; an English user gets the gist of the
// same failure by its code.
QString English(SignErrorCode code) {
    // Internal and None break out to the general sentence after the switch, and so would a value
    // with no case here. A new code therefore reads as "the signature cannot be made" until it
    // gets a case of its own.
    switch (code) {
    case SignErrorCode::FileUnreadable:
        return QStringLiteral("the key file cannot be read or is no PKCS#12 file");
    case SignErrorCode::WrongPassword:
        return QStringLiteral("the password or PIN is wrong");
    case SignErrorCode::PinLocked:
        return QStringLiteral("the token is locked: it refuses every PIN until it is unblocked");
    case SignErrorCode::NoPrivateKey:
        return QStringLiteral("the key has no certificate that belongs to it");
    case SignErrorCode::UnsupportedKey:
        return QStringLiteral("the key is neither RSA nor EC");
    case SignErrorCode::TokenUnavailable:
        return QStringLiteral("no token holds that certificate with its key");
    case SignErrorCode::TokenRemoved:
        return QStringLiteral("the token was removed");
    case SignErrorCode::TokenFailed:
        return QStringLiteral("the token failed");
    case SignErrorCode::CertificateExpired:
        return QStringLiteral("the certificate has expired");
    case SignErrorCode::CertificateNotYetValid:
        return QStringLiteral("the certificate is not valid yet");
    case SignErrorCode::CertificateKeyUsage:
        return QStringLiteral("the certificate may not sign (its key usage has neither "
                              "digitalSignature nor nonRepudiation)");
    case SignErrorCode::CertificateRevoked:
        return QStringLiteral("the certificate is revoked");
    case SignErrorCode::RevocationUnknown:
        return QStringLiteral("no OCSP responder or CRL says whether the certificate is revoked");
    case SignErrorCode::Network:
        return QStringLiteral("the service cannot be reached or did not answer in time");
    case SignErrorCode::ServiceRefused:
        return QStringLiteral("the service refused the request");
    case SignErrorCode::BadAnswer:
        return QStringLiteral("the service's answer is not what was asked for");
    case SignErrorCode::InsecureCredentials:
        return QStringLiteral("the password would travel unencrypted");
    case SignErrorCode::Internal:
    case SignErrorCode::None:
        break;
    }
    return QStringLiteral("the signature cannot be made");
}

// `service` names, in English, whom a network failure concerns; the
// Japanese message names it itself.
QString Say(const SignError& error, const QString& service = {}) {
    // Only these three codes take the service's name in front, so a caller may pass `service` even
    // when the failure may be the key's. Network with "the timestamp authority" reads "the
    // timestamp authority: the service cannot be reached or did not answer in time"; WrongPassword
    // with the same service reads without the prefix.
    const bool network = error.code == SignErrorCode::Network ||
                         error.code == SignErrorCode::ServiceRefused ||
                         error.code == SignErrorCode::BadAnswer;
    return Localized(network && !service.isEmpty()
                         ? service + QStringLiteral(": ") + English(error.code)
                         : English(error.code),
                     error.message);
}

// A step that failed, with what the user reads; thrown inside this file only.
struct Stop {
    // Stop does not derive from std::exception, so a handler for std::exception lets it through;
    // Guarded has a clause of its own for it. The text is already in the user's language when it
    // is thrown.
    QString message;
    // Set by Sign around the opening and checking of the key, and read by SealoraSignPdf, which
    // turns it into `keyRefused`.
    bool key = false; // the key, not the file, failed
};

// Because this does not return, callers use the pointer or optional they have just tested without
// a further check.
[[noreturn]] void StopWith(const SignError& error, const QString& service = {}) {
    throw Stop{Say(error, service)};
}

// For failures found in this file, where there is no SignError to take the wording from.
[[noreturn]] void StopWith(const QString& english, const QString& japanese) {
    throw Stop{Localized(english, japanese)};
}

// With `out` null, i2d_X509 allocates the buffer itself, so it is copied and then released with
// OPENSSL_free. A failed encoding gives an empty array, and freeing the null pointer does nothing.
QByteArray Der(X509* cert) {
    unsigned char* out = nullptr;
    const int n = i2d_X509(cert, &out);
    QByteArray der = n > 0 ? QByteArray(reinterpret_cast<const char*>(out), n) : QByteArray();
    OPENSSL_free(out);
    return der;
}

// The certificates of `pem` ordered from the issuer of `signerDer` upwards,
// as far as they lead; the others are left out.
QList<QByteArray> ChainFor(const QByteArray& signerDer, const QByteArray& pem) {
    // The pool owns every certificate read from the PEM text until the end of the function; `at`
    // and `issuer` only borrow from it.
    std::vector<X509*> pool;
    // The BIO reads straight from the memory of `pem` without a copy, so it must be freed before
    // `pem` goes away.
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
        pool.push_back(cert);
    BIO_free(bio);
    // The read that ends the loop leaves an error in OpenSSL's queue even when it only met the end
    // of the text. Left there, it could be taken for the cause of a later failure.
    ERR_clear_error();
    auto p = reinterpret_cast<const unsigned char*>(signerDer.constData());
    // When `signerDer` does not parse, this is null, the walk below does not start and the chain
    // stays empty.
    X509* current = d2i_X509(nullptr, &p, signerDer.size());
    QList<QByteArray> chain;
    X509* at = current;
    while (at && X509_check_issued(at, at) != X509_V_OK) {
        X509* issuer = nullptr;
        // There is no break, so the last fitting certificate of the pool wins. X509_check_issued
        // compares names, key identifiers and key usage but verifies no signature: the result is
        // an order, not a statement of trust.
        for (X509* candidate : pool)
            if (candidate != at && X509_check_issued(candidate, at) == X509_V_OK)
                issuer = candidate;
        // Certificates that issued each other would keep the walk going for ever. With S under A,
        // A under B and B under A, the chain gets A and B, then meets A again and stops.
        if (!issuer || chain.contains(Der(issuer)))
            break;
        chain << Der(issuer);
        at = issuer;
    }
    // Freed only after the walk, since `at` may still point to it or into the pool. It was parsed
    // separately and is not in the pool, so nothing is freed twice.
    X509_free(current);
    for (X509* cert : pool)
        X509_free(cert);
    ERR_clear_error();
    return chain;
}

// The certificate chain of the timestamp authority whose token sits in the
// signature `cms` (DER), its own certificate first, from the token's
// certificates and `pool` (the signer's chain, which often shares the
// root); empty when the signature holds no token or the token no
// certificate of its signer.
QList<QByteArray> TimestampChain(const QByteArray& cms, const QList<QByteArray>& pool) {
    QList<QByteArray> chain;
    auto p = reinterpret_cast<const unsigned char*>(cms.constData());
    // Each step from here on yields null, or -1 for the index, when the one before it failed. A
    // CMS that is damaged or has no timestamp thus runs through to the common cleanup with an
    // empty chain.
    CMS_ContentInfo* signature = d2i_CMS_ContentInfo(nullptr, &p, long(cms.size()));
    // The signer, its attribute and the attribute's value are borrowed from `signature`, which is
    // why that is freed last.
    STACK_OF(CMS_SignerInfo)* signers = signature ? CMS_get0_SignerInfos(signature) : nullptr;
    CMS_SignerInfo* signer = signers && sk_CMS_SignerInfo_num(signers) > 0
                                 ? sk_CMS_SignerInfo_value(signers, 0)
                                 : nullptr;
    // The timestamp is an unsigned attribute, because it is made over the finished signature and
    // cannot be among the data signed. The -1 starts the search at the first attribute.
    const int at =
        signer ? CMS_unsigned_get_attr_by_NID(signer, NID_id_smime_aa_timeStampToken, -1) : -1;
    X509_ATTRIBUTE* attribute = at >= 0 ? CMS_unsigned_get_attr(signer, at) : nullptr;
    ASN1_TYPE* value = attribute ? X509_ATTRIBUTE_get0_type(attribute, 0) : nullptr;
    CMS_ContentInfo* token = nullptr;
    // The attribute's value is itself a complete CMS structure, kept here as an undecoded
    // SEQUENCE. d2i_CMS_ContentInfo moves the pointer it is given, so it gets the copy `q` and the
    // attribute's own pointer stays as it was.
    if (value && value->type == V_ASN1_SEQUENCE) {
        const unsigned char* q = value->value.sequence->data;
        token = d2i_CMS_ContentInfo(nullptr, &q, value->value.sequence->length);
    }
    STACK_OF(CMS_SignerInfo)* tsaSigners = token ? CMS_get0_SignerInfos(token) : nullptr;
    // Unlike the get0 calls, this hands over references of our own, which sk_X509_pop_free gives
    // back below.
    STACK_OF(X509)* certs = token ? CMS_get1_certs(token) : nullptr;
    if (tsaSigners && sk_CMS_SignerInfo_num(tsaSigners) > 0 && certs) {
        CMS_SignerInfo* tsa = sk_CMS_SignerInfo_value(tsaSigners, 0);
        QByteArray leaf;
        QByteArray pem;
        BIO* bio = BIO_new(BIO_s_mem());
        for (int i = 0; i < sk_X509_num(certs); ++i) {
            X509* cert = sk_X509_value(certs, i);
            // A result of 0 means that this certificate is the one the token's signer names. The
            // others in the token may be its issuers and count only as candidates for the chain.
            if (CMS_SignerInfo_cert_cmp(tsa, cert) == 0)
                leaf = Der(cert);
            PEM_write_bio_X509(bio, cert);
        }
        // The signer's chain is written after the token's certificates. As ChainFor takes the last
        // fitting issuer, a certificate from here is preferred when both sources hold one. An
        // entry that does not parse is passed over.
        for (const QByteArray& der : pool) {
            auto d = reinterpret_cast<const unsigned char*>(der.constData());
            if (X509* cert = d2i_X509(nullptr, &d, long(der.size()))) {
                PEM_write_bio_X509(bio, cert);
                X509_free(cert);
            }
        }
        char* data = nullptr;
        // `data` points into the BIO's own memory, so the text is copied out before the BIO is
        // freed.
        const long size = BIO_get_mem_data(bio, &data);
        pem = QByteArray(data, int(size));
        BIO_free(bio);
        if (!leaf.isEmpty())
            chain = QList<QByteArray>{leaf} + ChainFor(leaf, pem);
    }
    // This point is reached on every path that returns, also when the parsing failed early; the
    // three calls accept null.
    sk_X509_pop_free(certs, X509_free);
    CMS_ContentInfo_free(token);
    CMS_ContentInfo_free(signature);
    ERR_clear_error();
    return chain;
}

// A key whose certificates above it come from the user rather than from
// where the key lives.
class ChainedKey : public sign::SigningKey {
public:
    // Takes over the key. The chain has to be worked out before the key is moved in, because
    // ChainFor needs its certificate.
    ChainedKey(std::unique_ptr<sign::SigningKey> key, QList<QByteArray> chain)
        : key_(std::move(key)), chain_(std::move(chain)) {}
    QByteArray certificate() const override { return key_->certificate(); }
    // The one answer that does not come from the wrapped key; everything else, the signing
    // included, is passed on to it.
    QList<QByteArray> chain() const override { return chain_; }
    Algorithm algorithm() const override { return key_->algorithm(); }
    int maxSignatureSize() const override { return key_->maxSignatureSize(); }
    std::optional<QByteArray> sign(const QByteArray& data, sign::DigestAlgorithm digest,
                                   SignError& error) override {
        return key_->sign(data, digest, error);
    }

private:
    std::unique_ptr<sign::SigningKey> key_;
    QList<QByteArray> chain_;
};

// A request without a callback ends like a prompt the user cancelled. An empty answer is something
// else: it is returned and tried as the password.
QByteArray AskPassword(const OntoSignRequest& request, const QString& prompt) {
    std::optional<QByteArray> answer =
        request.askPassword ? request.askPassword(prompt) : std::nullopt;
    if (!answer)
        StopWith(QStringLiteral("no password was given"),
                 QStringLiteral("パスワードが入力されていません"));
    return *std::move(answer);
}

// 1,048,576 bytes. A file of exactly this size is still read, one byte more is refused.
constexpr qint64 MaxKeyFileSize = 1024 * 1024;

// The start of `request.key` decides: "pkcs11:", in upper or lower case, means a token, anything
// else is the path of a PKCS#12 file. Every failure leaves by Stop, so the pointer returned is not
// null and Sign uses it unchecked.
std::unique_ptr<sign::SigningKey> OpenKey(const OntoSignRequest& request) {
    SignError error;
    if (request.key.startsWith(QLatin1String("pkcs11:"), Qt::CaseInsensitive)) {
        std::unique_ptr<sign::TokenKey> token = sign::OpenTokenKey(request.key, error);
        if (!token)
            StopWith(error);
        // Asked before the prompt, so that nobody types a PIN into a token that would refuse it
        // anyway.
        const sign::PinState state = token->pinState();
        if (state.locked)
            StopWith(
                QStringLiteral("the token is locked: it refuses every PIN until it is "
                               "unblocked"),
                QStringLiteral("トークンがロックされています（PIN のロックを解除してください）"));
        // The certificate is read before the login, so that the prompt can say whose PIN is
        // wanted. If it cannot be described, the name stays empty and the prompt reads "PIN for :
        // ".
        const std::optional<sign::CertificateInfo> info =
            sign::DescribeCertificate(token->certificate());
        const QString name = info ? info->commonName : QString();
        QString prompt =
            Localized(QStringLiteral("PIN for %1: "), QStringLiteral("「%1」の PIN: ")).arg(name);
        // The warning goes in front of the prompt, so it is read before the last try is spent.
        if (state.finalTry)
            prompt = Localized(QStringLiteral("(one more wrong PIN locks the token) "),
                               QStringLiteral("（あと 1 回間違えるとロックされます）")) +
                     prompt;
        QByteArray pin = AskPassword(request, prompt);
        if (!token->login(pin, error))
            StopWith(error);
        // For a token, certificates given by the user are handed over whenever there are any. A
        // PKCS#12 file below is treated differently: its own chain goes first.
        if (!request.chainPem.isEmpty())
            token->setChain(ChainFor(token->certificate(), request.chainPem));
        return token;
    }
    // A pipe or a device would hold the open; a key file is a regular file.
    QFile file(request.key);
    // The order of the tests matters: isFile() has to refuse a pipe before open() is reached, and
    // the size is asked of the opened file.
    if (!QFileInfo(request.key).isFile() || !file.open(QIODevice::ReadOnly) ||
        file.size() > MaxKeyFileSize)
        StopWith(QStringLiteral("the key file cannot be read"),
                 QStringLiteral("鍵のファイルを読み込めません"));
    // One byte more than the limit is requested, so a file that grew after the size test shows up
    // as 1,048,577 bytes and is refused instead of being cut off silently.
    const QByteArray bytes = file.read(MaxKeyFileSize + 1);
    if (bytes.size() > MaxKeyFileSize)
        StopWith(QStringLiteral("the key file cannot be read"),
                 QStringLiteral("鍵のファイルを読み込めません"));
    const QString name = QFileInfo(request.key).fileName();
    QByteArray password = AskPassword(request, Localized(QStringLiteral("Password for %1: "),
                                                         QStringLiteral("「%1」のパスワード: "))
                                                   .arg(name));
    std::unique_ptr<sign::SigningKey> key = sign::LoadPkcs12(bytes, password, error);
    // Done before the result is looked at, because the failing path throws and would otherwise
    // skip it.
    WipeBytes(password);
    if (!key)
        StopWith(error);
    // The user's certificates are only a substitute here: a chain that came with the PKCS#12 file
    // is kept, and the key is returned without a wrapper.
    if (key->chain().isEmpty() && !request.chainPem.isEmpty()) {
        QList<QByteArray> chain = ChainFor(key->certificate(), request.chainPem);
        return std::make_unique<ChainedKey>(std::move(key), std::move(chain));
    }
    return key;
}

// B-T, B-LT and B-LTA build on each other, and each includes the signature timestamp; only B-B
// goes without.
bool Timestamped(PadesLevel level) {
    return level != PadesLevel::B_B;
}

// What the signature made by one pass of SignPdf was: its signature
// timestamp's time, if it has one.
struct Made {
    // The whole signed PDF, which Sign may still extend with validation data and a document
    // timestamp.
    QByteArray bytes;
    // Stays invalid at level B-B, and Sign then has no day to compare with the seal's.
    QDateTime timestampTime;
    // Kept so that Sign can take the timestamp authority's certificates out of it without reading
    // the PDF again.
    QByteArray cms; // the signature's CMS, DER
};

// One complete pass: it describes the signature to SignPdf, which calls back with the document's
// hash to get the CMS. Sign may run it again from the unchanged input file with another seal, so a
// pass must leave nothing behind but its return value.
Made SignOnce(const OntoSignRequest& request, sign::SigningKey& key,
              const sign::TimestampService& tsa, const SealDrawing& seal, int page,
              const QDateTime& claimed) {
    SignRequest sign;
    sign.seal = seal;
    sign.page = page;
    sign.position = request.position;
    sign.fields.reason = request.reason;
    sign.fields.location = request.location;
    sign.fields.claimedTime = claimed;
    if (const std::optional<sign::CertificateInfo> info =
            sign::DescribeCertificate(key.certificate()))
        sign.fields.name = info->commonName;
    // Form filling and signing: "この後は署名だけを許可".
    sign.fields.certifyPermissions = request.certify ? 2 : 0;
    // The room for the signature has to be fixed before the signature exists, because the hash
    // covers the bytes on both sides of it. Levels with a timestamp add a reserve for the token,
    // which arrives only after signing.
    sign.sizeEstimate = sign::EstimateSignatureSize(
        key, Timestamped(request.level) ? sign::DefaultTimestampReserve : 0);
    // `failure` and `made` are captured by reference in the callback, so they have to live until
    // SignPdf has returned.
    SignError failure;
    Made made;
    // The callback can hand only bytes back through SignPdf. On failure it returns none and leaves
    // the reason in `failure`, where the handler below picks it up.
    sign.sign = [&](const QByteArray& sha256) -> QByteArray {
        std::optional<QByteArray> cms =
            sign::SignDigest(key, sha256, sign::DigestAlgorithm::Sha256, failure);
        // The timestamp is requested for the CMS just made, so it has to come second. If signing
        // failed, no request goes out to the authority.
        if (cms && Timestamped(request.level))
            cms = sign::AddSignatureTimestamp(*cms, tsa, failure);
        if (!cms)
            return {};
        // The time is read back from the CMS itself by verifying it against the same hash, so the
        // day compared with the seal is the one the finished signature carries.
        if (Timestamped(request.level))
            made.timestampTime = sign::VerifySignature(*cms, sha256).timestampTime;
        made.cms = *cms;
        return *cms;
    };
    try {
        made.bytes = SignPdf(request.inputPath, sign);
    } catch (const PdfStampError&) {
        // Tells the two causes apart: with `failure` set, the callback gave up and its reason is
        // reported; otherwise the PDF side refused the file and its own message goes on. The
        // service's name is safe to pass for a key failure too, because Say then leaves it out.
        if (failure.failed())
            StopWith(failure, QStringLiteral("the timestamp authority"));
        throw;
    }
    return made;
}

// The steps go from cheap refusals to lasting work: key, certificate, revocation, page, then seal
// and signature, validation data, document timestamp. Each addition covers or follows what is
// already in the file, so their order cannot change. A failure leaves by an exception; the result
// returned is a finished one.
OntoSignResult Sign(const OntoSignRequest& request) {
    OntoSignResult result;
    std::unique_ptr<sign::SigningKey> key;
    SignError error;
    try {
        key = OpenKey(request);
        if (!sign::CheckCertificateForSigning(key->certificate(), QDateTime::currentDateTimeUtc(),
                                              error))
            StopWith(error);
    } catch (Stop& stop) {
        // Caught by reference and thrown on with a plain `throw`, so the mark stays on the same
        // object. Opening the key and checking its certificate both count as the key's failure;
        // nothing after this block does.
        stop.key = true;
        throw;
    }

    // A revoked certificate never signs. Without validation data to store,
    // a revocation service that cannot answer is only a warning, so that a
    // signature can be made away from the network.
    QList<QByteArray> chain{key->certificate()};
    chain += key->chain();
    std::optional<sign::RevocationData> revocation =
        sign::CollectRevocation(chain, error, request.networkTimeoutMs);
    if (!revocation) {
        // At B-T an unreachable responder ends as a warning; at B-LT the same failure stops,
        // because its answers would have to be stored. Past this block `revocation` can be empty
        // only at B-B and B-T, and the B-LT part below relies on that when it dereferences it.
        if (error.code == SignErrorCode::CertificateRevoked || request.level == PadesLevel::B_LT ||
            request.level == PadesLevel::B_LTA)
            StopWith(error, QStringLiteral("the OCSP responder or CRL"));
        result.warnings << Localized(QStringLiteral("warning: %1"), QStringLiteral("警告: %1"))
                               .arg(Say(error, QStringLiteral("the OCSP responder or CRL")));
    }

    sign::TimestampService tsa;
    tsa.url = QUrl(request.tsaUrl);
    tsa.timeoutMs = request.networkTimeoutMs;

    // Only "last" needs the page count; SignPdf refuses a page the file
    // lacks, and an encrypted file, itself.
    std::optional<PageSpan> span = PageSpan{int(request.page.first), int(request.page.first)};
    if (request.page.kind != PageSelection::Kind::Range) {
        std::size_t pages = 0;
        try {
            pages = ReadPdfOutline(request.inputPath, std::nullopt).pages.size();
        } catch (const PdfPasswordError&) {
            // The outline is read without a password, so an encrypted file ends up here. It gets
            // its own message because asking for the password would not help.
            StopWith(QStringLiteral("the file is encrypted: it cannot be signed. Save it without "
                                    "encryption first"),
                     QStringLiteral("ファイルが暗号化されているため、署名できません。暗号化を解除"
                                    "して保存してから署名してください"));
        }
        span = ResolvePages(request.page, int(pages));
    }
    // ResolvePages leaves this empty when the selection fits no page; for a range it was filled
    // above and the test passes.
    if (!span)
        StopWith(QStringLiteral("the document has no such page"),
                 QStringLiteral("そのページはありません"));

    // A date seal shows the signing day; a timestamp from past midnight
    // would contradict it, so the signature is made again for that day.
    Made made;
    // Both values come from one reading of the clock, so the claimed time and the first seal's
    // date cannot fall on two sides of midnight.
    QDateTime claimed = QDateTime::currentDateTime();
    QDate day = claimed.date();
    // Signing started at 23:59:58 on the 5th may be stamped 00:00:01 on the 6th. `day` then
    // becomes the 6th, the seal is drawn anew and the second pass matches. A computer whose clock
    // is a day behind settles the same way, since the day is taken from the timestamp.
    for (int attempt = 0;; ++attempt) {
        const std::optional<SealDrawing> seal = request.drawSeal(day);
        if (!seal)
            StopWith(QStringLiteral("the seal cannot be drawn"),
                     QStringLiteral("印影を描けません"));
        made = SignOnce(request, *key, tsa, *seal, span->first, claimed);
        // Without a date on the seal, or without a timestamp to contradict it, the first pass
        // stands.
        if (!request.sealShowsDate || !made.timestampTime.isValid())
            break;
        // The comparison uses the local day, as the seal does. In Japan a timestamp of 15:30 UTC
        // on the 5th belongs to the 6th, 00:30.
        const QDate stamped = made.timestampTime.toLocalTime().date();
        if (stamped == day)
            break;
        // Attempts 0, 1 and 2 make three passes at most; a mismatch on the third gives up. The
        // limit matters because each pass signs and asks the authority again.
        if (attempt == 2)
            StopWith(
                QStringLiteral("the timestamp's day keeps differing from the seal's date"),
                QStringLiteral("タイムスタンプの日付が印影の日付と合わないため、署名できません"));
        // The next pass is a signature of its own and claims its own time; only the seal's day
        // follows the timestamp.
        claimed = QDateTime::currentDateTime();
        day = stamped;
    }
    QByteArray bytes = std::move(made.bytes);

    if (request.level == PadesLevel::B_LT || request.level == PadesLevel::B_LTA) {
        ValidationData data;
        // `revocation` is filled here: at these two levels Sign has already stopped when the
        // answers were missing.
        data.certificates = revocation->certificates;
        data.ocspResponses = revocation->ocspResponses;
        data.crls = revocation->crls;
        // The timestamp is checked later from the same store: its
        // authority's chain and the answers for it go in beside the signer's.
        // A revoked authority fails the signature; one that names no
        // service to ask is a warning, and its certificates still go in.
        const QList<QByteArray> tsaChain = TimestampChain(made.cms, chain);
        // Signer and authority often share a root, and the store should hold it once. Items are
        // compared byte by byte and keep the order in which they first came.
        const auto add = [](QList<QByteArray>& to, const QList<QByteArray>& from) {
            for (const QByteArray& item : from)
                if (!to.contains(item))
                    to << item;
        };
        if (!tsaChain.isEmpty()) {
            const std::optional<sign::RevocationData> tsaRevocation =
                sign::CollectRevocation(tsaChain, error, request.networkTimeoutMs);
            if (tsaRevocation) {
                add(data.certificates, tsaRevocation->certificates);
                add(data.ocspResponses, tsaRevocation->ocspResponses);
                add(data.crls, tsaRevocation->crls);
            } else if (error.code == SignErrorCode::CertificateRevoked) {
                StopWith(error, QStringLiteral("the OCSP responder or CRL"));
            } else {
                // On success the certificates come with the collected data; here nothing was
                // collected, so the chain itself is stored.
                add(data.certificates, tsaChain);
                result.warnings << Localized(QStringLiteral("warning: the timestamp "
                                                            "authority's certificate: %1"),
                                             QStringLiteral("警告: タイムスタンプ局の証明書: %1"))
                                       .arg(
                                           Say(error, QStringLiteral("the OCSP responder or CRL")));
            }
        }
        // Added after signing, so the signed bytes stay as they are, and before the document
        // timestamp, so that this one covers the validation data as well.
        bytes = AppendDss(bytes, data);
    }
    if (request.level == PadesLevel::B_LTA) {
        SignError failure;
        try {
            // Works like the callback in SignOnce: an empty array tells the PDF side that there is
            // no token, and `failure` keeps the reason for the handler below.
            bytes = AppendDocumentTimestamp(bytes, [&](const QByteArray& sha256) {
                return sign::RequestTimestampToken(tsa, sha256, sign::DigestAlgorithm::Sha256,
                                                   failure)
                    .value_or(QByteArray());
            });
        } catch (const PdfStampError&) {
            if (failure.failed())
                StopWith(failure, QStringLiteral("the timestamp authority"));
            throw;
        }
    }
    // Set at the very end, so `done` implies that every step the level asks for was completed.
    result.bytes = std::move(bytes);
    result.done = true;
    return result;
}

// Verify compares and replaces levels as text, so these spellings must agree with those in the
// signature reports.
QString LevelName(PadesLevel level) {
    switch (level) {
    case PadesLevel::B_B:
        return QStringLiteral("B-B");
    case PadesLevel::B_T:
        return QStringLiteral("B-T");
    case PadesLevel::B_LT:
        return QStringLiteral("B-LT");
    case PadesLevel::B_LTA:
        break;
    }
    return QStringLiteral("B-LTA");
}

// The signature reader's ranges are checked to lie within the file.
QByteArray SignedBytes(const QByteArray& file, const SignatureInfo& info) {
    // The four numbers are two pairs of offset and length. [0, 1000, 3000, 500] in a file of 3500
    // bytes joins bytes 0 to 999 with 3000 to 3499, 1500 in all, and leaves out the 2000 bytes
    // that hold the signature. Anything that does not fit gives an empty array, which Verify
    // reports as a bad range.
    const std::vector<qint64>& r = info.byteRange;
    if (r.size() != 4 || r[0] != 0 || r[1] < 0 || r[2] < r[1] || r[3] < 0 ||
        r[2] + r[3] > file.size())
        return {};
    return file.first(r[1]) + file.sliced(r[2], r[3]);
}

// The catalog's /DSS holds certificates and OCSP answers or CRLs.
bool HasValidationData(const QByteArray& file) {
    // The entries are not read here; it only matters that the array exists and is not empty.
    const auto nonEmpty = [](QPDFObjectHandle array) {
        return array.isArray() && array.getArrayNItems() > 0;
    };
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        // QPDF reads from the caller's memory and does not copy it, so `file` has to outlive
        // `pdf`.
        pdf.processMemoryFile("verified", file.constData(), size_t(file.size()));
        QPDFObjectHandle dss = pdf.getRoot().getKey("/DSS");
        return dss.isDictionary() && nonEmpty(dss.getKey("/Certs")) &&
               (nonEmpty(dss.getKey("/OCSPs")) || nonEmpty(dss.getKey("/CRLs")));
    } catch (const std::exception&) {
        // A file that cannot be parsed counts as having no validation data, so the levels found by
        // then are kept and only the step up to B-LT is missed.
        return false;
    }
}

// Two walks over the signatures: the first verifies each on its own, the second raises levels,
// which needs the results of all of them. A bad signature is reported in its entry and does not
// stop the others; only a file that cannot be read ends the whole work.
OntoVerifyResult Verify(const OntoVerifyRequest& request) {
    OntoVerifyResult result;
    QFile file(request.path);
    if (!file.open(QIODevice::ReadOnly))
        StopWith(QStringLiteral("cannot read: %1").arg(file.errorString().toLower()),
                 QStringLiteral("読み込めません"));
    // Tested before the file is loaded into memory. Shifting by 30 bits turns bytes into the
    // gigabytes shown in the message.
    if (file.size() > MaxInputPdfSize)
        StopWith(
            QStringLiteral("cannot read: larger than %1 GB").arg(MaxInputPdfSize >> 30),
            QStringLiteral("読み込めません（%1 GB を超えています）").arg(MaxInputPdfSize >> 30));
    const QByteArray bytes = file.readAll();
    const std::vector<SignatureInfo> fields = ReadSignatures(bytes);

    for (const SignatureInfo& field : fields) {
        VerifiedSignature v;
        v.field = field;
        // Without a range that ends at a revision there are no bytes to verify, so the
        // cryptographic check is not run for that field.
        const QByteArray signedBytes =
            field.coversRevision ? SignedBytes(bytes, field) : QByteArray();
        if (signedBytes.isEmpty()) {
            v.problem = Localized(QStringLiteral("the signature's byte range is not one revision "
                                                 "of the file"),
                                  QStringLiteral("署名の範囲がファイルの版と一致しません"));
        } else if (field.documentTimestamp) {
            // Here /Contents is the timestamp token itself, made directly over the signed bytes;
            // there is no signer's CMS around it.
            const sign::DocumentTimestampReport report =
                sign::VerifyDocumentTimestamp(field.contents, signedBytes, request.trustedPem);
            v.commonName = report.commonName;
            v.organization = report.organization;
            v.valid = report.valid;
            v.trusted = report.trusted;
            v.timestampTime = report.time;
            // The Japanese text comes from the report, the English one is chosen by `valid`: a
            // problem with a valid token concerns trust, otherwise the match with the document.
            v.problem = report.problem.isEmpty()
                            ? QString()
                            : Localized(report.valid ? QStringLiteral("the timestamp authority is "
                                                                      "not trusted")
                                                     : QStringLiteral("the timestamp does not "
                                                                      "match the document"),
                                        report.problem);
        } else {
            const sign::SignatureReport report =
                sign::VerifySignatureOfBytes(field.contents, signedBytes, request.trustedPem);
            v.commonName = report.commonName;
            v.organization = report.organization;
            v.organizationIdentifier = report.organizationIdentifier;
            // A signature that fits the bytes is still not valid unless it also names the
            // certificate it was made with.
            v.valid = report.signatureValid && report.signingCertificateMatches;
            v.trusted = report.chainTrusted;
            v.hasTimestamp = report.hasTimestamp;
            v.timestampValid = report.timestampValid;
            v.timestampTime = report.timestampTime;
            // An invalid signature gets no level, which also keeps it out of the second walk,
            // since that one starts from "B-T".
            v.level = v.valid ? report.level : QString();
            // The report's own problem goes first; the mismatch of the certificate is named only
            // when the report gave no text.
            if (!report.problem.isEmpty())
                v.problem = Localized(report.signatureValid ? QStringLiteral("the signer's "
                                                                             "certificate is not "
                                                                             "trusted")
                                                            : QStringLiteral("the signature does "
                                                                             "not match the "
                                                                             "document"),
                                      report.problem);
            else if (!report.signingCertificateMatches)
                v.problem = Localized(QStringLiteral("the signature does not name its signer's "
                                                     "certificate"),
                                      QStringLiteral("署名が署名者の証明書を指していません"));
        }
        result.signatures.push_back(std::move(v));
    }

    // B-LT: validation data (certificates and revocation answers) added
    // after a timestamped signature; B-LTA: a valid document timestamp after
    // that.
    const bool validationData = HasValidationData(bytes);
    for (VerifiedSignature& v : result.signatures) {
        // With the signature in revision 1, /DSS in revision 2 and a valid document timestamp in
        // revision 3, the level goes from B-T to B-LT and then to B-LTA. Without the /DSS the
        // timestamp in revision 3 would raise nothing.
        if (v.field.documentTimestamp || v.level != QLatin1String("B-T") ||
            !v.field.laterChanges.dss || !validationData)
            continue;
        v.level = LevelName(PadesLevel::B_LT);
        // Revision numbers are compared, not positions in the list, because form fields need not
        // be listed in the order of signing.
        for (const VerifiedSignature& later : result.signatures)
            if (later.field.documentTimestamp && later.valid &&
                later.field.revision > v.field.revision)
                v.level = LevelName(PadesLevel::B_LTA);
    }
    result.done = true;
    return result;
}

// `work`'s result in `result`, or its failure as one message there: nothing
// may leave a C entry point by an exception.
template <typename Result, typename Work> void Guarded(bool japanese, Result& result, Work work) {
    // Set before the work starts, since the handlers below choose their language by it as well.
    sealora::moduleJapaneseMessages = japanese;
    try {
        result = work();
    } catch (const Stop& stop) {
        // Whatever the caller's result held before is cleared first, so an error does not stand
        // beside older bytes or signatures.
        result = {};
        result.error = stop.message;
    } catch (const PdfStampError& error) {
        result = {};
        result.error = error.message();
    } catch (const std::bad_alloc&) {
        result = {};
        // This clause has to precede the one for std::exception, from which bad_alloc derives;
        // otherwise it would read as an internal error.
        result.error = sealora::Localized(QStringLiteral("not enough memory"),
                                          QStringLiteral("メモリが足りません"));
    } catch (const std::exception&) {
        result = {};
        // The exception's own text is dropped, and the user gets a sentence in the chosen
        // language.
        result.error = sealora::Localized(QStringLiteral("an internal error stopped the work"),
                                          QStringLiteral("内部エラーのため中止しました"));
    }
}

} // namespace

} // namespace sealora::pdf

// The return value says only whether the call was understood. False means a null pointer or
// another version of the request, with the result untouched; a signature that failed returns true
// and leaves its message in `error`.
extern "C" __attribute__((visibility("default"))) bool
SealoraSignPdf(const sealora::pdf::OntoSignRequest* request, sealora::pdf::OntoSignResult* result) {
    using namespace sealora::pdf;
    // The version is compared before any other field is used, as caller and module must agree on
    // the layout of the request first.
    if (!request || !result || request->version != OntoSignRequest::CurrentVersion)
        return false;
    Guarded(request->japanese, *result, [&] {
        // A key that fails is said as such, for a run of several files to
        // stop at the first.
        try {
            return Sign(*request);
        } catch (const Stop& stop) {
            // Failures of the document go on to Guarded and become a plain error, so a run can
            // continue with the next file.
            if (!stop.key)
                throw;
            // Returned as an ordinary result, because Guarded's own handler for Stop would keep
            // the message but lose `keyRefused`.
            OntoSignResult refused;
            refused.error = stop.message;
            refused.keyRefused = true;
            return refused;
        }
    });
    return true;
}

// Follows the same contract as SealoraSignPdf: false for a call that does not fit, true with the
// outcome in `result` otherwise, also when a signature turned out invalid.
extern "C" __attribute__((visibility("default"))) bool
SealoraVerifyPdf(const sealora::pdf::OntoVerifyRequest* request,
                 sealora::pdf::OntoVerifyResult* result) {
    using namespace sealora::pdf;
    if (!request || !result || request->version != OntoVerifyRequest::CurrentVersion)
        return false;
    Guarded(request->japanese, *result, [&] { return Verify(*request); });
    return true;
}
