#pragma once

// The PDF side of signing (PAdES): the signature field with the seal as its
// widget's appearance, the signature dictionary with room for the CMS, and
// the long-term data, each appended as an incremental update after the
// file's unchanged bytes, so that every earlier signature stays valid and
// every later signer only appends. Nothing here knows a key: the CMS and the
// timestamp token come from callbacks, which get the SHA-256 of the bytes
// the signature covers.
//
// The room for the CMS is reserved from the caller's estimate with a margin;
// a CMS that does not fit is never cut: the whole update is made again with
// room for it and the callback is asked again (the digest changes with the
// room). Failures throw PdfStampError with one message in the user's
// language, naming no file.

#include "onto_options.h"
#include "seal_onto_pdf.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace sealora::pdf {

// The DER bytes of the signature for `sha256`, the digest of the bytes the
// signature covers: a detached CMS SignedData (SignPdf) or an RFC 3161
// timestamp token (AppendDocumentTimestamp). An empty result stops the
// signing with no file written.
using DigestSigner = std::function<QByteArray(const QByteArray& sha256)>;

struct SignatureFields {
    QString fieldName; // empty: "Signature1", or the first such name unused
    QString name;      // these three are left out when empty
    QString reason;
    QString location;
    QDateTime claimedTime; // /M, in its own offset from UTC; invalid: left out
    // 0: an approval signature; 1, 2 or 3: a certification allowing no
    // changes, form filling and signing, or those and annotations.
    int certifyPermissions = 0;
};

struct SignRequest {
    SealDrawing seal;
    int page = 1; // from 1
    SealPosition position;
    SignatureFields fields;
    DigestSigner sign;
    // The CMS's expected size in bytes (signature, chain, timestamp token).
    qsizetype sizeEstimate = 8192;
};

// CMS and timestamp tokens larger than this are refused.
constexpr qsizetype MaxSignatureSize = 4 * 1024 * 1024;

// The document with a signature whose widget shows the seal at the place the
// stamp would print it (same box, same blend: Multiply, Normal in PDF/A-1).
// Refuses an encrypted file, a file certified with no changes allowed, a
// certification of a file that is already signed, and a damaged file that
// is signed (a repair would break its signatures); a damaged unsigned file
// is written out whole first, then signed.
QByteArray SignPdf(const QByteArray& pdf, const SignRequest& request);
QByteArray SignPdf(const QString& inputPath, const SignRequest& request);

// The document with the validation data added to the catalog's /DSS (the
// entries already there kept, the same bytes not stored twice).
struct ValidationData {
    QList<QByteArray> certificates; // DER
    QList<QByteArray> ocspResponses;
    QList<QByteArray> crls;
};
QByteArray AppendDss(const QByteArray& pdf, const ValidationData& data);
QByteArray AppendDss(const QString& inputPath, const ValidationData& data);

// The document with a document timestamp (/Type /DocTimeStamp, SubFilter
// /ETSI.RFC3161) in an invisible field on the first page; `timestamp`
// returns the token for the digest.
QByteArray AppendDocumentTimestamp(const QByteArray& pdf, const DigestSigner& timestamp,
                                   qsizetype sizeEstimate = 8192);
QByteArray AppendDocumentTimestamp(const QString& inputPath, const DigestSigner& timestamp,
                                   qsizetype sizeEstimate = 8192);

// The text a signature dictionary's /M holds for `time`: D:YYYYMMDDHHmmSS
// with the offset from UTC (Z, or +09'00').
QByteArray PdfDate(const QDateTime& time);

} // namespace sealora::pdf
