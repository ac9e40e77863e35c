// sealora-render --onto end to end: PDFs made here, stamped by the real
// program, checked with qpdf, poppler's tools and libqpdf.

#include "pdf_fixtures.h"
#include "render_cli_support.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <set>

#include <sys/resource.h>

namespace sealora::test {
namespace {

// A folder of the test's own with a settings file and a PDF in it.
class Folder {
public:
    Folder() {
        QFile::copy(QStringLiteral(RENDER_FIXTURES "/company_seal.ini"), settings());
    }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString settings() const { return path(QStringLiteral("seal.ini")); }
    QString pdf(const QString& name, const FixtureDocument& doc) const {
        const QString file = path(name);
        WriteFile(file, BuildPdf(doc));
        return file;
    }
    QString root() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

RenderRun Onto(const QString& input, const QStringList& options, const QString& settings,
               const QString& output, const std::function<void()>& inChild = {}) {
    return RunRender(QStringList{QStringLiteral("--onto"), input} + options +
                         QStringList{settings, output},
                     QProcessEnvironment::systemEnvironment(), inChild);
}

// What libqpdf sees of a stamped file.
struct Inspection {
    std::set<int> stampedPages;   // from 1
    std::set<QPDFObjGen> forms;   // distinct seal forms
    std::set<std::string> blends; // /BM of the seal's graphics states
    size_t annotations = 0;       // on all pages
    size_t outlines = 0;
    size_t fields = 0;
    std::string metadata;
    std::string title;
};

Inspection Inspect(const QString& path, const char* password = nullptr) {
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData(), password);
    Inspection seen;
    int number = 0;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        ++number;
        seen.annotations += page.getAnnotations().size();
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        if (!xobjects.isDictionary() || !xobjects.hasKey("/SealoraSeal"))
            continue;
        // The name is in the page's resources; the page's content must draw it.
        if (page.getPageContents().size() < 2)
            continue;
        const std::string last = page.getPageContents().back().getStreamData()->getBuffer()
                                     ? std::string(reinterpret_cast<const char*>(
                                                       page.getPageContents()
                                                           .back()
                                                           .getStreamData()
                                                           ->getBuffer()),
                                                   page.getPageContents()
                                                       .back()
                                                       .getStreamData()
                                                       ->getSize())
                                     : std::string();
        if (last.find("/SealoraSeal Do") == std::string::npos)
            continue;
        seen.stampedPages.insert(number);
        seen.forms.insert(xobjects.getKey("/SealoraSeal").getObjGen());
        QPDFObjectHandle states = resources.getKey("/ExtGState");
        if (states.isDictionary() && last.find("/SealoraMultiply gs") != std::string::npos)
            seen.blends.insert(states.getKey("/SealoraMultiply").getKey("/BM").getName());
    }
    seen.outlines = QPDFOutlineDocumentHelper(pdf).getTopLevelOutlines().size();
    seen.fields = QPDFAcroFormDocumentHelper(pdf).getFormFields().size();
    QPDFObjectHandle metadata = pdf.getRoot().getKey("/Metadata");
    if (metadata.isStream()) {
        auto data = metadata.getStreamData();
        seen.metadata.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    seen.title = pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value();
    return seen;
}

// pdffonts' table without the object numbers, which a rewrite renumbers.
QString Fonts(const QString& path) {
    QString table = QString::fromUtf8(RunTool(QStringLiteral("pdffonts"), {path}).out);
    static const QRegularExpression objectId(QStringLiteral(R"(\s+\d+\s+\d+\s*$)"),
                                             QRegularExpression::MultilineOption);
    return table.remove(objectId);
}

FixtureDocument Pages(int count) {
    FixtureDocument doc;
    doc.pages.assign(size_t(count), FixturePage{});
    return doc;
}

// --- Which pages, and what stays -----------------------------------------------

struct SelectionCase {
    const char* name;
    const char* page; // nullptr: no --page
    std::set<int> stamped;
};

class OntoSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(OntoSelection, StampsTheChosenPagesWithOneSharedFormAndKeepsEverythingElse) {
    const SelectionCase& c = GetParam();
    Folder folder;
    FixtureDocument doc = Pages(5);
    doc.pages[1].width = 841.890; // an A3 page among A4 ones
    doc.pages[1].height = 1190.551;
    const QString input = folder.pdf(QStringLiteral("in.pdf"), doc);
    const QString output = folder.path(QStringLiteral("out.pdf"));
    const QByteArray inputHash = Sha256(input);
    QStringList options;
    if (c.page)
        options << QStringLiteral("--page") << QString::fromLatin1(c.page);
    const RenderRun run = Onto(input, options, folder.settings(), output);
    ASSERT_FALSE(run.crashed);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();

    EXPECT_TRUE(QpdfCheckClean(output));
    const Inspection before = Inspect(input);
    const Inspection after = Inspect(output);
    EXPECT_EQ(after.stampedPages, c.stamped);
    EXPECT_EQ(after.forms.size(), 1u) << "one form XObject shared by every stamped page";
    EXPECT_EQ(after.blends, std::set<std::string>{"/Multiply"});
    EXPECT_EQ(after.annotations, before.annotations);
    EXPECT_EQ(after.outlines, before.outlines);
    EXPECT_EQ(after.fields, before.fields);
    EXPECT_EQ(after.metadata, before.metadata);
    EXPECT_EQ(after.title, "Test document");
    EXPECT_EQ(PdfText(output), PdfText(input));
    EXPECT_FALSE(PdfText(input).isEmpty());
    // No font and no image comes with the seal.
    EXPECT_EQ(Fonts(output), Fonts(input));
    EXPECT_TRUE(Fonts(input).contains(QStringLiteral("Helvetica")));
    const ToolRun images = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), output});
    EXPECT_EQ(images.exitCode, 0);
    EXPECT_EQ(images.out.count('\n'), 2) << images.out.toStdString(); // the heading alone
    EXPECT_LE(QFileInfo(output).size() - QFileInfo(input).size(), 15 * 1024);
    EXPECT_EQ(Sha256(input), inputHash);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, OntoSelection,
    ::testing::Values(SelectionCase{"byDefaultTheFirst", nullptr, {1}},
                      SelectionCase{"first", "first", {1}}, SelectionCase{"last", "last", {5}},
                      SelectionCase{"one", "2", {2}}, SelectionCase{"range", "2-4", {2, 3, 4}},
                      SelectionCase{"all", "all", {1, 2, 3, 4, 5}}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

TEST(OntoSize, OneSealOnEveryPageOfALongFileAddsLittle) {
    Folder folder;
    const QString input = folder.pdf(QStringLiteral("in.pdf"), Pages(200));
    const QString output = folder.path(QStringLiteral("out.pdf"));
    const RenderRun run =
        Onto(input, {QStringLiteral("--page"), QStringLiteral("all")}, folder.settings(), output);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(Inspect(output).stampedPages.size(), 200u);
    EXPECT_LE(QFileInfo(output).size() - QFileInfo(input).size(), 15 * 1024);
}

} // namespace
} // namespace sealora::test
