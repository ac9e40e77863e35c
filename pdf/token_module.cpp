// libsealora_onto.so's list of token certificates (token_entry.h).

#include "token_entry.h"

#include "pkcs11_token.h"
#include "sign_error.h"

#include <new>

namespace sealora {
extern bool moduleJapaneseMessages;
} // namespace sealora

// False means the call itself was not understood (a null pointer or another version), and `result`
// is left untouched. Every other outcome returns true, and the caller reads `done` and `error` to
// learn how it went.
extern "C" __attribute__((visibility("default"))) bool
SealoraListTokens(const sealora::pdf::TokenListRequest* request,
                  sealora::pdf::TokenListResult* result) {
    using namespace sealora;
    if (!request || !result || request->version != pdf::TokenListRequest::CurrentVersion)
        return false;
    moduleJapaneseMessages = request->japanese;
    *result = {};
    try {
        sign::SignError error;
        const QList<sign::TokenCertificate> found = sign::ListTokenCertificates(error);
        if (error.failed()) {
            // `done` stays false here, which tells a failed listing from one that found no
            // certificates.
            result->error = error.message;
            return true;
        }
        for (const sign::TokenCertificate& cert : found) {
            pdf::ListedTokenCertificate listed;
            listed.uri = cert.uri;
            listed.commonName = cert.commonName;
            listed.organization = cert.organization;
            listed.notAfter = cert.notAfter;
            listed.tokenLabel = cert.tokenLabel;
            // The PIN's state is the token's; opening the key asks for no PIN.
            sign::SignError ignored;
            // A key that will not open leaves the three flags false, and its certificate is listed
            // all the same.
            if (const auto key = sign::OpenTokenKey(cert.uri, ignored)) {
                const sign::PinState state = key->pinState();
                listed.pinCountLow = state.countLow;
                listed.pinFinalTry = state.finalTry;
                listed.pinLocked = state.locked;
            }
            result->certificates << listed;
        }
        result->done = true;
    } catch (const std::bad_alloc&) {
        *result = {};
        // The reset above drops the certificates gathered so far, so this error never comes with
        // half a list.
        result->error = QStringLiteral("メモリが足りません");
    }
    return true;
}
