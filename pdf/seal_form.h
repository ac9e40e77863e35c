#pragma once

// What the seal's stamp and a signature's widget share inside this folder,
// so that a signature shows the seal exactly where the stamp would print it:
// the form made from the seal's drawing, the matrix that places it, and the
// two facts about the file that decide the blend and what may be changed.

#include "claimed_standards.h"
#include "seal_onto_pdf.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace sealora::pdf {

// The changes a certifying signature allows: 1 none, 2 form filling and
// signing, 3 those and annotations; 0 when the file is not certified.
int CertifiedPermissions(QPDF& pdf);

// The same as a signature dictionary's DocMDP reference gives it; 0 when it
// has none.
int DocMdpPermissions(QPDFObjectHandle signature);

// Refuses, with its message, a path that is no regular file or is larger
// than MaxInputPdfSize.
void CheckInputFile(const QString& path);

// The standards the file claims (its output intent, PDF/A, PDF/X, tags and
// version), which decide the seal's colours and blend.
ClaimedStandards Claims(QPDF& pdf);

// The seal's drawing as a form XObject of `pdf`, drawn in `colours`;
// `sealPdf` holds the drawing while `pdf` is written, and `ink` gets the box
// its ink covers in the form's space. Throws PdfStampError.
QPDFObjectHandle MakeSealForm(QPDF& pdf, QPDF& sealPdf, const SealDrawing& seal,
                              DeviceColours colours, PdfBox& ink);

// The matrix from the form's space to the page's default user space.
// Throws PdfStampError for a damaged page or a seal that does not fit.
Affine SealPlacement(QPDFPageObjectHelper& page, int pageNumber, const SealDrawing& seal,
                     const SealPosition& position, QPDFObjectHandle form);

} // namespace sealora::pdf
