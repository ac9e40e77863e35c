/*
 * Opens a PKCS#12 file and turns it into a SigningKey that signs in memory. LoadPkcs12 decodes the
 * file, settles which form of the password fits, unpacks key and certificates, and accepts RSA and
 * EC keys. OrderedChain then sorts the remaining certificates, and a MemoryKey takes over the key
 * together with DER copies of the certificates. From then on signing needs neither the file nor
 * the password.
 */
#include "signing_key.h"

#include "openssl_util.h"
#include "secret_text.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509v3.h>

namespace sealora::sign {

namespace {

class MemoryKey : public SigningKey {
public:
    MemoryKey(EvpPkeyPtr key, QByteArray certificate, QList<QByteArray> chain, Algorithm algorithm)
        : key_(std::move(key)), certificate_(std::move(certificate)), chain_(std::move(chain)),
          algorithm_(algorithm) {}

    QByteArray certificate() const override { return certificate_; }
    QList<QByteArray> chain() const override { return chain_; }
    Algorithm algorithm() const override { return algorithm_; }
    // OpenSSL's upper bound for the key: 256 bytes for RSA with 2048 bits, 72 for ECDSA on P-256.
    int maxSignatureSize() const override { return EVP_PKEY_get_size(key_.get()); }

    std::optional<QByteArray> sign(const QByteArray& data, DigestAlgorithm digest,
                                   SignError& error) override {
        OpenSslPtr<EVP_MD_CTX, EVP_MD_CTX_free> ctx(EVP_MD_CTX_new());
        size_t length = 0;
        // The first EVP_DigestSign has no output buffer and just reports the largest length; the
        // second one signs into a buffer of that size.
        if (ctx &&
            EVP_DigestSignInit(ctx.get(), nullptr, EVP_get_digestbynid(DigestNid(digest)), nullptr,
                               key_.get()) == 1 &&
            EVP_DigestSign(ctx.get(), nullptr, &length,
                           reinterpret_cast<const unsigned char*>(data.constData()),
                           size_t(data.size())) == 1) {
            QByteArray signature(qsizetype(length), '\0');
            if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()),
                               &length, reinterpret_cast<const unsigned char*>(data.constData()),
                               size_t(data.size())) == 1) {
                // The DER form of an ECDSA value varies in length: for P-256 the buffer has 72
                // bytes and the signature may take 70, and the spare zeros must not follow it.
                signature.truncate(qsizetype(length));
                return signature;
            }
        }
        error.set(SignErrorCode::Internal,
                  QStringLiteral("署名を作れませんでした（%1）").arg(TakeOpenSslErrors()));
        return std::nullopt;
    }

private:
    EvpPkeyPtr key_;
    QByteArray certificate_;
    QList<QByteArray> chain_;
    Algorithm algorithm_;
};

// The file's other certificates from the signer's issuer upwards; those that
// belong to no path above the signer go last, in the file's order.
QList<QByteArray> OrderedChain(X509* signer, STACK_OF(X509) * others) {
    QList<QByteArray> chain;
    std::vector<X509*> left;
    for (int i = 0; i < sk_X509_num(others); ++i)
        left.push_back(sk_X509_value(others, i));
    // Climbs one issuer per round. With a signer issued by A, A issued by root R, and the file's
    // order R, X, A, the first round finds A, the second R, and the unrelated X is added last: A,
    // R, X.
    X509* current = signer;
    for (bool found = true; found && !left.empty();) {
        found = false;
        if (X509_check_issued(current, current) == X509_V_OK && current != signer)
            break;
        for (auto it = left.begin(); it != left.end(); ++it) {
            if (X509_check_issued(*it, current) == X509_V_OK) {
                current = *it;
                chain.append(DerOf(current));
                // Each certificate taken leaves the list, so the climb ends even where two CAs
                // have certified each other. The erase invalidates it, hence the break.
                left.erase(it);
                found = true;
                break;
            }
        }
    }
    for (X509* cert : left)
        chain.append(DerOf(cert));
    return chain;
}

} // namespace

std::unique_ptr<SigningKey> LoadPkcs12(const QByteArray& file, QByteArray& password,
                                       SignError& error) {
    // The destructor wipes the caller's password on each return path. It runs at the end of the
    // function, so pass, which points into the same bytes, stays valid through PKCS12_parse.
    struct Wipe {
        QByteArray& bytes;
        ~Wipe() { WipeBytes(bytes); }
    } wipe{password};

    EnsureLegacyProvider();
    BioPtr bio(BIO_new_mem_buf(file.constData(), int(file.size())));
    OpenSslPtr<PKCS12, PKCS12_free> p12(d2i_PKCS12_bio(bio.get(), nullptr));
    if (!p12) {
        ERR_clear_error();
        error.set(SignErrorCode::FileUnreadable,
                  QStringLiteral("PKCS#12 ファイル（.p12 / .pfx）として読み取れません"));
        return nullptr;
    }
    // An empty password is tried both as "" and as none: tools differ in
    // which of the two they write.
    const char* pass = password.constData();
    // The MAC tells a wrong password from a damaged file. A file without one skips this test, and
    // a password that does not fit then shows up as a failure of PKCS12_parse.
    if (PKCS12_mac_present(p12.get())) {
        if (PKCS12_verify_mac(p12.get(), pass, int(password.size())) != 1) {
            if (!(password.isEmpty() && PKCS12_verify_mac(p12.get(), nullptr, 0) == 1)) {
                ERR_clear_error();
                error.set(SignErrorCode::WrongPassword,
                          QStringLiteral("PKCS#12 ファイルのパスワードが違います"));
                return nullptr;
            }
            // The MAC matched with no password, so PKCS12_parse has to be given the same form.
            pass = nullptr;
        }
    }
    EVP_PKEY* rawKey = nullptr;
    X509* rawCert = nullptr;
    STACK_OF(X509)* rawOthers = nullptr;
    const int parsed = PKCS12_parse(p12.get(), pass, &rawKey, &rawCert, &rawOthers);
    // Owners take the raw pointers before the result is looked at, so the early returns below free
    // whatever was set.
    EvpPkeyPtr key(rawKey);
    X509Ptr cert(rawCert);
    X509StackPtr others(rawOthers);
    if (parsed != 1) {
        error.set(SignErrorCode::FileUnreadable,
                  QStringLiteral("PKCS#12 ファイルを開けません（%1）").arg(TakeOpenSslErrors()));
        return nullptr;
    }
    if (!key || !cert) {
        error.set(SignErrorCode::NoPrivateKey,
                  QStringLiteral("PKCS#12 ファイルに秘密鍵と証明書の組がありません"));
        return nullptr;
    }
    SigningKey::Algorithm algorithm;
    // An RSA-PSS key is a type of its own in OpenSSL and does not match "RSA", so it ends as
    // UnsupportedKey.
    if (EVP_PKEY_is_a(key.get(), "RSA")) {
        algorithm = SigningKey::Algorithm::Rsa;
    } else if (EVP_PKEY_is_a(key.get(), "EC")) {
        algorithm = SigningKey::Algorithm::Ecdsa;
    } else {
        error.set(SignErrorCode::UnsupportedKey,
                  QStringLiteral("RSA でも楕円曲線 (EC) でもない鍵には対応していません"));
        return nullptr;
    }
    return std::make_unique<MemoryKey>(std::move(key), DerOf(cert.get()),
                                       OrderedChain(cert.get(), others.get()), algorithm);
}

} // namespace sealora::sign
