/*
 * Runs the preview worker through QProcess and turns its standard output into images. The
 * constructor prepares the arguments, the password pipe and the signal handlers; start launches
 * the worker, arms the deadline and sends the input. Output gathers in one buffer until a whole
 * frame is there, the seal's first and then the page's. The handlers share ended_: once the page,
 * an error or the deadline has set it, whatever arrives later does nothing.
 */
#include "preview_job.h"

#include "preview_frame.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace sealora::pdfwindow {

namespace {

// The descriptor the worker reads the password from.
constexpr int WorkerPasswordFd = 3;

} // namespace

QString PreviewWorkerPath() {
    // Asks the loader which file holds this very function, so the worker is looked for beside the
    // library and not beside the program that loaded it.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&PreviewWorkerPath), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname))
        .absoluteDir()
        .filePath(QString::fromLatin1(PreviewWorkerName));
}

PreviewJob::PreviewJob(const Request& request) : request_(request) {
    // Seventeen significant digits carry a double through text and back unchanged.
    process_.setProgram(request_.workerPath);
    QStringList arguments{QString::number(request_.page),
                          QString::number(request_.pagePixels.width()),
                          QString::number(request_.pagePixels.height()),
                          QString::number(request_.pixelsPerMm, 'g', 17)};
    if (request_.password && !request_.password->isEmpty()) {
        int fds[2];
        // The whole password fits in the pipe's buffer, so it is written at
        // once, straight from where it lies, and never waits for the worker.
        if (request_.password->size() <= MaxPasswordBytes && ::pipe2(fds, O_CLOEXEC) == 0) {
            const ssize_t put =
                ::write(fds[1], request_.password->constData(), size_t(request_.password->size()));
            ::close(fds[1]);
            if (put == request_.password->size()) {
                passwordFd_ = fds[0];
                arguments << QStringLiteral("--password-fd") << QString::number(WorkerPasswordFd);
            } else {
                ::close(fds[0]);
            }
        }
        if (passwordFd_ < 0)
            ended_ = true; // fails at start
    }
    process_.setArguments(arguments);
    process_.setStandardErrorFile(QProcess::nullDevice());
    // Captured by value, because start resets the member to -1 once the worker is launched.
    const int passwordFd = passwordFd_;
    process_.setChildProcessModifier([passwordFd] {
        // In the child between fork and exec: only calls safe there.
        if (passwordFd < 0)
            return;
        // dup2 onto the same number would leave close-on-exec set, so the flag is cleared by hand;
        // a real dup2 makes a copy without it.
        if (passwordFd == WorkerPasswordFd)
            ::fcntl(passwordFd, F_SETFD, 0);
        else
            ::dup2(passwordFd, WorkerPasswordFd);
    });
    deadline_.setSingleShot(true);
    deadline_.setInterval(WorkerWallMilliseconds);
    connect(&deadline_, &QTimer::timeout, this, [this] { Fail(); });
    connect(&process_, &QProcess::readyReadStandardOutput, this, [this] { ReadOutput(); });
    // Takes what is still unread before failing; if that completes the page, Fail finds ended_ set
    // and does nothing.
    connect(&process_, &QProcess::finished, this, [this] {
        ReadOutput();
        Fail();
    });
    // A process that never started emits no finished signal, so that case is caught here.
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            Fail();
    });
}

PreviewJob::~PreviewJob() {
    // Set first, so signals arriving during the wait below reach no callback.
    ended_ = true;
    if (passwordFd_ >= 0)
        ::close(passwordFd_);
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(1000);
    }
}

void PreviewJob::start() {
    if (ended_) {
        // Cleared for a moment, since Fail returns at once on an ended job and onFailed would not
        // be called.
        ended_ = false;
        Fail();
        return;
    }
    process_.start(QIODevice::ReadWrite | QIODevice::Unbuffered);
    if (passwordFd_ >= 0) {
        ::close(passwordFd_);
        passwordFd_ = -1;
    }
    // A failed start may already have been reported from within process_.start.
    if (ended_)
        return;
    deadline_.start();
    // The worker reads its input to the end before drawing, so it waits until the channel is
    // closed.
    process_.write(QFile::encodeName(request_.inputPath) + '\n');
    process_.write(request_.sealPdf);
    process_.closeWriteChannel();
}

void PreviewJob::ReadOutput() {
    if (ended_)
        return;
    output_ += process_.readAllStandardOutput();
    while (!ended_) {
        if (output_.size() < qsizetype(sizeof(PreviewFrame)))
            return;
        PreviewFrame frame;
        std::memcpy(&frame, output_.constData(), sizeof frame);
        // The seal's image is at most the largest preview; the page's is
        // the size asked for.
        const bool page = imagesRead_ == 1;
        const quint32 maxWidth = page ? quint32(request_.pagePixels.width()) : MaxPreviewSide;
        const quint32 maxHeight = page ? quint32(request_.pagePixels.height()) : MaxPreviewSide;
        if (frame.magic != PreviewFrameMagic || frame.width < 1 || frame.height < 1 ||
            frame.width > maxWidth || frame.height > maxHeight) {
            Fail();
            return;
        }
        // Four bytes a pixel: a frame 200 wide and 100 high needs 800 * 100 = 80000 bytes after
        // its header.
        const qsizetype rowBytes = qsizetype(frame.width) * 4;
        const qsizetype size = qsizetype(sizeof frame) + rowBytes * frame.height;
        if (output_.size() < size)
            return;
        QImage image(int(frame.width), int(frame.height), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            Fail();
            return;
        }
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(image.scanLine(y), output_.constData() + sizeof frame + rowBytes * y,
                        size_t(rowBytes));
        // Bytes beyond this image begin the next frame and stay for the next turn of the loop.
        output_.remove(0, size);
        ++imagesRead_;
        if (!page) {
            if (onSeal)
                onSeal(std::move(image));
            continue;
        }
        ended_ = true;
        deadline_.stop();
        if (onPage)
            onPage(std::move(image));
        return;
    }
}

void PreviewJob::Fail() {
    if (ended_)
        return;
    ended_ = true;
    deadline_.stop();
    if (process_.state() != QProcess::NotRunning)
        process_.kill();
    if (onFailed)
        onFailed();
}

} // namespace sealora::pdfwindow
