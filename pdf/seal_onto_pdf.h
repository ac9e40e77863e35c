#pragma once

// Seals onto pages of an existing PDF. Each seal goes in as one form
// XObject made from the seal's own PDF drawing, shared by every page that
// carries it, drawn in the page content after the page's own content (which
// is wrapped in q/Q first), so nothing of the document is rewritten beyond
// the pages' content lists and resources: text, links, bookmarks, forms,
// annotations, metadata and encryption stay as they were. A seal across
// page joins (契印) is the same form drawn once for each slice, clipped to
// the part that lies on the page.
//
// A PDF from outside is hostile input: every failure is one message, no
// stream of the input is decoded beyond fixed bounds, and nothing is written
// here at all; the caller stores the bytes.

#include "onto_options.h"
#include "page_geometry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <vector>

namespace sealora::pdf {

// The seal as its own one-page PDF (RenderSealPdf) and its printed size:
// the drawing is to scale from the page's top-left corner, while the page
// itself may be up to half a point off that size.
struct SealDrawing {
    QByteArray pdf;
    double widthMm = 0;
    double heightMm = 0;
};

// One seal and where it goes.
struct SealUse {
    SealDrawing seal;
    // The pages it goes on; with `across`, the pages joined, in order.
    PageList pages;
    // Ignored with `across`.
    SealPosition position;
    std::optional<AcrossPages> across;
};

struct StampOptions {
    // Drawn in this order, at least one.
    std::vector<SealUse> seals;
    std::optional<QByteArray> password;
    // When set, the document is written here as it is made (from the
    // descriptor's position) and StampedPdf::bytes stays empty.
    int outputFd = -1;
};

struct StampedPdf {
    QByteArray bytes;
    // One line each, in the user's language: what was repaired.
    QStringList warnings;
};

// One message in the user's language, naming no file; the caller puts the
// file's name in front.
class PdfStampError : public std::exception {
public:
    explicit PdfStampError(QString message) : message_(std::move(message)) {}
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return "PDF stamp failed"; }

private:
    QString message_;
};

// The file is encrypted and no password, or a wrong one, was given: a caller
// that can ask the user asks, one that cannot shows the message.
class PdfPasswordError : public PdfStampError {
public:
    PdfPasswordError(QString message, bool wrong)
        : PdfStampError(std::move(message)), wrong_(wrong) {}
    bool wrong() const { return wrong_; }

private:
    bool wrong_;
};

// The system refused a write to StampOptions::outputFd.
class PdfWriteError : public PdfStampError {
public:
    PdfWriteError(QString message, int error) : PdfStampError(std::move(message)), error_(error) {}
    int error() const { return error_; }

private:
    int error_;
};

// The file's permissions forbid changes and its owner password (the
// 権限パスワード of Acrobat) was not the one given: a caller that can ask for
// it asks, and tries again with that password.
class PdfLockedError : public PdfStampError {
public:
    using PdfStampError::PdfStampError;
};

// Inputs larger than this are refused before qpdf reads them.
constexpr qint64 MaxInputPdfSize = qint64(2) * 1024 * 1024 * 1024;

// The document at `inputPath` with the seals on their pages. Throws
// PdfStampError.
StampedPdf StampSealOntoPdf(const QString& inputPath, const StampOptions& options);

// What a viewer of the document needs to know before anything draws it, read
// with the same checks as StampSealOntoPdf: the file's size, qpdf's own
// bounds on a broken file and its page tree (loops, depth), the password,
// and no metadata stream that inflates beyond bounds. Nothing of the pages'
// own content is decoded: of a stamped page, only the short stream the stamp
// appended.
struct PdfOutline {
    std::vector<PageView> pages; // at least one
    // Pages (from 1) that already carry a seal this program put there: the
    // page content draws the seal's form, or a /Stamp annotation named
    // /SealoraSeal shows it.
    std::vector<int> sealedPages;
};

// Throws PdfPasswordError for a missing or wrong password, PdfStampError for
// anything else.
PdfOutline ReadPdfOutline(const QString& inputPath, const std::optional<QByteArray>& password);

// True when the XMP packet says the file is PDF/A-1 (pdfaid:part is 1), whose
// rules forbid transparency and so the Multiply blend.
bool ClaimsPdfA1(const QByteArray& xmp);

} // namespace sealora::pdf
