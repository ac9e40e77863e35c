// The incremental writer by itself: PDFs made by qpdf in memory, with a
// cross-reference table or stream, one object changed and new ones added,
// then read back by qpdf.

#include "incremental_update.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <stdexcept>

namespace sealora::pdf {
namespace {

// Two-page PDFs are built in memory, parsed by qpdf, changed through its object handles and handed
// to AppendIncrementalUpdate together with the bytes they were parsed from. The first test runs
// once with a cross-reference table and once with a stream, and checks both the appended bytes and
// what a fresh QPDF reads from the whole result. The second cuts or alters the end of a good file
// and expects std::runtime_error. The QPDF and the bytes passed must belong together, since the
// update points back into those bytes.
QByteArray Bytes(const std::shared_ptr<Buffer>& buffer) {
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      qsizetype(buffer->getSize()));
}

// A two-page document from qpdf's writer.
QByteArray MakePdf(bool xrefStream) {
    QPDF pdf;
    pdf.emptyPDF();
    for (int n = 1; n <= 2; ++n) {
        QPDFObjectHandle page = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 200 200] /Resources << >> >>"));
        page.replaceKey("/Contents", pdf.newStream("0 0 m 10 10 l S"));
        pdf.addPage(page, false);
    }
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // A fixed /ID keeps the bytes the same from run to run.
    writer.setStaticID(true);
    // Objects packed into object streams cannot be listed in a classic table, so generating them
    // also forces a cross-reference stream.
    writer.setObjectStreamMode(xrefStream ? qpdf_o_generate : qpdf_o_disable);
    writer.write();
    return Bytes(writer.getBufferSharedPointer());
}

// The pattern is anchored at the end of the file, so earlier revisions are passed over. Without a
// match the captured text is empty and the result is 0.
qint64 LastStartXref(const QByteArray& bytes) {
    static const QRegularExpression last(QStringLiteral(R"(startxref\s+(\d+)\s+%%EOF\s*$)"));
    return last.match(QString::fromLatin1(bytes)).captured(1).toLongLong();
}

class IncrementalUpdate : public ::testing::TestWithParam<bool> {};

TEST_P(IncrementalUpdate, AppendsChangedAndNewObjectsThatQpdfReadsBackWithoutRepair) {
    const bool xrefStream = GetParam();
    const QByteArray original = MakePdf(xrefStream);
    // Makes sure the fixture really has the layout this run is meant to test.
    ASSERT_EQ(original.contains("/Type /XRef"), xrefStream);
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("original", original.constData(), size_t(original.size()));
    const int oldSize = int(pdf.getTrailer().getKey("/Size").getIntValue());

    // The second page gets a new annotation whose appearance is a new
    // stream with binary data, reached through a direct dictionary.
    QPDFObjectHandle page = pdf.getAllPages().at(1);
    const QPDFObjGen pageId = page.getObjGen();
    // The length is given because the text starts with a NUL. The word endstream inside would cut
    // the data at 7 of its 16 bytes if a reader went by the keyword instead of /Length.
    const std::string binary("\x00\xff(\\)\r\nendstream", 16);
    QPDFObjectHandle appearance = pdf.newStream(binary);
    QPDFObjectHandle annotation = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Stamp /Rect [1 2 3 4] /Contents <00ff28> >>"));
    annotation.replaceKey("/AP", QPDFObjectHandle::newDictionary());
    annotation.getKey("/AP").replaceKey("/N", appearance);
    page.replaceKey("/Annots", QPDFObjectHandle::newArray({annotation}));

    // Just the page is named as changed; the annotation and its appearance have to be found by
    // following references from it.
    const QByteArray updated = AppendIncrementalUpdate(pdf, original, {page});
    ASSERT_TRUE(updated.startsWith(original));
    const QByteArray appended = updated.mid(original.size());
    EXPECT_EQ(appended.contains("\nxref\n"), !xrefStream);
    EXPECT_EQ(appended.contains("/Type /XRef"), xrefStream);
    // The closing space keeps an offset such as 123 from matching 1234.
    EXPECT_TRUE(appended.contains("/Prev " + QByteArray::number(LastStartXref(original)) + ' '));
    // The first page and the catalog were not changed, so not written.
    EXPECT_FALSE(appended.contains("/Type /Catalog"));
    // The space after /Page leaves /Pages out of the count.
    EXPECT_EQ(appended.count("/Type /Page "), 1);

    QPDF back;
    back.setSuppressWarnings(true);
    back.processMemoryFile("updated", updated.constData(), size_t(updated.size()));
    QPDFObjectHandle readPage = back.getAllPages().at(1);
    EXPECT_EQ(readPage.getObjGen(), pageId);
    QPDFObjectHandle readAnnotation = readPage.getKey("/Annots").getArrayItem(0);
    EXPECT_TRUE(readAnnotation.getKey("/Subtype").isNameAndEquals("/Stamp"));
    EXPECT_EQ(readAnnotation.getKey("/Contents").getStringValue(), std::string("\x00\xff(", 3));
    QPDFObjectHandle readAppearance = readAnnotation.getKey("/AP").getKey("/N");
    ASSERT_TRUE(readAppearance.isStream());
    EXPECT_EQ(Bytes(readAppearance.getStreamData()).toStdString(), binary);
    QPDFObjectHandle firstPage = back.getAllPages().at(0);
    EXPECT_TRUE(firstPage.getKey("/Annots").isNull());
    // Every object the update wrote is listed, and /Size covers them all.
    const int newSize = int(back.getTrailer().getKey("/Size").getIntValue());
    // Two new objects, the annotation and its appearance, and in stream layout the cross-reference
    // stream, which is an object too.
    EXPECT_GE(newSize, oldSize + 2 + (xrefStream ? 1 : 0));
    for (const auto& [id, entry] : back.getXRefTable())
        EXPECT_LT(id.getObj(), newSize);
    // Suppressing warnings stops their printing, but they are still collected, so a repair would
    // show here.
    EXPECT_TRUE(back.getWarnings().empty());
}

INSTANTIATE_TEST_SUITE_P(Layouts, IncrementalUpdate, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "xrefStream" : "xrefTable";
                         });

TEST(IncrementalUpdateEnd, AnEndThatCannotBeAppendedToIsRefused) {
    const QByteArray good = MakePdf(false);
    const qint64 offset = LastStartXref(good);
    const qsizetype at = good.lastIndexOf("startxref");
    // The offsets tried lie past the end of the file or one byte into the xref keyword. The last
    // case gives a /Size of 2^32, too large for a 32-bit int; the trailer follows the table, so
    // the longer number does not move the table.
    const QByteArray cases[] = {
        good.left(at),                        // no startxref
        good.left(at) + "startxref\n%%EOF\n", // no offset
        good.left(at) + "startxref\n" + QByteArray::number(good.size() * 2) + "\n%%EOF\n",
        good.left(at) + "startxref\n" + QByteArray::number(offset + 1) + "\n%%EOF\n",
        good.left(at) + "startxref\n" + QByteArray::number(offset) + "\n%%EOF\n" +
            QByteArray(2000, ' '), // the keyword too far from the end
        QByteArray(good).replace("/Size ", "/Size 4294967296 /Old "),
    };
    for (const QByteArray& bytes : cases) {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        // This stands outside EXPECT_THROW: qpdf has to open the damaged bytes, so that the
        // refusal comes from the update.
        pdf.processMemoryFile("damaged", bytes.constData(), size_t(bytes.size()));
        EXPECT_THROW(AppendIncrementalUpdate(pdf, bytes, {pdf.getRoot()}), std::runtime_error)
            << bytes.right(80).toStdString();
    }
}

} // namespace
} // namespace sealora::pdf
