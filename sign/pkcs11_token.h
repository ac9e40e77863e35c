#pragma once

#include "signing_key.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

namespace sealora::sign {

// A certificate on a token or smart card whose private key is on the same
// token (same CKA_ID), as the certificate chooser lists it.
struct TokenCertificate {
    QString commonName;   // CN of the subject
    QString organization; // O of the subject
    QDateTime notAfter;   // UTC
    QString tokenLabel;
    // RFC 7512 URI naming the token and the object (token, manufacturer,
    // serial, model, id, type=cert); what OpenTokenKey takes back.
    QString uri;
};

// Every such certificate on the tokens of the PKCS#11 modules p11-kit is
// configured with (OpenSC, SoftHSM, a YubiKey's module...), or of the one
// module at `modulePath` when it is given (a system library, as for
// OpenTokenKey). No PIN is needed: certificates
// are public objects. An empty list with `error` unset means no token holds
// one.
QList<TokenCertificate> ListTokenCertificates(SignError& error, const QString& modulePath = {});

// The remaining-tries flags of the token, for the PIN prompt: after a wrong
// PIN the prompt says how close the token is to locking.
struct PinState {
    bool countLow = false; // CKF_USER_PIN_COUNT_LOW: an earlier PIN was wrong
    bool finalTry = false; // CKF_USER_PIN_FINAL_TRY: one more wrong PIN locks it
    bool locked = false;   // CKF_USER_PIN_LOCKED
};

// A key on a token. The PIN is never kept: login() takes it and wipes it,
// and the session stays logged in until the key is destroyed.
class TokenKey : public SigningKey {
public:
    ~TokenKey() override;

    QByteArray certificate() const override;
    QList<QByteArray> chain() const override;
    Algorithm algorithm() const override;
    int maxSignatureSize() const override;
    std::optional<QByteArray> sign(const QByteArray& data, DigestAlgorithm digest,
                                   SignError& error) override;

    // Tokens seldom hold the CA certificates: the caller gives the chain
    // (issuer first) from where it keeps it, for the CMS to carry.
    void setChain(const QList<QByteArray>& chain);

    // Reads the flags afresh from the token.
    PinState pinState() const;
    // C_Login as the user. `pin` is wiped before it returns. A wrong PIN is
    // WrongPassword (pinState() then tells how many tries are left), a locked
    // token PinLocked.
    bool login(QByteArray& pin, SignError& error);

    struct Impl;

private:
    explicit TokenKey(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    friend std::unique_ptr<TokenKey> OpenTokenKey(const QString& uri, SignError& error);
};

// The key of the certificate `uri` names (as ListTokenCertificates gives it;
// a `module-path=` query attribute loads that module instead of p11-kit's
// configured ones, if it is a system library: absolute, owned by root and
// writable by nobody else, as its folder). Opens a session; login() comes
// next.
std::unique_ptr<TokenKey> OpenTokenKey(const QString& uri, SignError& error);

} // namespace sealora::sign
