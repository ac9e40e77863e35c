// sealora-pdf-worker's stamp and outline modes run for real: several seals,
// one of them across the page joins, go in on standard input as the window
// sends them, and the outline of the stamped file names the pages sealed.

#include "message_language.h"
#include "pdf_fixtures.h"
#include "seal_export.h"
#include "worker_protocol.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sealora::pdfwindow {
namespace {

using test::BuildPdf;
using test::FixtureDocument;
using test::FixturePage;

// A timeout or an undecodable answer records a test failure and returns a default WorkerAnswer, so
// the caller carries on and must check what it got. A refusal has to arrive inside the answer,
// since a nonzero exit code fails the test here.
WorkerAnswer RunWorker(const QString& mode, const QByteArray& input) {
    QProcess worker;
    worker.start(QStringLiteral(SEALORA_PDF_WORKER_EXE), {mode});
    worker.write(input);
    // Ends the worker's standard input once the pending bytes are written; a worker that reads to
    // the end would otherwise wait until the timeout.
    worker.closeWriteChannel();
    if (!worker.waitForFinished(120000)) {
        worker.kill();
        // Lets the killed process end before the QProcess is destroyed.
        worker.waitForFinished();
        ADD_FAILURE() << "the worker did not finish";
        return {};
    }
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_EQ(worker.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(worker.exitCode(), 0);
    std::optional<WorkerAnswer> answer = DecodeAnswer(worker.readAllStandardOutput());
    if (!answer) {
        ADD_FAILURE() << "no answer";
        return {};
    }
    return *answer;
}

// The size comes from the same SealToDraw that is rendered, so the two can't disagree.
pdf::SealDrawing Drawing(SealKind kind) {
    SealToDraw seal;
    seal.kind = kind;
    const QSizeF size = SealPageSizeMm(seal);
    return {RenderSealPdf(seal), size.width(), size.height()};
}

TEST(WorkerStamp, SeveralSealsGoInAndTheOutlineNamesThePagesSealed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("in.pdf"));
    FixtureDocument doc;
    doc.pages = {FixturePage{}, FixturePage{}, FixturePage{}};
    ASSERT_TRUE(test::WriteFile(input, BuildPdf(doc)));
    // The newline ends the path; in stamp mode the encoded seals follow it in the same stream.
    const QByteArray path = QFile::encodeName(input) + '\n';

    std::vector<pdf::SealUse> seals(2);
    seals[0].seal = Drawing(SealKind::Round);
    seals[0].pages = *pdf::ParsePageList(u"1,3");
    seals[0].position = {{10, true}, {10, true}};
    seals[1].seal = Drawing(SealKind::Date);
    seals[1].pages = *pdf::ParsePageList(u"all");
    seals[1].across = pdf::AcrossPages{pdf::AcrossEdge::Right, false, 50, 0.5};
    const WorkerAnswer answer = RunWorker(QStringLiteral("stamp"), path + EncodeSeals(seals));
    ASSERT_EQ(answer.status, WorkerAnswer::Status::Ok) << answer.message.toStdString();
    const std::optional<pdf::StampedPdf> stamped = DecodeStamped(answer.body);
    ASSERT_TRUE(stamped);
    EXPECT_TRUE(stamped->warnings.isEmpty());
    const QString output = dir.filePath(QStringLiteral("out.pdf"));
    ASSERT_TRUE(test::WriteFile(output, stamped->bytes));
    EXPECT_TRUE(test::QpdfCheckClean(output));
    // The round seal goes on two pages and the date seal spans three, yet two forms are expected:
    // one per seal, not one per page. The search reads raw bytes, so it depends on this exact
    // spacing.
    EXPECT_EQ(stamped->bytes.count("/Subtype /Form"), 2);

    const WorkerAnswer before = RunWorker(QStringLiteral("outline"), path);
    const WorkerAnswer after =
        RunWorker(QStringLiteral("outline"), QFile::encodeName(output) + '\n');
    const std::optional<pdf::PdfOutline> plain = DecodeOutline(before.body);
    const std::optional<pdf::PdfOutline> sealed = DecodeOutline(after.body);
    ASSERT_TRUE(plain && sealed);
    EXPECT_TRUE(plain->sealedPages.empty());
    // Page 2 can only come from the seal across the pages, as the round one is on 1 and 3.
    EXPECT_EQ(sealed->sealedPages, (std::vector<int>{1, 2, 3}));

    // The worker speaks Japanese, as the window does.
    std::vector<pdf::SealUse> again(1, seals[0]);
    const WorkerAnswer twice =
        RunWorker(QStringLiteral("stamp"), QFile::encodeName(output) + '\n' + EncodeSeals(again));
    ASSERT_EQ(twice.status, WorkerAnswer::Status::Ok) << twice.message.toStdString();
    // Page 2 is sealed too but gets no warning, because this run stamps only pages 1 and 3.
    EXPECT_EQ(DecodeStamped(twice.body)->warnings,
              QStringList({QStringLiteral("警告: 1 ページ目にはすでに印影があります"),
                           QStringLiteral("警告: 3 ページ目にはすでに印影があります")}));

    // The upper bound is exclusive, so exactly 1 is refused, and one bad seal refuses the request
    // although seals[0] is unchanged.
    seals[1].across->firstShare = 1;
    const WorkerAnswer refused = RunWorker(QStringLiteral("stamp"), path + EncodeSeals(seals));
    EXPECT_EQ(refused.status, WorkerAnswer::Status::Refused);
    EXPECT_EQ(
        refused.message,
        QStringLiteral("契印の前のページに掛かる割合は 0 より大きく 1 より小さくしてください"));
}

} // namespace
} // namespace sealora::pdfwindow
