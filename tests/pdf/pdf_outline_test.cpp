// What a viewer learns of a PDF from outside before anything draws it: the
// pages' views read by qpdf, the password asked for, and the hostile files
// refused or read without decoding their content.

#include "hostile_pdfs.h"
#include "pdf_fixtures.h"
#include "seal_onto_pdf.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace sealora::pdf {
namespace {

using namespace sealora::test;

// Google Test builds a new fixture for each test, so every test starts with an empty temporary
// folder that is removed with the fixture. Tests can therefore reuse file names freely.
class PdfOutlineTest : public ::testing::Test {
protected:
    // A failed write is recorded but does not stop the test, and the path is returned either way.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = folder_.filePath(name);
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }
    QTemporaryDir folder_;
};

TEST_F(PdfOutlineTest, ThePagesAsAViewerShowsThem) {
    FixtureDocument doc;
    doc.pages = {FixturePage{}, FixturePage{}, FixturePage{}};
    doc.pages[1].width = 842;
    doc.pages[1].height = 595;
    doc.pages[1].rotate = 90;
    // Left, bottom, right, top: the box is 200 wide and 300 high. At two points a unit its width
    // is 400 points, about 141.1 mm.
    doc.pages[2].cropBox = std::vector<double>{100, 200, 300, 500};
    doc.pages[2].userUnit = 2;
    const PdfOutline outline = ReadPdfOutline(Write("three.pdf", BuildPdf(doc)), std::nullopt);
    // Fatal on a mismatch, because the lines below index three pages.
    ASSERT_EQ(outline.pages.size(), 3u);
    EXPECT_NEAR(ViewWidthMm(outline.pages[0]), 210, 0.1);
    EXPECT_NEAR(ViewHeightMm(outline.pages[0]), 297, 0.1);
    // Landscape turned a quarter: seen upright.
    EXPECT_EQ(outline.pages[1].rotation, 90);
    EXPECT_NEAR(ViewWidthMm(outline.pages[1]), 210, 0.1);
    // The crop box alone, in units of two points.
    EXPECT_NEAR(ViewWidthMm(outline.pages[2]), 200 * 2 / PointsPerMm, 0.01);
    EXPECT_NEAR(ViewHeightMm(outline.pages[2]), 300 * 2 / PointsPerMm, 0.01);
}

TEST_F(PdfOutlineTest, AnEncryptedFileAsksForItsPassword) {
    FixtureDocument doc;
    const QString plain = Write("plain.pdf", BuildPdf(doc));
    const QString locked = folder_.filePath("locked.pdf");
    // Fatal, since without the locked file the calls below would fail for a reason that has
    // nothing to do with passwords.
    ASSERT_EQ(RunTool("qpdf", {"--encrypt", "kagi", "owner", "256", "--", plain, locked}).exitCode,
              0);
    try {
        ReadPdfOutline(locked, std::nullopt);
        ADD_FAILURE() << "no password asked for";
    } catch (const PdfPasswordError& error) {
        EXPECT_FALSE(error.wrong());
    }
    try {
        // One letter off the real password. wrong() must now be true, which tells a rejected
        // password from one not yet given.
        ReadPdfOutline(locked, QByteArray("kagj"));
        ADD_FAILURE() << "a wrong password taken";
    } catch (const PdfPasswordError& error) {
        EXPECT_TRUE(error.wrong());
    }
    EXPECT_EQ(ReadPdfOutline(locked, QByteArray("kagi")).pages.size(), 1u);
}

TEST_F(PdfOutlineTest, HostileFilesAreRefusedOrReadWithoutTheirContent) {
    struct Case {
        HostilePdf kind;
        const char* refusal; // in the message; nullptr: read, one page
    };
    const Case cases[] = {
        {HostilePdf::MetadataBomb, "16 MB"}, {HostilePdf::LoopingTree, "Loop detected"},
        {HostilePdf::ContentBomb, nullptr},  {HostilePdf::DeepTree, nullptr},
        {HostilePdf::TinyPage, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(HostileName(c.kind));
        const QString path = Write("hostile.pdf", HostilePdfBytes(c.kind));
        QElapsedTimer clock;
        clock.start();
        try {
            const PdfOutline outline = ReadPdfOutline(path, std::nullopt);
            // Getting here means the file was read, so a case that names a refusal fails at this
            // point.
            EXPECT_EQ(c.refusal, nullptr);
            EXPECT_EQ(outline.pages.size(), 1u);
            if (c.kind == HostilePdf::TinyPage) {
                // One point is about 0.353 mm. The tight tolerance shows that so small a width is
                // not rounded away.
                EXPECT_NEAR(ViewWidthMm(outline.pages[0]), 1 / PointsPerMm, 1e-9);
            }
        } catch (const PdfPasswordError&) {
            ADD_FAILURE() << "asked for a password";
        } catch (const PdfStampError& error) {
            // This has to stop the test: a null refusal would become an empty string, which any
            // message contains, and a wrongly refused file would pass.
            ASSERT_NE(c.refusal, nullptr) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QString::fromLatin1(c.refusal)))
                << error.message().toStdString();
        }
        // qpdf decodes no content: the bombs cost it nothing.
        EXPECT_LT(clock.elapsed(), 2000);
    }
}

TEST_F(PdfOutlineTest, WhatIsNoPdfIsRefused) {
    EXPECT_THROW(ReadPdfOutline(Write("memo.pdf", "just some words\n"), std::nullopt),
                 PdfStampError);
    // A file that cannot be opened gives the same exception type as one that is no PDF.
    EXPECT_THROW(ReadPdfOutline(folder_.filePath("missing.pdf"), std::nullopt), PdfStampError);
    FixtureDocument none;
    none.pages.clear();
    none.extras = false;
    EXPECT_THROW(ReadPdfOutline(Write("none.pdf", BuildPdf(none)), std::nullopt), PdfStampError);
}

} // namespace
} // namespace sealora::pdf
