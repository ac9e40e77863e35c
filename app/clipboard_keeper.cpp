#include "clipboard_keeper.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace sealora {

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
    QImage image;
    if (!image.loadFromData(png, "PNG"))
        return 2;

    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setImage(image, QClipboard::Clipboard);
    if (!clipboard->ownsClipboard())
        return 3;
    QObject::connect(clipboard, &QClipboard::changed, &app, [clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard())
            QCoreApplication::quit();
    });
    return app.exec();
}

namespace {

bool StartKeeper(const QImage& stamp) {
    QTemporaryFile pngFile;
    if (!pngFile.open())
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!stamp.save(&buffer, "PNG"))
        return false;
    if (pngFile.write(png) != png.size() || !pngFile.flush())
        return false;

    QProcess keeper;
    const QString wlCopy = QStandardPaths::findExecutable(QStringLiteral("wl-copy"));
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && !wlCopy.isEmpty()) {
        // A Wayland client needs a focused window to take the clipboard,
        // which a keeper without windows never has; wl-copy solves that.
        keeper.setProgram(wlCopy);
        keeper.setArguments({QStringLiteral("--type"), QStringLiteral("image/png")});
    } else {
        keeper.setProgram(QCoreApplication::applicationFilePath());
        keeper.setArguments({QString::fromLatin1(KeeperFlag)});
    }
    // The keeper opens the file before startDetached returns, so the file
    // can go away with this function; its output goes nowhere, so that it
    // holds no pipe of whoever started the program.
    keeper.setStandardInputFile(pngFile.fileName());
    keeper.setStandardOutputFile(QProcess::nullDevice());
    keeper.setStandardErrorFile(QProcess::nullDevice());
    return keeper.startDetached();
}

} // namespace

bool HandOverClipboard(const QImage& stamp, int waitMs) {
    if (stamp.isNull())
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->ownsClipboard())
        return false;
    // Only our own stamp is handed on (a clipboard the program owns holds
    // nothing else, but check rather than serve something stale).
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasImage())
        return false;
    if (!StartKeeper(stamp))
        return false;
    // Stay until the keeper has the clipboard, so that no paste in between
    // finds it empty.
    QDeadlineTimer deadline(waitMs);
    while (clipboard->ownsClipboard() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace sealora
