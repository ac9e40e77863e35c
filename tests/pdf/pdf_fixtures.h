#pragma once

// PDFs made by the tests themselves: a small writer of plain PDF text with
// the page attributes under test (sizes, /Rotate, a crop box away from the
// origin, /UserUnit, attributes inherited from the page tree) and the parts
// that must survive a seal (text, a link, a bookmark, a form field, the
// metadata), then qpdf's command line for encryption, object streams and
// cross-reference streams. The checks run qpdf and poppler's tools.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <vector>

namespace sealora::test {

struct FixturePage {
    double width = 595.276; // A4 in points
    double height = 841.890;
    std::optional<int> rotate;
    std::optional<std::vector<double>> cropBox;
    std::optional<double> userUnit;
    // Raw text in place of the media box, and more keys for the page: the
    // malformed values a hostile file holds.
    std::optional<QByteArray> rawMediaBox;
    QByteArray extraKeys;
    bool contents = true;
};

struct FixtureDocument {
    std::vector<FixturePage> pages{FixturePage{}};
    std::optional<int> inheritedRotate; // /Rotate on the page tree's root
    bool extras = true;                 // link, bookmark, form field, metadata
    QByteArray metadata = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                          "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>";
    // A signature field with a value, and the form's SigFlags (1 + 2 when
    // signed; some writers leave them out).
    bool signature = false;
    int sigFlags = 0;
    QByteArray metadataFilter; // such as "/FlateDecode", with `metadata` encoded so
    QByteArray catalogKeys;    // more keys for the catalog
};

inline QByteArray Num(double value) {
    return QByteArray::number(value, 'f', 3);
}

// A complete PDF with a correct cross-reference table.
inline QByteArray BuildPdf(const FixtureDocument& doc) {
    const int pageCount = int(doc.pages.size());
    // Objects: 1 catalog, 2 pages, 3 font, 4 outlines, 5 outline item,
    // 6 metadata, 7 form field, 8 link, then a page and its content each.
    std::vector<QByteArray> objects(8);
    const auto pageObject = [](int i) { return 9 + 2 * i; };
    QByteArray kids;
    for (int i = 0; i < pageCount; ++i)
        kids += QByteArray::number(pageObject(i)) + " 0 R ";
    QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R";
    if (doc.extras)
        catalog += " /Outlines 4 0 R /Metadata 6 0 R";
    if (doc.extras || doc.signature)
        catalog +=
            " /AcroForm << /Fields [7 0 R] /SigFlags " + QByteArray::number(doc.sigFlags) + " >>";
    objects[0] = catalog + ' ' + doc.catalogKeys + " >>";
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageCount) +
                 " /Resources << /Font << /F1 3 0 R >> >>" +
                 (doc.inheritedRotate ? " /Rotate " + QByteArray::number(*doc.inheritedRotate)
                                      : QByteArray()) +
                 " >>";
    objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    objects[3] = "<< /Type /Outlines /First 5 0 R /Last 5 0 R /Count 1 >>";
    objects[4] = "<< /Title (Chapter one) /Parent 4 0 R /Dest [" +
                 QByteArray::number(pageObject(0)) + " 0 R /Fit] >>";
    objects[5] = "<< /Type /Metadata /Subtype /XML" +
                 (doc.metadataFilter.isEmpty() ? QByteArray() : " /Filter " + doc.metadataFilter) +
                 " /Length " + QByteArray::number(doc.metadata.size()) + " >>\nstream\n" +
                 doc.metadata + "\nendstream";
    objects[6] = doc.signature
                     ? "<< /FT /Sig /T (Signature1) /V << /Type /Sig /Filter /Adobe.PPKLite >> "
                       "/Rect [0 0 0 0] /Subtype /Widget /P " +
                           QByteArray::number(pageObject(0)) + " 0 R >>"
                     : "<< /FT /Tx /T (Name) /V (Sealora) /Rect [72 600 272 620] /Subtype "
                       "/Widget /P " +
                           QByteArray::number(pageObject(0)) + " 0 R >>";
    objects[7] = "<< /Type /Annot /Subtype /Link /Rect [72 500 272 520] /A << /S /URI /URI "
                 "(https://example.org/) >> >>";
    for (int i = 0; i < pageCount; ++i) {
        const FixturePage& page = doc.pages[size_t(i)];
        QByteArray dict =
            "<< /Type /Page /Parent 2 0 R /MediaBox " +
            page.rawMediaBox.value_or("[0 0 " + Num(page.width) + ' ' + Num(page.height) + ']') +
            ' ' + page.extraKeys;
        if (page.contents)
            dict += " /Contents " + QByteArray::number(pageObject(i) + 1) + " 0 R";
        if (page.rotate)
            dict += " /Rotate " + QByteArray::number(*page.rotate);
        if (page.cropBox)
            dict += " /CropBox [" + Num((*page.cropBox)[0]) + ' ' + Num((*page.cropBox)[1]) + ' ' +
                    Num((*page.cropBox)[2]) + ' ' + Num((*page.cropBox)[3]) + ']';
        if (page.userUnit)
            dict += " /UserUnit " + Num(*page.userUnit);
        if (i == 0 && (doc.extras || doc.signature))
            dict += doc.extras ? " /Annots [7 0 R 8 0 R]" : " /Annots [7 0 R]";
        objects.push_back(dict + " >>");
        const QByteArray text = "BT /F1 14 Tf 80 200 Td (Page " + QByteArray::number(i + 1) +
                                " of the test document) Tj ET";
        objects.push_back("<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text +
                          "\nendstream");
    }
    QByteArray out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    std::vector<qsizetype> offsets;
    for (size_t n = 0; n < objects.size(); ++n) {
        offsets.push_back(out.size());
        out += QByteArray::number(qulonglong(n + 1)) + " 0 obj\n" + objects[n] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out +=
        "xref\n0 " + QByteArray::number(qulonglong(objects.size() + 1)) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(qulonglong(objects.size() + 1)) +
           " /Root 1 0 R /Info << /Title (Test document) >> >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray Sha256(const QString& path) {
    return QCryptographicHash::hash(ReadFile(path), QCryptographicHash::Sha256).toHex();
}

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray errors;
};

inline ToolRun RunTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    ToolRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

// qpdf --check passes with no warning (exit 0; 3 would be warnings).
inline bool QpdfCheckClean(const QString& path, const QByteArray& password = {}) {
    QStringList args{QStringLiteral("--check")};
    if (!password.isEmpty())
        args << QStringLiteral("--password=") + QString::fromUtf8(password);
    const ToolRun run = RunTool(QStringLiteral("qpdf"), args << path);
    return run.exitCode == 0 && run.out.contains("No syntax or stream encoding errors");
}

inline QByteArray PdfText(const QString& path, const QByteArray& password = {}) {
    QStringList args;
    if (!password.isEmpty())
        args << QStringLiteral("-upw") << QString::fromUtf8(password);
    return RunTool(QStringLiteral("pdftotext"), args << path << QStringLiteral("-")).out;
}

} // namespace sealora::test
