#pragma once

// The program's side of sealora-pdf-worker (worker_protocol.h): the
// password handed over on a pipe of the worker's own, straight from where it
// lies; qpdf's outline and stamp, waited for; and a page drawn while the
// window goes on, killed when it takes too long.

#include "seal_onto_pdf.h"
#include "signing.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QProcess>
#include <QSize>
#include <QTimer>

#include <functional>

namespace sealora::pdfwindow {

// The worker beside the window's library, in the build tree as in the
// installed libexec/sealora.
QString WorkerPath();

// The document's pages as qpdf sees them, read in the worker. Throws
// PdfPasswordError or PdfStampError, as ReadPdfOutline does; `password`
// is empty when none is given.
pdf::PdfOutline OutlineInWorker(const QString& inputPath, const QByteArray& password);

// StampSealOntoPdf in the worker, with its messages; the options' own
// password is not used, `password` is (empty when none is given).
pdf::StampedPdf StampInWorker(const QString& inputPath, const pdf::StampOptions& options,
                              const QByteArray& password);

// The signature of `job` onto the document, in the worker; `secret` is the
// key's password or PIN. Throws PdfStampError with the one reason.
pdf::StampedPdf SignInWorker(const QString& inputPath, const SignJob& job,
                             const QByteArray& secret);
// The signatures already on the document, each checked; throws
// PdfStampError when the file cannot be read.
std::vector<SignatureRow> SignaturesInWorker(const QString& inputPath);
// The certificates on the tokens p11-kit knows; throws PdfStampError.
QList<TokenEntry> TokensInWorker();

// One page drawn by the worker. The job ends in exactly one of onPage and
// onFailed (a crash, a kill, a timeout or an answer out of bounds); onSeal
// comes first when the seal could be drawn. Destroying the job kills a
// worker that is still busy.
class PreviewJob : public QObject {
public:
    struct Request {
        QString inputPath;
        const QByteArray* password = nullptr; // empty: none
        QByteArray sealPdf;
        int page = 0; // from 0
        QSize pagePixels;
        double pixelsPerMm = 1;
        // The page carries form fields to show (signatures).
        bool widgets = false;
    };

    explicit PreviewJob(const Request& request);
    ~PreviewJob() override;

    std::function<void(QImage)> onSeal;
    std::function<void(QImage)> onPage;
    std::function<void()> onFailed;

    // Starts the worker; the answers come from the event loop.
    void start();

private:
    void ReadOutput();
    void Fail();

    Request request_;
    QProcess process_;
    QTimer deadline_;
    QByteArray output_;
    int imagesRead_ = 0;
    bool ended_ = false;
};

} // namespace sealora::pdfwindow
