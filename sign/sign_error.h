#pragma once

#include <QString>

namespace sealora::sign {

// What went wrong, as a code a caller can act on (ask for the PIN again,
// offer another certificate) and as the sentence the user reads. The
// program's windows speak Japanese, so the sentence is Japanese.
enum class SignErrorCode {
    None,
    FileUnreadable,   // the PKCS#12 file cannot be read or is no PKCS#12 file
    WrongPassword,    // the PKCS#12 password or the token PIN is wrong
    PinLocked,        // the token refuses every PIN until it is unblocked
    NoPrivateKey,     // no key, no certificate, or they do not belong together
    UnsupportedKey,   // a key that is neither RSA nor EC
    TokenUnavailable, // no PKCS#11 module, or the URI names no certificate with a key
    TokenRemoved,     // the token went away between opening it and signing
    TokenFailed,      // any other PKCS#11 failure
    CertificateExpired,
    CertificateNotYetValid,
    CertificateKeyUsage, // neither digitalSignature nor nonRepudiation
    CertificateRevoked,
    RevocationUnknown,   // no OCSP answer and no CRL says whether it is revoked
    Network,             // unreachable, refused or timed out
    ServiceRefused,      // an HTTP status other than 200, or a TSA that declines
    BadAnswer,           // an answer that is not what was asked for
    InsecureCredentials, // a password that would travel unencrypted
    Internal,            // OpenSSL failed where it should not
};

struct SignError {
    SignErrorCode code = SignErrorCode::None;
    QString message;

    bool failed() const { return code != SignErrorCode::None; }
    void set(SignErrorCode c, const QString& m) {
        code = c;
        message = m;
    }
};

} // namespace sealora::sign
