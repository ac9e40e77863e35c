#pragma once

// One page drawn by the preview worker, sealora-pdf-preview, in a process of
// its own: the window never waits for it. The job ends in exactly one of
// onPage and onFailed; onSeal comes first when the seal could be drawn.
// Destroying the job kills a worker that is still busy.

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QProcess>
#include <QSize>
#include <QTimer>

#include <functional>

namespace sealora::pdfwindow {

class PreviewJob : public QObject {
public:
    struct Request {
        QString workerPath;
        QString inputPath;
        // Written to a pipe of the worker's own, from where it lies; no copy
        // of it is made here.
        const QByteArray* password = nullptr;
        QByteArray sealPdf;
        int page = 0; // from 0
        QSize pagePixels;
        double pixelsPerMm = 1;
    };

    explicit PreviewJob(const Request& request);
    ~PreviewJob() override;

    std::function<void(QImage)> onSeal;
    std::function<void(QImage)> onPage;
    std::function<void()> onFailed;

    // The worker's process id while it runs, else 0.
    qint64 workerId() const { return process_.processId(); }

    // Starts the worker; the answers come from the event loop.
    void start();

private:
    void ReadOutput();
    void Fail();

    Request request_;
    QProcess process_;
    QTimer deadline_;
    int passwordFd_ = -1;
    QByteArray output_;
    int imagesRead_ = 0;
    bool ended_ = false;
};

// The worker beside the window's library, in the build tree as in the
// installed libexec/sealora.
QString PreviewWorkerPath();

} // namespace sealora::pdfwindow
