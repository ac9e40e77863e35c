// Feeds arbitrary bytes as a PDF to the seal's placement (the page tree,
// boxes, /Rotate, /UserUnit, resources, contents, metadata, signature and
// permission checks), with the first bytes choosing the pages and the
// position through the command line's own parsers. Any outcome but a stamped
// file or one PdfStampError is a fault; a stamped file must open again.

#include "onto_options.h"
#include "seal_onto_pdf.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace sealora;

namespace {

// This target is built as C++17 (see CMakeLists.txt), so it keeps clear of
// the settings headers that fuzz_support.h brings in.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "pdf_onto_fuzz: %s\n", what);
    std::abort();
}

// A seal drawing of the shape the renderer writes: one page, a red square.
QByteArray SealPdf() {
    const QByteArray content = "1 0 0 RG 4 w 2 2 56 56 re S";
    const QByteArray objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 60 60] /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
            "\nendstream"};
    QByteArray out = "%PDF-1.4\n";
    QByteArray xref = "xref\n0 5\n0000000000 65535 f \n";
    int number = 0;
    for (const QByteArray& object : objects) {
        xref += QByteArray::number(out.size()).rightJustified(10, '0') + " 00000 n \n";
        out += QByteArray::number(++number) + " 0 obj\n" + object + "\nendobj\n";
    }
    const qsizetype start = out.size();
    return out + xref + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(start) + "\n%%EOF\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/pdf_onto_fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/pdf_onto_fuzz-XXXXXX"));
    static const QByteArray seal = SealPdf();
    if (!dir.isValid())
        Fail("no temporary folder");
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // "pages;x,y;" in front of the PDF, when the input starts so; "~pages"
    // puts the seal across the pages' joins, the edge chosen by x and the
    // offset by y.
    pdf::SealUse use{{seal, 60 / pdf::PointsPerMm, 60 / pdf::PointsPerMm},
                     pdf::PageList{{pdf::PageSelection{}}},
                     {},
                     std::nullopt};
    QByteArray pdfBytes = bytes;
    const qsizetype first = bytes.indexOf(';');
    const qsizetype second = first >= 0 ? bytes.indexOf(';', first + 1) : -1;
    if (second >= 0 && second < 64) {
        const bool across = bytes.startsWith('~');
        if (auto pages = pdf::ParsePageList(
                QString::fromLatin1(bytes.mid(across ? 1 : 0, first - (across ? 1 : 0)))))
            use.pages = *pages;
        if (auto at = pdf::ParseSealPosition(
                QString::fromLatin1(bytes.mid(first + 1, second - first - 1))))
            use.position = *at;
        if (across)
            use.across = pdf::AcrossPages{pdf::AcrossEdge(int(use.position.x.mm) % 4),
                                          use.position.x.fromFarEdge, use.position.y.mm, 0.4};
        pdfBytes = bytes.mid(second + 1);
    }
    pdf::ClaimsPdfA1(pdfBytes);

    const QString input = dir.filePath(QStringLiteral("in.pdf"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(pdfBytes) != pdfBytes.size())
            Fail("cannot write the input");
    }
    pdf::StampedPdf stamped;
    try {
        stamped = pdf::StampSealOntoPdf(input, {{use}, std::nullopt});
    } catch (const pdf::PdfStampError& error) {
        if (error.message().isEmpty() || error.message().contains(u'\n'))
            Fail("a refusal must be one line");
        return 0;
    }
    // qpdf may repair a damaged input more or less fully depending on the
    // order its objects are read in, so the stamped file is compared with
    // nothing: it must open again with the page the seal went on.
    QPDF after;
    after.setSuppressWarnings(true);
    try {
        after.processMemoryFile("stamped", stamped.bytes.constData(), size_t(stamped.bytes.size()));
        if (QPDFPageDocumentHelper(after).getAllPages().empty())
            Fail("the stamped file has no pages");
    } catch (const std::exception&) {
        Fail("the stamped file cannot be read again");
    }
    return 0;
}
