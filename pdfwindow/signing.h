#pragma once

// The PDF window's electronic signature, without a widget: what the user
// chose (and what STAMP.INI keeps of it), what goes to the worker and back
// (worker_protocol.h names the modes), and the signatures already on a PDF
// as the window lists and outlines them.

#include "page_geometry.h"
#include "seal_onto_pdf.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace sealora::pdfwindow {

// 署名のみ / タイムスタンプ付き / 長期検証 (LTV): PAdES B-B, B-T, B-LT.
enum class SignLevel { SignatureOnly = 0, Timestamped = 1, LongTerm = 2 };
inline constexpr int SignLevelCount = 3;

// What the user chose in the signing dialog. The password or PIN is never
// part of it.
struct SignChoice {
    // A PKCS#12 file's path, or a token certificate's pkcs11: URI.
    QString key;
    QString reason;
    QString location;
    SignLevel level = SignLevel::SignatureOnly;
    QString tsaUrl;
    bool certify = false;

    bool onToken() const { return key.startsWith(QLatin1String("pkcs11:"), Qt::CaseInsensitive); }
};

// Why the choice cannot sign yet (Japanese), or empty.
QString ChoiceProblem(const SignChoice& choice);

// The last key, timestamp service, reason and level from the settings file;
// the defaults (and an empty key) where it has none. The location and the
// certification are asked anew each time.
SignChoice ReadSignChoice(const QString& settingsPath);
// Keeps those four; a file that never signed gets its keys only here.
// False when the file cannot be written.
bool StoreSignChoice(const QString& settingsPath, const SignChoice& choice);

// The worker's sign mode: the choice, the one seal that is the signature's
// appearance, and the page (from 1) it goes on.
struct SignJob {
    SignChoice choice;
    pdf::SealDrawing seal;
    pdf::SealPosition position;
    int page = 1;
};

QByteArray EncodeSignJob(const SignJob& job);
std::optional<SignJob> DecodeSignJob(const QByteArray& bytes);

// A certificate on a token, as the dialog lists it, with what the token
// says of its PIN.
struct TokenEntry {
    QString uri;
    QString commonName;
    QString organization;
    QDateTime notAfter;
    QString tokenLabel;
    bool pinCountLow = false; // an earlier PIN was wrong
    bool pinFinalTry = false; // one more wrong PIN locks it
    bool pinLocked = false;
};

QByteArray EncodeTokens(const QList<TokenEntry>& tokens);
std::optional<QList<TokenEntry>> DecodeTokens(const QByteArray& bytes);

// One signature (or document timestamp) of the PDF as the window lists it.
struct SignatureRow {
    QString signer; // organisation and name, as the certificate has them
    QDateTime time; // the timestamp's when there is one, else the claimed /M
    bool timestamped = false;
    bool valid = false;   // the signed bytes are unchanged
    bool trusted = false; // the signer's chain leads to a trusted root
    bool documentTimestamp = false;
    QString problem; // why not valid or not trusted
    bool pageChangedAfter = false;
    int page = 0;     // from 1; 0: on no page (invisible)
    pdf::PdfBox rect; // the widget's /Rect in the page's user space
};

QByteArray EncodeSignatureRows(const std::vector<SignatureRow>& rows);
std::optional<std::vector<SignatureRow>> DecodeSignatureRows(const QByteArray& bytes);

// The widget's rectangle in millimetres on the page as it is seen (the
// preview's frame): the inverse of the placement's mapping.
QRectF SeenRectMm(const pdf::PageView& view, const pdf::PdfBox& rect);

// The list's 状態 and 理由 columns.
QString StatusText(const SignatureRow& row);
QString ReasonText(const SignatureRow& row);

} // namespace sealora::pdfwindow
