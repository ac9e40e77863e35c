#pragma once

// libsealora_onto.so's list of the certificates on tokens and smart cards,
// for the PDF window's signing dialog: p11-kit and OpenSSL are in the
// module, so the window's worker opens it for this as for the signature.

#include <QDateTime>
#include <QList>
#include <QString>

namespace sealora::pdf {

struct TokenListRequest {
    static constexpr int CurrentVersion = 1;
    int version = CurrentVersion;
    bool japanese = false;
};

struct ListedTokenCertificate {
    QString uri; // RFC 7512, what --sign takes
    QString commonName;
    QString organization;
    QDateTime notAfter; // UTC
    QString tokenLabel;
    // What the token says of its user PIN.
    bool pinCountLow = false;
    bool pinFinalTry = false;
    bool pinLocked = false;
};

struct TokenListResult {
    bool done = false;
    QList<ListedTokenCertificate> certificates;
    QString error;
};

} // namespace sealora::pdf

extern "C" {
using SealoraListTokensFunction = bool (*)(const sealora::pdf::TokenListRequest* request,
                                           sealora::pdf::TokenListResult* result);
}
inline constexpr char SealoraListTokensSymbol[] = "SealoraListTokens";
