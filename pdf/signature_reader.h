#pragma once

// The signatures of a PDF as a verifier needs them: what each signature
// field says, the bytes it covers and the DER it holds, which revision of
// the file it signs, and what the revisions after that one changed. Nothing
// is verified here (no CMS is parsed): that is the signing layer's work on
// the bytes this gives it.
//
// A PDF from outside is hostile input: sizes and counts are bounded, and
// every failure is one PdfStampError in the user's language.

#include "page_geometry.h"
#include "seal_onto_pdf.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace sealora::pdf {

// What the revisions after a signed one did, sorted by what they touched.
// All false: nothing was appended after the signed revision.
struct LaterChanges {
    bool signatures = false;  // signature fields, their values and widgets
    bool dss = false;         // validation data in the catalog's /DSS
    bool annotations = false; // other annotations and form fields
    bool other = false;       // page content, resources, anything else
    // For `other`: the objects, as "12 0 R (a stream)", at most a few.
    QStringList otherObjects;
};

struct SignatureInfo {
    bool documentTimestamp = false; // /Type /DocTimeStamp (or /ETSI.RFC3161)
    QString fieldName;
    int page = 0;               // from 1; 0: the widget is on no page
    PdfBox rect;                // the widget's /Rect in that page's user space
    QByteArray claimedTimeText; // /M as written
    QDateTime claimedTime;      // invalid when missing or unreadable
    QString name;
    QString reason;
    QString location;
    QByteArray subFilter;       // without the slash: "ETSI.CAdES.detached"
    int certifyPermissions = 0; // the DocMDP P this signature sets, or 0
    std::vector<qint64> byteRange;
    QByteArray contents; // the DER, the zero padding after it removed
    // The ranges are [0, a) and [b, end) with the /Contents string exactly
    // between them, and `end` is where a revision of the file ends.
    bool coversRevision = false;
    int revision = 0; // from 1, the revision that ends at `end`; 0 none
    bool coversWholeFile = false;
    LaterChanges laterChanges;
};

// Files with more signature fields than this are refused.
constexpr int MaxReadSignatures = 200;

// Throws PdfStampError.
std::vector<SignatureInfo> ReadSignatures(const QString& path);
std::vector<SignatureInfo> ReadSignatures(const QByteArray& pdf);

// Where each revision of the file ends: just after the end-of-line that
// follows each %%EOF that closes a startxref. At most MaxRevisions.
constexpr int MaxRevisions = 1000;
std::vector<qint64> RevisionEnds(const QByteArray& pdf);

// /M's text (D:YYYYMMDDHHmmSS with an optional offset) as a time; invalid
// when it is not one.
QDateTime ParsePdfDate(const QByteArray& text);

} // namespace sealora::pdf
