#include "clipboard_keeper.h"

#include "file_error.h"
#include "seal_export.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

namespace sealora {

namespace {

const QString PngType = QStringLiteral("image/png");
const QString QtImageType = QStringLiteral("application/x-qt-image");

bool IsWayland(const QString& platformName) {
    return platformName.startsWith(QLatin1String("wayland"));
}

bool IsX11(const QString& platformName) {
    return platformName == QLatin1String("xcb");
}

// The image formats Qt writes with their alpha; every other one gets the
// seal on white.
bool KeepsAlpha(const QByteArray& format) {
    static const QList<QByteArray> withAlpha = {"png", "tiff", "tif", "webp",
                                                "ico", "cur",  "xpm", "icns"};
    return withAlpha.contains(format.toLower());
}

QByteArray Encode(const QImage& image, const QByteArray& format) {
    // PNG, the form most programs paste, as the seal's own palette PNG.
    if (format.toLower() == "png")
        return EncodePng(image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return {};
    return bytes;
}

} // namespace

QImage StampOnWhite(const QImage& stamp) {
    QImage flat(stamp.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    flat.setDotsPerMeterX(stamp.dotsPerMeterX());
    flat.setDotsPerMeterY(stamp.dotsPerMeterY());
    QPainter painter(&flat);
    painter.drawImage(0, 0, stamp);
    painter.end();
    return flat;
}

StampMimeData::StampMimeData(const QImage& stamp, QByteArray png, bool withQtImage)
    : stamp_(stamp) {
    formats_ << PngType;
    if (withQtImage)
        formats_ << QtImageType;
    // Qt offers an image under both the registered type of each format and
    // "image/" followed by the format's name (image/jpg beside image/jpeg);
    // every one of them is listed here, so that Qt encodes none of them from
    // the image with its alpha.
    // The writers are the plugins found at the first stamp; asking Qt again
    // on every stamp rescans them for a list that cannot change.
    static const QStringList types = [] {
        QStringList all;
        for (const QByteArray& type : QImageWriter::supportedMimeTypes())
            all << QString::fromLatin1(type);
        for (const QByteArray& format : QImageWriter::supportedImageFormats())
            all << QStringLiteral("image/") + QString::fromLatin1(format.toLower());
        return all;
    }();
    for (const QString& type : types) {
        if (!formats_.contains(type))
            formats_ << type;
    }
    if (!png.isEmpty())
        encoded_.insert(PngType, png);
}

QStringList StampMimeData::formats() const {
    return formats_;
}

QVariant StampMimeData::retrieveData(const QString& mimeType, QMetaType) const {
    if (mimeType == QtImageType && formats_.contains(QtImageType))
        return stamp_;
    if (!formats_.contains(mimeType) || mimeType == QtImageType)
        return {};
    auto cached = encoded_.constFind(mimeType);
    if (cached != encoded_.constEnd())
        return *cached;
    const QList<QByteArray> names = QImageWriter::imageFormatsForMimeType(mimeType.toLatin1());
    const QByteArray format = names.isEmpty() ? mimeType.mid(6).toLatin1() : names.first();
    const QByteArray bytes = Encode(KeepsAlpha(format) ? stamp_ : StampOnWhite(stamp_), format);
    if (bytes.isEmpty())
        return {};
    encoded_.insert(mimeType, bytes);
    return bytes;
}

QMimeData* MakeStampMimeData(const QImage& stamp) {
    return new StampMimeData(stamp, {}, !IsWayland(QGuiApplication::platformName()));
}

bool IsKeeperInvocation(int argc, char** argv) {
    return argc == 2 && std::strcmp(argv[1], KeeperFlag) == 0;
}

int RunClipboardKeeper(int argc, char** argv) {
    // Leave the terminal's session, so that closing the terminal the program
    // was started from does not take the clipboard with it.
    ::setsid();

    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 2;
    const QByteArray png = input.readAll();
    input.close();

    QGuiApplication app(argc, argv);
    // A Wayland client without a focused window can never take the
    // clipboard, and would wait for it for ever.
    if (!IsX11(QGuiApplication::platformName()))
        return 4;
    QImage image;
    if (!image.loadFromData(png, "PNG"))
        return 2;
    // A palette PNG reads as an indexed image; the other forms are made from
    // the image in the format the stamp had.
    if (image.format() == QImage::Format_Indexed8)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                              : QImage::Format_RGB32);

    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(new StampMimeData(image, png), QClipboard::Clipboard);
    if (!clipboard->ownsClipboard())
        return 3;
    QObject::connect(clipboard, &QClipboard::changed, &app, [clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard())
            QCoreApplication::quit();
    });
    return app.exec();
}

KeeperCommand ChooseKeeper(const QString& platformName, const QString& programFolder) {
    if (IsWayland(platformName)) {
        // wl-copy gets the clipboard through a window of its own; in the
        // foreground it stays the process started here, so that its end can
        // be seen.
        const QString wlCopy = QStandardPaths::findExecutable(QStringLiteral("wl-copy"));
        if (wlCopy.isEmpty())
            return {};
        return {wlCopy, {QStringLiteral("--foreground"), QStringLiteral("--type"), PngType}};
    }
    if (!IsX11(platformName))
        return {};
    const QString xclip = QStandardPaths::findExecutable(QStringLiteral("xclip"));
    if (!xclip.isEmpty())
        return {xclip,
                {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                 QStringLiteral("clipboard"), QStringLiteral("-target"), PngType,
                 QStringLiteral("-in")}};
    const QDir folder(programFolder);
    for (const QString& name : {QStringLiteral("sealora-clipboard-keeper"),
                                QString::fromUtf8(SEALORA_INSTALLED_KEEPER)}) {
        const QFileInfo keeper(folder.filePath(name));
        if (keeper.isFile() && keeper.isExecutable())
            return {keeper.absoluteFilePath(), {}};
    }
    return {QCoreApplication::applicationFilePath(), {QString::fromLatin1(KeeperFlag)}};
}

namespace {

// Writes `bytes` into the pipe `fd` (non-blocking) for a reader that may end
// before it has read them all, or never read: false, with errno set
// (ETIMEDOUT once `deadline` has passed), when they could not all be
// written. SIGPIPE is ignored meanwhile, so that a reader that has ended
// makes the write fail instead of ending this process.
bool WriteToPipe(int fd, const QByteArray& bytes, const QDeadlineTimer& deadline) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous = {};
    ::sigaction(SIGPIPE, &ignore, &previous);
    qsizetype written = 0;
    int error = 0;
    while (written < bytes.size() && error == 0) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n > 0) {
            written += n;
        } else if (n < 0 && errno == EAGAIN) {
            if (deadline.hasExpired()) {
                error = ETIMEDOUT;
                break;
            }
            pollfd ready = {fd, POLLOUT, 0};
            ::poll(&ready, 1, int(std::max<qint64>(deadline.remainingTime(), 1)));
        } else if (n < 0 && errno != EINTR) {
            error = errno;
        }
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
    errno = error;
    return error == 0;
}

// A detached keeper is no child of this process; once it has ended no
// process has its id until the ids come round again.
bool IsRunning(qint64 pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The seconds of `waitMs`, for messages.
int Seconds(int waitMs) {
    return (waitMs + 999) / 1000;
}

// Starts `command` detached and hands it the stamp's PNG through a pipe on
// its standard input, by `deadline` (`waitMs` from the start of the
// handover); 0, with the reason in `failure`, when it could not be started
// or did not take the whole image. No file is written: a full or
// unwritable TMPDIR cannot lose the stamp at exit.
qint64 StartKeeper(const KeeperCommand& command, const QImage& stamp,
                   const QDeadlineTimer& deadline, int waitMs, QString& failure) {
    const QString name = QFileInfo(command.program).fileName();
    const QByteArray png = EncodePng(stamp);
    if (png.isEmpty()) {
        failure = QStringLiteral("印影の画像を作れません");
        return 0;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        failure = QStringLiteral("%1 に印影を渡すパイプを作れません: %2")
                      .arg(name, FileErrorReason(errno));
        return 0;
    }

    QProcess keeper;
    keeper.setProgram(command.program);
    keeper.setArguments(command.arguments);
    // QProcess takes standard input from a path only: the pipe's own in
    // /proc opens its reading end anew for the keeper (blocking, as a
    // reader expects). The keeper's output goes nowhere, so that it holds
    // no pipe of whoever started the program.
    keeper.setStandardInputFile(QStringLiteral("/proc/self/fd/%1").arg(ends[0]));
    keeper.setStandardOutputFile(QProcess::nullDevice());
    keeper.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    const bool started = keeper.startDetached(&pid);
    ::close(ends[0]);
    if (!started) {
        ::close(ends[1]);
        failure = QStringLiteral("%1 を起動できません: %2").arg(name, keeper.errorString());
        return 0;
    }
    // The end of the pipe tells the keeper that the image is whole.
    const bool written = WriteToPipe(ends[1], png, deadline);
    const int error = errno;
    ::close(ends[1]);
    if (!written) {
        if (IsRunning(pid))
            ::kill(static_cast<pid_t>(pid), SIGTERM);
        failure = error == EPIPE ? QStringLiteral("%1 が印影を読まずに終わりました").arg(name)
                  : error == ETIMEDOUT ? QStringLiteral("%1 が %2 秒のうちに印影を読みません")
                                             .arg(name)
                                             .arg(Seconds(waitMs))
                                       : QStringLiteral("%1 に印影を渡せません: %2")
                                             .arg(name, FileErrorReason(error));
        return 0;
    }
    return pid;
}

} // namespace

Handover HandOverClipboard(const QImage& stamp, int waitMs) {
    if (stamp.isNull())
        return {};
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->ownsClipboard())
        return {};
    // Only our own stamp is handed on (a clipboard the program owns holds
    // nothing else, but check rather than serve something stale).
    if (!dynamic_cast<const StampMimeData*>(clipboard->mimeData(QClipboard::Clipboard)))
        return {};
    const KeeperCommand command =
        ChooseKeeper(QGuiApplication::platformName(), QCoreApplication::applicationDirPath());
    if (command.isEmpty())
        return {};
    Handover handover;
    const QDeadlineTimer deadline(waitMs);
    const qint64 pid = StartKeeper(command, stamp, deadline, waitMs, handover.failure);
    if (pid == 0)
        return handover;
    // Stay until the keeper has the clipboard, so that no paste in between
    // finds it empty; a keeper that has ended will not take it any more.
    while (clipboard->ownsClipboard() && IsRunning(pid) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    if (clipboard->ownsClipboard()) {
        const QString name = QFileInfo(command.program).fileName();
        if (IsRunning(pid)) {
            // Still waiting for a clipboard it cannot get: it would wait for
            // ever, serving nothing.
            ::kill(static_cast<pid_t>(pid), SIGTERM);
            handover.failure = QStringLiteral("%1 が %2 秒のうちにクリップボードを受け取りません")
                                   .arg(name)
                                   .arg(Seconds(waitMs));
        } else {
            handover.failure =
                QStringLiteral("%1 がクリップボードを受け取らずに終わりました").arg(name);
        }
        return handover;
    }
    handover.kept = true;
    return handover;
}

} // namespace sealora
