// The seal's colours turned to the file's device, the standards read from
// the Info dictionary and the XMP packet, and where a page's text starts.

#include "claimed_standards.h"

#include <qpdf/QPDF.hh>

#include <gtest/gtest.h>

namespace sealora::pdf {
namespace {

// Feeds small hand-written inputs straight to three functions, with no stamped file and no run of
// the program: colour conversion gets content and a resource dictionary, the PDF/X check gets an
// Info value and an XMP packet, and the text check gets content streams and a box. Rows of the two
// parameterised tables end the test's name with their own.
struct ColourCase {
    const char* name;
    const char* content;
    DeviceColours target;
    const char* converted;
};

void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << c.name;
}

class SealColours : public ::testing::TestWithParam<ColourCase> {};

// Resources as Qt's PDF writer gives them: named DeviceRGB and DeviceGray,
// and a pattern space over DeviceRGB.
TEST_P(SealColours, AreTurnedToTheDevice) {
    const ColourCase& c = GetParam();
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle resources = QPDFObjectHandle::parse(
        "<< /ColorSpace << /CSp /DeviceRGB /CSpg /DeviceGray /PCSp [/Pattern /DeviceRGB] >> >>");
    EXPECT_EQ(ConvertSealColours(c.content, resources, c.target), c.converted);
    // The conversion must also edit `resources` in place: the keys stay, as the content still
    // names /CSp, but their spaces change. For any target but Rgb no /DeviceRGB may remain, not
    // even inside the /PCSp array; for Rgb it must still be there.
    const std::string spaces = resources.getKey("/ColorSpace").unparse();
    EXPECT_EQ(spaces.find("/DeviceRGB") == std::string::npos, c.target != DeviceColours::Rgb)
        << spaces;
}

// Strings are compared exactly, so the leading spaces in some results count. In CMYK the part
// common to all three inks goes to black: 0.5 0.5 0.5 gives 0 0 0 0.5, while red, 1 0 0, gives 0 1
// 1 0. In grey, red becomes its luma weight, 0.3, and full black, 0 0 0 1 k, becomes 0 g.
INSTANTIATE_TEST_SUITE_P(
    Content, SealColours,
    ::testing::Values(ColourCase{"rgbStays", "/CSp cs 1 0 0 scn 0 0 1 RG", DeviceColours::Rgb,
                                 "/CSp cs 1 0 0 scn 0 0 1 RG"},
                      ColourCase{"redToCmyk", "/CSp cs 1 0 0 scn\n0 0 m", DeviceColours::Cmyk,
                                 "/CSp cs 0 1 1 0 scn\n0 0 m"},
                      ColourCase{"deviceOperatorsToCmyk", "0.5 0.5 0.5 rg 1 1 1 RG",
                                 DeviceColours::Cmyk, " 0 0 0 0.5 k 0 0 0 0 K"},
                      ColourCase{"greyStaysInCmyk", "/CSpg cs 0.2 scn 0.4 g", DeviceColours::Cmyk,
                                 "/CSpg cs 0.2 scn 0.4 g"},
                      ColourCase{"directSpaceToCmyk", "/DeviceRGB CS 0 1 0 SC", DeviceColours::Cmyk,
                                 " /DeviceCMYK CS 1 0 1 0 SC"},
                      ColourCase{"uncolouredPatternKeepsItsName", "/PCSp cs 1 0 0 /Pat1 scn",
                                 DeviceColours::Cmyk, "/PCSp cs 0 1 1 0 /Pat1 scn"},
                      ColourCase{"redToGrey", "/CSp CS 1 0 0 SCN 1 0 0 rg 0 0 0 1 k",
                                 DeviceColours::Gray, "/CSp CS 0.3 SCN 0.3 g 0 g"},
                      ColourCase{"stringsAndInlineImagesPass",
                                 "(1 0 0 rg) Tj BI /W 1 ID \x01\x02 EI 1 0 0 rg",
                                 DeviceColours::Gray,
                                 "(1 0 0 rg) Tj BI /W 1 ID \x01\x02 EI 0.3 g"}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

TEST(OpaquePdfX, OnlyVersionsBeforeFourForbidTransparency) {
    // Each row holds the Info value, the XMP and the expected answer. The XMP version is found
    // both as an attribute and as an element, but the same words in a title must not count.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"PDF/X-1a:2001", "", true},
        {"PDF/X-3:2002", "", true},
        {"PDF/X-4", "", false},
        {"", R"(<rdf:Description pdfx:GTS_PDFXVersion="PDF/X-1a:2003"/>)", true},
        {"", "<pdfxid:GTS_PDFXVersion>PDF/X-3:2003</pdfxid:GTS_PDFXVersion>", true},
        {"", "<pdfxid:GTS_PDFXVersion>PDF/X-4</pdfxid:GTS_PDFXVersion>", false},
        {"", "<dc:title>PDF/X-1a in the title</dc:title>", false},
    };
    for (const auto& [info, xmp, opaque] : cases)
        EXPECT_EQ(ClaimsOpaquePdfX(info, QByteArray(xmp)), opaque) << info << xmp;
}

// The streams are read in order as one content: a `cm` in the first still moves text shown in the
// second.
struct TextCase {
    const char* name;
    std::vector<std::string> streams;
    bool inside;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class TextUnderTheSeal : public ::testing::TestWithParam<TextCase> {};

// The seal's box is 100..200 on both axes.
TEST_P(TextUnderTheSeal, CountsTheOriginsOfShownText) {
    EXPECT_EQ(TextStartsInside(GetParam().streams, {{100, 100, 200, 200}}), GetParam().inside);
}

// tdAddsUp ends at 80 + 40 = 120 and 300 - 150 = 150, inside the box. In tDSetsTheLeadingForTStar,
// TD goes from 250 down to 220 and sets the leading to 30, so T* lands on 190; without that
// leading the text would stay at 220, outside. The quote operator likewise drops from 210 to 190
// before it shows anything. scaledByCm doubles 60 to 120.
INSTANTIATE_TEST_SUITE_P(
    Content, TextUnderTheSeal,
    ::testing::Values(
        TextCase{"tdInside", {"BT /F1 12 Tf 150 150 Td (a) Tj ET"}, true},
        TextCase{"tdOutside", {"BT /F1 12 Tf 50 150 Td (a) Tj ET"}, false},
        TextCase{"tmInside", {"BT 1 0 0 1 120 180 Tm [(a) 5 (b)] TJ ET"}, true},
        TextCase{"cmMovesIt", {"q 1 0 0 1 100 0 cm BT 50 150 Td (a) Tj ET Q"}, true},
        TextCase{"qRestoresBeforeIt", {"q 1 0 0 1 100 0 cm Q BT 50 150 Td (a) Tj ET"}, false},
        TextCase{"scaledByCm", {"2 0 0 2 0 0 cm BT 60 60 Td (a) Tj ET"}, true},
        TextCase{"tdAddsUp", {"BT 80 300 Td 40 -150 Td (a) Tj ET"}, true},
        TextCase{"tDSetsTheLeadingForTStar", {"BT 150 250 Td 0 -30 TD T* (a) Tj ET"}, true},
        TextCase{"quoteMovesALineFirst", {"BT 20 TL 150 210 Td (a) ' ET"}, true},
        TextCase{"noShowNoText", {"BT 150 150 Td ET"}, false},
        TextCase{"stateRunsAcrossStreams", {"1 0 0 1 100 0 cm", "BT 50 150 Td (a) Tj ET"}, true},
        TextCase{"stringsHoldNoOperators", {"BT 150 150 Td ET (BT 0 0 Td (x) Tj) pop"}, false}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace sealora::pdf
