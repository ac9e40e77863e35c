#pragma once

// What a document claims to be (PDF/A-1, PDF/X, tagged, an older version,
// printed for a CMYK or a grey device) decides how the seal may be drawn on
// it without breaking the claim: the seal's colours in the output intent's
// device space, the Multiply blend only where transparency is allowed, and
// the seal marked as an artifact where the content is tagged. Nothing here
// decodes more than the metadata packet the caller gives and, on request,
// one page's content, within the same bounds as the rest of the PDF code.

#include "page_geometry.h"

#include <QByteArray>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <optional>
#include <string>
#include <vector>

namespace sealora::pdf {

enum class DeviceColours { Rgb, Cmyk, Gray };

struct ClaimedStandards {
    // The colour space of the output intent's profile (/N 4 or 1); RGB
    // when there is none.
    DeviceColours colours = DeviceColours::Rgb;
    bool pdfA1 = false;
    // PDF/X-1a, PDF/X-2 or PDF/X-3, which forbid transparency (PDF/X-4
    // allows it).
    bool pdfXOpaque = false;
    // /MarkInfo << /Marked true >> or a structure tree: what is drawn in
    // the page content must be tagged, the seal as an artifact.
    bool tagged = false;
    // The file's version (its header, or the catalog's /Version when that
    // is later) is below 1.4, which has no blend modes.
    bool before14 = false;

    // Whether a standard the file claims rules out the Multiply blend; such
    // a standard also pins the version, so its header is never raised.
    bool forbidsTransparency() const { return pdfA1 || pdfXOpaque; }
};

// `xmp`: the catalog's metadata packet, decoded, when it has one.
ClaimedStandards ReadClaimedStandards(QPDF& pdf, const std::optional<QByteArray>& xmp);

// True when a GTS_PDFXVersion ("PDF/X-1a:2001", "PDF/X-3:2002", ...) of the
// Info dictionary, or one in the XMP packet (pdfx: or pdfxid:), names a
// PDF/X before PDF/X-4.
bool ClaimsOpaquePdfX(const std::string& infoVersion, const QByteArray& xmp);

// The seal form's content with every colour it sets in `target`: rg/RG and
// sc/scn/SC/SCN in DeviceRGB (directly, or through a name of `resources`
// that stands for it), and for a grey device k/K as well. The form's
// /ColorSpace entries that name DeviceRGB are changed to match.
std::string ConvertSealColours(const std::string& content, QPDFObjectHandle resources,
                               DeviceColours target);

// Where text is drawn on the page: true when a text-showing operator of the
// page's own content starts inside one of `boxes` (default user space).
// Text drawn by forms the page calls, and the extent of the glyphs, are not
// followed. Content that does not decode, or is larger than `limit` bytes
// decoded, counts as having no text there.
bool TextStartsInside(QPDFPageObjectHelper& page, const std::vector<PdfBox>& boxes, size_t limit);

// The same on content already decoded, one stream after the other.
bool TextStartsInside(const std::vector<std::string>& streams, const std::vector<PdfBox>& boxes);

} // namespace sealora::pdf
