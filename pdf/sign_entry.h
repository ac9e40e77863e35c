#pragma once

// The entry points of libsealora_onto.so for sealora-render's --sign and
// --verify. Signing needs qpdf for the file and OpenSSL's CMS, p11-kit and
// Qt Network for the signature, so both live in the module that --onto
// opens, and every other drawing loads none of them. The command line is
// read by sealora-render; the module gets the checked request, asks back for
// the seal's drawing and the key's password through the callbacks, and
// gives back bytes or one message.

#include "onto_options.h"
#include "seal_onto_pdf.h"
#include "signature_reader.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace sealora::pdf {

// The PAdES baseline levels, each adding to the one before: the signature
// alone, a signature timestamp, the validation data (/DSS), a document
// timestamp over all of it.
enum class PadesLevel { B_B, B_T, B_LT, B_LTA };

struct OntoSignRequest {
    // Raised whenever the request or the result changes shape, so that a
    // module of another build is refused instead of misread.
    static constexpr int CurrentVersion = 2;
    int version = CurrentVersion;

    bool japanese = false;
    QString inputPath;
    PageSelection page; // a single page
    SealPosition position;
    // A PKCS#12 file's path, or an RFC 7512 pkcs11: URI.
    QString key;
    // The password or PIN, asked when the key needs it; `prompt` names the
    // key. Nothing: the user gave none. The module wipes what it gets.
    std::function<std::optional<QByteArray>(const QString& prompt)> askPassword;
    // PEM certificates above a token's certificate, in any order, for the
    // signature to carry (a token seldom holds its CA's certificates).
    QByteArray chainPem;
    QString tsaUrl; // empty: no timestamp authority
    PadesLevel level = PadesLevel::B_B;
    QString reason;
    QString location;
    bool certify = false; // a certification that allows signing alone afterwards
    // The seal as it looks on `day`; a date seal shows the signing day.
    std::function<std::optional<SealDrawing>(QDate day)> drawSeal;
    bool sealShowsDate = false;
    int networkTimeoutMs = 20000;
};

struct OntoSignResult {
    bool done = false;
    QByteArray bytes;
    QStringList warnings;
    QString error; // naming no file
    // The key itself failed (a wrong password or PIN, a locked token, an
    // expired certificate): every other file would fail the same way, and a
    // token counts each wrong PIN towards locking itself.
    bool keyRefused = false;
};

struct OntoVerifyRequest {
    static constexpr int CurrentVersion = 1;
    int version = CurrentVersion;
    bool japanese = false;
    QString path;
    QList<QByteArray> trustedPem;
};

// One signature or document timestamp as the verifier found it.
struct VerifiedSignature {
    SignatureInfo field;
    QString commonName; // the signer's, or the TSA's for a document timestamp
    QString organization;
    QString organizationIdentifier;
    bool valid = false;
    bool trusted = false;
    bool hasTimestamp = false;   // a signature timestamp (a document timestamp is one itself)
    bool timestampValid = false; // and from a trusted TSA
    QDateTime timestampTime;     // UTC; the document timestamp's own time
    QString level;               // "B-B" ... "B-LTA"; empty when not valid
    QString problem;             // in the user's language
};

struct OntoVerifyResult {
    bool done = false;
    std::vector<VerifiedSignature> signatures;
    QString error;
};

} // namespace sealora::pdf

extern "C" {
using SealoraSignPdfFunction = bool (*)(const sealora::pdf::OntoSignRequest* request,
                                        sealora::pdf::OntoSignResult* result);
using SealoraVerifyPdfFunction = bool (*)(const sealora::pdf::OntoVerifyRequest* request,
                                          sealora::pdf::OntoVerifyResult* result);
}
inline constexpr char SealoraSignPdfSymbol[] = "SealoraSignPdf";
inline constexpr char SealoraVerifyPdfSymbol[] = "SealoraVerifyPdf";
