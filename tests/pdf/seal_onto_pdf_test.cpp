// The library's own checks that need no PDF: the PDF/A part in XMP.

#include "seal_onto_pdf.h"

#include <gtest/gtest.h>

namespace sealora::pdf {
namespace {

// Hands ClaimsPdfA1 short XMP fragments and expects true where pdfaid:part, as an attribute in
// either kind of quotes or as an element, holds exactly 1 between optional blanks.
TEST(PdfA, OnlyPartOneForbidsTheMultiplyBlend) {
    const std::pair<const char*, bool> cases[] = {
        {R"(<rdf:Description pdfaid:part="1" pdfaid:conformance="B"/>)", true},
        {R"(<rdf:Description pdfaid:part='1'/>)", true},
        {R"(<rdf:Description pdfaid:part = " 1 "/>)", true},
        {"<pdfaid:part>1</pdfaid:part>", true},
        {"<pdfaid:part> 1 </pdfaid:part>", true},
        {R"(<rdf:Description pdfaid:part="2"/>)", false},
        {R"(<rdf:Description pdfaid:part="12"/>)", false},
        {"<pdfaid:part>3</pdfaid:part>", false},
        {"<pdfaid:part>1a</pdfaid:part>", false},
        {R"(<rdf:Description pdfuaid:part="1"/>)", false},
        {"", false},
    };
    // The near misses rule out looser matching: 12 and 1a merely begin with 1, and pdfuaid is a
    // different prefix.
    for (const auto& [xmp, partOne] : cases)
        EXPECT_EQ(ClaimsPdfA1(QByteArray(xmp)), partOne) << xmp;
}

} // namespace
} // namespace sealora::pdf
