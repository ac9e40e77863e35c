// What a stamped file still claims: PDFs made here that claim PDF/A-1,
// PDF/X, tagged content, an older version or a CMYK or grey device,
// stamped by the real program, read back with libqpdf and drawn by
// poppler's pdftoppm.

#include "pdf_fixtures.h"
#include "render_cli_support.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QColor>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

namespace sealora::test {
namespace {

enum class Intent { None, Rgb, Cmyk, Gray };

struct Claim {
    QByteArray header = "%PDF-1.7";
    QByteArray xmp;         // inside the rdf:RDF
    QByteArray pdfxVersion; // the Info dictionary's GTS_PDFXVersion
    Intent intent = Intent::None;
    bool marked = false;
};

const QByteArray PdfA1b =
    R"(<rdf:Description rdf:about="" xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" )"
    R"(pdfaid:part="1" pdfaid:conformance="B"/>)";

// A one-page file that claims `claim`: the fixture writer's document, its
// header put in place (same length, so the table stays right), and the
// rest added with libqpdf.
QString MakeClaimingPdf(const QString& path, const Claim& claim) {
    FixtureDocument doc;
    doc.metadata = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                   "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
                   claim.xmp + "</rdf:RDF></x:xmpmeta>";
    QByteArray bytes = BuildPdf(doc);
    bytes.replace(0, 8, claim.header);
    const QString plain = path + QStringLiteral(".plain");
    WriteFile(plain, bytes);
    QPDF pdf;
    pdf.processFile(QFile::encodeName(plain).constData());
    QPDFObjectHandle root = pdf.getRoot();
    if (claim.intent != Intent::None) {
        // Only the profile's /N matters to the stamp; the bytes are no ICC
        // profile, which nothing here reads.
        const int n = claim.intent == Intent::Cmyk ? 4 : claim.intent == Intent::Gray ? 1 : 3;
        QPDFObjectHandle profile = pdf.newStream("not an ICC profile");
        profile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(n));
        QPDFObjectHandle intent = QPDFObjectHandle::parse(
            "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (Test) >>");
        intent.replaceKey("/DestOutputProfile", profile);
        root.replaceKey("/OutputIntents", QPDFObjectHandle::newArray({intent}));
    }
    if (!claim.pdfxVersion.isEmpty())
        pdf.getTrailer().getKey("/Info").replaceKey(
            "/GTS_PDFXVersion", QPDFObjectHandle::newString(claim.pdfxVersion.toStdString()));
    if (claim.marked)
        root.replaceKey("/MarkInfo", QPDFObjectHandle::parse("<< /Marked true >>"));
    // qpdf's writer keeps the name's pointer until it has written.
    const QByteArray name = QFile::encodeName(path);
    QPDFWriter writer(pdf, name.constData());
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.write();
    return path;
}

// What the stamp drew, as libqpdf reads it back.
struct Drawn {
    QByteArray header;
    std::string closer;       // the page's last content stream
    std::string form;         // the seal form's content, decoded
    std::string blend;        // the /BM the closer sets, or empty
    bool rgbResource = false; // a /ColorSpace of the form holds DeviceRGB
};

Drawn ReadBack(const QString& path) {
    Drawn drawn;
    drawn.header = ReadFile(path).left(8);
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages().front();
    const std::vector<QPDFObjectHandle> contents = page.getPageContents();
    const auto text = [](QPDFObjectHandle stream) {
        const std::shared_ptr<Buffer> data = stream.getStreamData();
        return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    };
    drawn.closer = text(contents.back());
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    static const QRegularExpression names(QStringLiteral(R"((/\S+)\s+Do)"));
    const QRegularExpressionMatch doName = names.match(QString::fromStdString(drawn.closer));
    if (doName.hasMatch()) {
        QPDFObjectHandle form =
            resources.getKey("/XObject").getKey(doName.captured(1).toStdString());
        drawn.form = text(form);
        QPDFObjectHandle spaces = form.getDict().getKey("/Resources").getKey("/ColorSpace");
        if (spaces.isDictionary())
            for (const std::string& key : spaces.getKeys())
                drawn.rgbResource = drawn.rgbResource || spaces.getKey(key).unparse().find(
                                                             "/DeviceRGB") != std::string::npos;
    }
    static const QRegularExpression gs(QStringLiteral(R"((/\S+)\s+gs)"));
    const QRegularExpressionMatch gsName = gs.match(QString::fromStdString(drawn.closer));
    if (gsName.hasMatch())
        drawn.blend = resources.getKey("/ExtGState")
                          .getKey(gsName.captured(1).toStdString())
                          .getKey("/BM")
                          .getName();
    return drawn;
}

// How many colour operators of each kind the form's content holds.
int Count(const std::string& content, const char* pattern) {
    return int(QString::fromStdString(content).count(QRegularExpression(QLatin1String(pattern))));
}

struct ClaimCase {
    const char* name;
    Claim claim;
    const char* blend;  // expected /BM, "" for none
    const char* header; // expected header
    Intent colours;     // the device the seal is drawn for
    bool artifact;
};

void PrintTo(const ClaimCase& c, std::ostream* os) {
    *os << c.name;
}

class ClaimedStandards : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(ClaimedStandards, TheSealKeepsWhatTheFileClaims) {
    const ClaimCase& c = GetParam();
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("seal.ini"));
    QFile::copy(QStringLiteral(RENDER_FIXTURES "/company_seal.ini"), settings);
    const QString input = MakeClaimingPdf(dir.filePath(QStringLiteral("in.pdf")), c.claim);
    const QString output = dir.filePath(QStringLiteral("out.pdf"));
    const RenderRun run = RunRender({QStringLiteral("--onto"), input, settings, output});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(QpdfCheckClean(output));
    const Drawn drawn = ReadBack(output);
    EXPECT_EQ(drawn.header, QByteArray(c.header));
    EXPECT_EQ(drawn.blend, c.blend);
    EXPECT_EQ(ReadFile(output).contains("/Multiply"), *c.blend != 0);
    const bool artifact = QString::fromStdString(drawn.closer)
                              .contains(QRegularExpression(
                                  QStringLiteral(R"(/Artifact\s+BMC\s[\s\S]*Do\s+Q\s+EMC\s*$)")));
    EXPECT_EQ(artifact, c.artifact) << drawn.closer;
    // Qt draws the seal in DeviceRGB through named spaces (scn) and rg.
    const int rgb = Count(drawn.form, R"((?:^|\s)(?:\S+\s+){3}(?:rg|RG)\b)");
    const int fourOperands = Count(drawn.form, R"((?:^|\s)(?:[\d.]+\s+){4}(?:scn|SCN|k|K)\b)");
    const int threeOperands = Count(drawn.form, R"((?:^|\s)(?:[\d.]+\s+){3}(?:scn|SCN)\b)");
    switch (c.colours) {
    case Intent::Cmyk:
        EXPECT_EQ(rgb, 0) << drawn.form;
        EXPECT_GT(fourOperands, 0) << drawn.form;
        EXPECT_EQ(threeOperands - fourOperands, 0) << drawn.form;
        EXPECT_FALSE(drawn.rgbResource);
        break;
    case Intent::Gray:
        EXPECT_EQ(rgb, 0) << drawn.form;
        EXPECT_EQ(threeOperands, 0) << drawn.form;
        EXPECT_FALSE(drawn.rgbResource);
        break;
    default:
        EXPECT_GT(threeOperands, 0) << drawn.form;
        EXPECT_TRUE(drawn.rgbResource);
        break;
    }
}

const Claim Cmyk14PdfA1{"%PDF-1.4", PdfA1b, {}, Intent::Cmyk, false};

INSTANTIATE_TEST_SUITE_P(
    Files, ClaimedStandards,
    ::testing::Values(
        ClaimCase{"plain", {}, "/Multiply", "%PDF-1.7", Intent::Rgb, false},
        ClaimCase{"pdfA1bCmyk", Cmyk14PdfA1, "", "%PDF-1.4", Intent::Cmyk, false},
        ClaimCase{"pdfA1aGreyTagged",
                  {"%PDF-1.4",
                   R"(<rdf:Description xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/">)"
                   "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>A</pdfaid:conformance>"
                   "</rdf:Description>",
                   {},
                   Intent::Gray,
                   true},
                  "",
                  "%PDF-1.4",
                  Intent::Gray,
                  true},
        ClaimCase{"pdfX3InInfo",
                  {"%PDF-1.3", {}, "PDF/X-3:2002", Intent::Cmyk, false},
                  "",
                  "%PDF-1.3",
                  Intent::Cmyk,
                  false},
        ClaimCase{"pdfX1aInXmp",
                  {"%PDF-1.4",
                   R"(<rdf:Description xmlns:pdfx="http://ns.adobe.com/pdfx/1.3/" )"
                   R"(pdfx:GTS_PDFXVersion="PDF/X-1a:2003"/>)",
                   {},
                   Intent::Cmyk,
                   false},
                  "",
                  "%PDF-1.4",
                  Intent::Cmyk,
                  false},
        ClaimCase{"pdfX4AllowsTheBlend",
                  {"%PDF-1.6",
                   R"(<rdf:Description xmlns:pdfxid="http://www.npes.org/pdfx/ns/id/">)"
                   "<pdfxid:GTS_PDFXVersion>PDF/X-4</pdfxid:GTS_PDFXVersion></rdf:Description>",
                   {},
                   Intent::Cmyk,
                   false},
                  "/Multiply",
                  "%PDF-1.6",
                  Intent::Cmyk,
                  false},
        ClaimCase{"plainOneThreeIsRaised",
                  {"%PDF-1.3", {}, {}, Intent::None, false},
                  "/Multiply",
                  "%PDF-1.4",
                  Intent::Rgb,
                  false},
        ClaimCase{"tagged",
                  {"%PDF-1.7", {}, {}, Intent::None, true},
                  "/Multiply",
                  "%PDF-1.7",
                  Intent::Rgb,
                  true},
        ClaimCase{"rgbIntent",
                  {"%PDF-1.7", {}, {}, Intent::Rgb, false},
                  "/Multiply",
                  "%PDF-1.7",
                  Intent::Rgb,
                  false}),
    [](const ::testing::TestParamInfo<ClaimCase>& info) { return std::string(info.param.name); });

// Drawn by poppler at 72 dpi: on the white page the Multiply blend and the
// Normal one give the same pixels, so the seal in CMYK or grey is compared
// with the same seal in RGB, pixel by pixel.
QImage RenderPage(const QString& pdf, const QString& prefix) {
    const ToolRun run = RunTool(QStringLiteral("pdftoppm"),
                                {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                 QStringLiteral("-singlefile"), pdf, prefix});
    if (run.exitCode != 0)
        return {};
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

TEST(ClaimedStandardsLook, TheSealIsTheSameRedInCmykAndItsGreyInGrey) {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("seal.ini"));
    QFile::copy(QStringLiteral(RENDER_FIXTURES "/company_seal.ini"), settings);
    const auto stamp = [&](const QString& name, const Claim& claim) {
        const QString input =
            MakeClaimingPdf(dir.filePath(name + QStringLiteral(".in.pdf")), claim);
        const QString output = dir.filePath(name + QStringLiteral(".pdf"));
        EXPECT_EQ(RunRender({QStringLiteral("--onto"), input, settings, output}).exitCode, 0);
        return RenderPage(output, dir.filePath(name));
    };
    const QImage rgb = stamp(QStringLiteral("rgb"), {});
    const QImage cmyk = stamp(QStringLiteral("cmyk"), Cmyk14PdfA1);
    const QImage gray =
        stamp(QStringLiteral("gray"), {"%PDF-1.4", PdfA1b, {}, Intent::Gray, false});
    ASSERT_FALSE(rgb.isNull());
    ASSERT_EQ(cmyk.size(), rgb.size());
    ASSERT_EQ(gray.size(), rgb.size());
    // A viewer turns CMYK into RGB by its own rules (poppler's is not the
    // naive inverse), so CMYK is held to the same hue, within 10 degrees,
    // where the seal's ink is strong, and to the same pixels of ink; grey
    // is to be grey, of the RGB seal's NTSC luma.
    int ink = 0, cmykInk = 0, worstHue = 0, worstGray = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor a = QColor::fromRgb(rgb.pixel(x, y));
            const QColor b = QColor::fromRgb(cmyk.pixel(x, y));
            const QRgb g = gray.pixel(x, y);
            const auto strong = [](const QColor& c) {
                return c.red() > 150 && c.green() < 120 && c.blue() < 120;
            };
            if (strong(a)) {
                ++ink;
                const int apart = std::abs(a.hsvHue() - b.hsvHue()) % 360;
                worstHue = std::max(worstHue, std::min(apart, 360 - apart));
            }
            cmykInk += strong(b);
            const int luma = int(std::lround(0.3 * a.red() + 0.59 * a.green() + 0.11 * a.blue()));
            worstGray = std::max({worstGray, std::abs(qRed(g) - qGreen(g)),
                                  std::abs(qGreen(g) - qBlue(g)), std::abs(qRed(g) - luma)});
        }
    EXPECT_GT(ink, 100);
    EXPECT_NEAR(cmykInk, ink, ink / 20);
    EXPECT_LE(worstHue, 10);
    EXPECT_LE(worstGray, 8);
}

// The seal over the page's text, in a file that forbids the blend: the
// text is hidden and the run says so; elsewhere, or with the blend, it
// says nothing.
TEST(ClaimedStandardsLook, HiddenTextIsWarnedOfWhereTheBlendIsForbidden) {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("seal.ini"));
    QFile::copy(QStringLiteral(RENDER_FIXTURES "/company_seal.ini"), settings);
    // The fixture's text starts 80 points from the left and 200 from the
    // bottom of an A4 page: 28.2 mm from the left, 226.4 mm from the top.
    struct Case {
        const char* name;
        Claim claim;
        const char* at;
        bool warned;
    };
    const Case cases[] = {{"overText", Cmyk14PdfA1, "25,215", true},
                          {"awayFromText", Cmyk14PdfA1, "-15,15", false},
                          {"blendAllowed", {}, "25,215", false}};
    for (const Case& c : cases) {
        const QString input = MakeClaimingPdf(dir.filePath(QStringLiteral("in.pdf")), c.claim);
        const QString output = dir.filePath(QStringLiteral("out.pdf"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("ja_JP.UTF-8"));
        const RenderRun run = RunRender({QStringLiteral("--onto"), input, QStringLiteral("--at"),
                                         QLatin1String(c.at), settings, output},
                                        env);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QString warning = QStringLiteral(
            "警告: 1 ページ目では印影の下の文字が隠れます（このファイルの規格は透過を許しません）");
        EXPECT_EQ(run.errors.contains(warning), c.warned) << c.name << run.errors.toStdString();
    }
}

} // namespace
} // namespace sealora::test
