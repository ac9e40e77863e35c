#pragma once

// The hostile PDFs that a viewer must survive, made by the tests themselves
// (no such file is kept in git): a small file whose metadata inflates to
// 1 GiB, a page whose content inflates to 2 GiB, a page tree 1,100 levels
// deep, a page tree that loops back to its root, and a page of 1 x 1 point.
// Each is otherwise a sound file with a correct cross-reference table.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>

#include <algorithm>
#include <memory>
#include <vector>

namespace sealora::test {

enum class HostilePdf { MetadataBomb, ContentBomb, DeepTree, LoopingTree, TinyPage };

inline constexpr HostilePdf AllHostilePdfs[] = {HostilePdf::MetadataBomb, HostilePdf::ContentBomb,
                                                HostilePdf::DeepTree, HostilePdf::LoopingTree,
                                                HostilePdf::TinyPage};

inline const char* HostileName(HostilePdf kind) {
    switch (kind) {
    case HostilePdf::MetadataBomb:
        return "metadata-bomb";
    case HostilePdf::ContentBomb:
        return "content-bomb";
    case HostilePdf::DeepTree:
        return "deep-tree";
    case HostilePdf::LoopingTree:
        return "looping-tree";
    case HostilePdf::TinyPage:
        return "tiny-page";
    }
    return "?";
}

// `size` bytes of `fill`, deflated (zlib format, as /FlateDecode takes it).
inline QByteArray Deflated(qint64 size, char fill) {
    Pl_Flate::setCompressionLevel(9);
    Pl_Buffer out("hostile");
    Pl_Flate deflate("hostile", &out, Pl_Flate::a_deflate);
    const std::vector<unsigned char> chunk(1 << 20, static_cast<unsigned char>(fill));
    for (qint64 left = size; left > 0; left -= qint64(chunk.size()))
        deflate.write(chunk.data(), size_t(std::min<qint64>(left, qint64(chunk.size()))));
    deflate.finish();
    const std::shared_ptr<Buffer> bytes = out.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(bytes->getBuffer()),
                      qsizetype(bytes->getSize()));
}

// A PDF of the objects given (object n is objects[n - 1]), the catalog first.
inline QByteArray PdfOfObjects(const std::vector<QByteArray>& objects) {
    QByteArray pdf = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    std::vector<qsizetype> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(qulonglong(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf +=
        "xref\n0 " + QByteArray::number(qulonglong(objects.size() + 1)) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(qulonglong(objects.size() + 1)) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

inline QByteArray Stream(const QByteArray& dict, const QByteArray& data) {
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

inline QByteArray HostilePdfBytes(HostilePdf kind) {
    const QByteArray content = "BT /F1 24 Tf 72 700 Td (Hostile) Tj ET";
    const QByteArray font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    auto page = [](int parent, int contents, const char* mediaBox = "[0 0 595 842]") {
        return "<< /Type /Page /Parent " + QByteArray::number(parent) + " 0 R /MediaBox " +
               mediaBox + " /Resources << /Font << /F1 3 0 R >> >> /Contents " +
               QByteArray::number(contents) + " 0 R >>";
    };
    switch (kind) {
    case HostilePdf::MetadataBomb:
        // 1: catalog, 2: pages, 3: font, 4: page, 5: content, 6: metadata.
        return PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>",
                             "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", font, page(2, 5),
                             Stream("", content),
                             Stream("/Type /Metadata /Subtype /XML /Filter /FlateDecode",
                                    Deflated(qint64(1) << 30, ' '))});
    case HostilePdf::ContentBomb:
        return PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                             "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", font, page(2, 5),
                             Stream("/Filter /FlateDecode", Deflated(qint64(2) << 30, ' '))});
    case HostilePdf::DeepTree: {
        // 1: catalog, 2: the root of the tree, 3: font, 4: content, then
        // 1,100 levels of /Pages down to the one page.
        constexpr int Levels = 1100;
        std::vector<QByteArray> objects{
            "<< /Type /Catalog /Pages 2 0 R >>", {}, font, Stream("", content)};
        auto id = [](int level) { return level == 0 ? 2 : 4 + level; };
        for (int level = 0; level < Levels; ++level) {
            QByteArray node =
                "<< /Type /Pages /Kids [" + QByteArray::number(id(level + 1)) + " 0 R] /Count 1";
            if (level > 0)
                node += " /Parent " + QByteArray::number(id(level - 1)) + " 0 R";
            node += " >>";
            if (level == 0)
                objects[1] = node;
            else
                objects.push_back(node);
        }
        objects.push_back(page(id(Levels - 1), 4));
        return PdfOfObjects(objects);
    }
    case HostilePdf::LoopingTree:
        // The root's second kid is a /Pages node whose kid is the root.
        return PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                             "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>", font, page(2, 5),
                             Stream("", content),
                             "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"});
    case HostilePdf::TinyPage:
        return PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                             "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", font,
                             page(2, 5, "[0 0 1 1]"), Stream("", "0 0 1 1 re f")});
    }
    return {};
}

inline bool WriteHostilePdf(HostilePdf kind, const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(HostilePdfBytes(kind)) >= 0 && file.flush();
}

} // namespace sealora::test
