/*
 * Runs the PDF work in a separate worker program, so that a crash or hang there ends as an error
 * here. RunWorker serves the blocking calls: it starts the worker, sends a path line and any
 * encoded job on standard input, waits, and decodes the answer, whose body each caller decodes
 * once more. PreviewJob does the same through signals, and hands over the seal's image and then
 * the page's as they arrive. In both, a password travels through PasswordPipe, which must be
 * handed to the process before it starts and closed afterwards.
 */
#include "worker_process.h"

#include "message_language.h"
#include "worker_protocol.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace sealora::pdfwindow {

namespace {

// The read end of a pipe that holds the password, for one worker: the whole
// password fits in the pipe's buffer, so it is written at once from where it
// lies and never waits for the worker.
class PasswordPipe {
public:
    // An empty password is no failure: fd_ stays -1, handTo adds nothing and the worker starts
    // without --password-fd.
    explicit PasswordPipe(const QByteArray& password) {
        if (password.isEmpty())
            return;
        int fds[2];
        // The size is checked first, because a write larger than the pipe's buffer would block
        // with nobody reading yet. O_CLOEXEC keeps both ends out of any program started meanwhile;
        // handTo makes the one exception.
        if (password.size() > MaxPasswordBytes || ::pipe2(fds, O_CLOEXEC) != 0) {
            failed_ = true;
            return;
        }
        // The read end is still open in this process, so the write has a reader. The write end is
        // closed straight after it, which lets the worker meet the end of input behind the last
        // byte.
        const ssize_t put = ::write(fds[1], password.constData(), size_t(password.size()));
        ::close(fds[1]);
        // A partial write counts as failure, since the worker would otherwise try a cut-off
        // password.
        if (put != password.size()) {
            ::close(fds[0]);
            failed_ = true;
            return;
        }
        fd_ = fds[0];
    }
    ~PasswordPipe() { close(); }
    // The object owns its descriptor; a copy would close the same number twice, perhaps after it
    // had been given to another file.
    PasswordPipe(const PasswordPipe&) = delete;
    PasswordPipe& operator=(const PasswordPipe&) = delete;

    bool failed() const { return failed_; }

    // The worker gets the pipe as WorkerPasswordFd, and is told so.
    void handTo(QProcess& process, QStringList& arguments) const {
        if (fd_ < 0)
            return;
        arguments << QStringLiteral("--password-fd") << QString::number(WorkerPasswordFd);
        // Copied by value, so the modifier does not depend on the pipe object. In the child, dup2
        // gives a descriptor without the close-on-exec flag, but does nothing when both numbers
        // are equal; that is why the flag is then cleared by fcntl.
        const int fd = fd_;
        process.setChildProcessModifier([fd] {
            // In the child between fork and exec: only calls safe there.
            if (fd == WorkerPasswordFd)
                ::fcntl(fd, F_SETFD, 0);
            else
                ::dup2(fd, WorkerPasswordFd);
        });
    }

    // Once the worker runs, the program's end goes.
    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    bool failed_ = false;
};

[[noreturn]] void WorkerFault() {
    throw pdf::PdfStampError(Localized(
        QStringLiteral("the PDF could not be read (its reader stopped)"),
        QStringLiteral("PDF を読み取れませんでした（読み取りの処理が途中で止まりました）")));
}

// Runs the worker to its end, or kills it after `timeoutMs` (-1: none), and
// gives its answer; a worker that gave none throws.
WorkerAnswer RunWorker(QStringList arguments, const QByteArray& input, const QByteArray& password,
                       int timeoutMs) {
    QProcess process;
    PasswordPipe pipe(password);
    if (pipe.failed())
        WorkerFault();
    pipe.handTo(process, arguments);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(WorkerPath(), arguments);
    // start() has forked by now and the child has its own copy, so closing this one takes nothing
    // from the worker.
    pipe.close();
    if (!process.waitForStarted())
        WorkerFault();
    process.write(input);
    // Marks the end of the input once the buffered bytes are out. The wait below also moves the
    // data in both directions, so a large answer does not fill the pipe and stall the worker.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        // The second wait collects the killed worker before the QProcess is destroyed.
        process.kill();
        process.waitForFinished();
        WorkerFault();
    }
    // A crash or a non-zero exit code counts as a stopped reader, whatever was written before it.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        WorkerFault();
    std::optional<WorkerAnswer> answer = DecodeAnswer(process.readAllStandardOutput());
    if (!answer)
        WorkerFault();
    // A refusal is a proper answer with another status, and goes to ThrowRefusal to be kept apart
    // from a worker that broke down.
    if (answer->status != WorkerAnswer::Status::Ok)
        ThrowRefusal(*answer);
    return std::move(*answer);
}

// The path goes in the file system's own encoding and ends at the newline; what follows it is the
// mode's binary data.
QByteArray PathLine(const QString& path) {
    return QFile::encodeName(path) + '\n';
}

} // namespace

// Looks up the binary that contains this very function and expects the worker beside it. This
// works when the code is a library loaded by a program installed elsewhere. An empty result makes
// the start fail, which the callers report like any other fault.
QString WorkerPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&WorkerPath), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname))
        .absoluteDir()
        .filePath(QString::fromLatin1(WorkerName));
}

pdf::PdfOutline OutlineInWorker(const QString& inputPath, const QByteArray& password) {
    const WorkerAnswer answer = RunWorker({QStringLiteral("outline")}, PathLine(inputPath),
                                          password, OutlineWallMilliseconds);
    std::optional<pdf::PdfOutline> outline = DecodeOutline(answer.body);
    if (!outline)
        WorkerFault();
    return std::move(*outline);
}

pdf::StampedPdf StampInWorker(const QString& inputPath, const pdf::StampOptions& options,
                              const QByteArray& password) {
    // As long as the stamp takes: it reads no content, and a large file
    // takes the time it takes.
    WorkerAnswer answer = RunWorker({QStringLiteral("stamp")},
                                    PathLine(inputPath) + EncodeSeals(options.seals), password, -1);
    std::optional<pdf::StampedPdf> stamped = DecodeStamped(std::move(answer.body));
    if (!stamped)
        WorkerFault();
    return std::move(*stamped);
}

// The secret goes through the pipe, not into the job or the arguments. The answer has the same
// form as a stamped PDF, hence the shared decoder.
pdf::StampedPdf SignInWorker(const QString& inputPath, const SignJob& job,
                             const QByteArray& secret) {
    // The timestamp service and the OCSP responder have their own timeouts
    // in the signing layer.
    WorkerAnswer answer =
        RunWorker({QStringLiteral("sign")}, PathLine(inputPath) + EncodeSignJob(job), secret, -1);
    std::optional<pdf::StampedPdf> signedPdf = DecodeStamped(std::move(answer.body));
    if (!signedPdf)
        WorkerFault();
    return std::move(*signedPdf);
}

std::vector<SignatureRow> SignaturesInWorker(const QString& inputPath) {
    const WorkerAnswer answer =
        RunWorker({QStringLiteral("verify")}, PathLine(inputPath), {}, VerifyWallMilliseconds);
    std::optional<std::vector<SignatureRow>> rows = DecodeSignatureRows(answer.body);
    if (!rows)
        WorkerFault();
    return std::move(*rows);
}

// This mode reads no PDF; "-" fills the place of the path line.
QList<TokenEntry> TokensInWorker() {
    const WorkerAnswer answer =
        RunWorker({QStringLiteral("tokens")}, QByteArray("-\n"), {}, OutlineWallMilliseconds);
    std::optional<QList<TokenEntry>> tokens = DecodeTokens(answer.body);
    if (!tokens)
        WorkerFault();
    return std::move(*tokens);
}

// Wires the ways a job can end: the page arrives, the deadline passes, the worker finishes early
// or it never starts. The exit code is not consulted, because the job succeeds as soon as the
// page's image is complete.
PreviewJob::PreviewJob(const Request& request) : request_(request) {
    deadline_.setSingleShot(true);
    deadline_.setInterval(PageWallMilliseconds);
    connect(&deadline_, &QTimer::timeout, this, [this] { Fail(); });
    connect(&process_, &QProcess::readyReadStandardOutput, this, [this] { ReadOutput(); });
    connect(&process_, &QProcess::finished, this, [this] {
        // Output may still be waiting when the worker exits, so it is read first. If that
        // completes the page, ended_ is set and Fail does nothing.
        ReadOutput();
        Fail();
    });
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            Fail();
    });
}

PreviewJob::~PreviewJob() {
    // Set first, because the wait below can still emit signals, and their handlers must not call
    // back from a job being destroyed.
    ended_ = true;
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(1000);
    }
}

void PreviewJob::start() {
    // 17 significant digits bring a double back unchanged; the default of 6 would turn 3.7795275
    // into 3.77953 and shift the scale.
    QStringList arguments{QStringLiteral("page"), QString::number(request_.page),
                          QString::number(request_.pagePixels.width()),
                          QString::number(request_.pagePixels.height()),
                          QString::number(request_.pixelsPerMm, 'g', 17)};
    if (request_.widgets)
        arguments << QStringLiteral("widgets");
    PasswordPipe pipe(request_.password ? *request_.password : QByteArray());
    if (pipe.failed()) {
        Fail();
        return;
    }
    pipe.handTo(process_, arguments);
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(WorkerPath(), arguments);
    pipe.close();
    // A failed start can be reported from within start(), in which case Fail has already run and
    // the deadline must not be started.
    if (ended_)
        return;
    // One deadline covers both images; the seal's arrival does not renew it.
    deadline_.start();
    process_.write(PathLine(request_.inputPath) + request_.sealPdf);
    process_.closeWriteChannel();
}

// Output comes in pieces of any size, so it is gathered in output_ and a frame is taken off only
// when its header and all its pixels are there. One call may yield no image, one or both.
void PreviewJob::ReadOutput() {
    if (ended_)
        return;
    output_ += process_.readAllStandardOutput();
    while (!ended_) {
        if (output_.size() < qsizetype(sizeof(PreviewFrame)))
            return;
        PreviewFrame frame;
        // Copied out, as the bytes in the buffer need not be aligned for the struct.
        std::memcpy(&frame, output_.constData(), sizeof frame);
        // The seal's image is at most the largest preview; the page's is
        // at most the size asked for.
        const bool page = imagesRead_ == 1;
        const quint32 maxWidth = page ? quint32(request_.pagePixels.width()) : MaxPreviewSide;
        const quint32 maxHeight = page ? quint32(request_.pagePixels.height()) : MaxPreviewSide;
        // The header is checked before its sizes are used, which bounds both the memory for the
        // image and the amount of output waited for.
        if (frame.magic != PreviewFrameMagic || frame.width < 1 || frame.height < 1 ||
            frame.width > maxWidth || frame.height > maxHeight) {
            Fail();
            return;
        }
        // Four bytes a pixel with no padding: a frame of 800 by 1000 has rows of 3200 bytes and
        // needs 3,200,000 bytes after its header.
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
        // Bytes beyond this frame stay, since they may already be the start of the next.
        output_.remove(0, size);
        ++imagesRead_;
        if (!page) {
            if (onSeal)
                onSeal(std::move(image));
            continue;
        }
        // Set before the callback, so that the worker's finished signal, which is still to come,
        // is not taken for a failure.
        ended_ = true;
        deadline_.stop();
        if (onPage)
            onPage(std::move(image));
        return;
    }
}

// Several signals may report the same breakdown; ended_ lets only the first through, so onFailed
// is called at most once and never after onPage. It is set before the kill, which leads to a
// finished signal of its own.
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
