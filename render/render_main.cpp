// sealora-render SETTINGS OUT.png: draws the seal a settings file describes,
// exactly as the stamp would copy it, into a PNG file. Needs no display.

#include "seal_image.h"
#include "settings_file.h"
#include "settings_host.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>

namespace {

using namespace sealora;

// No window to place and nobody to show a box to.
class SilentHost : public SettingsHost {
public:
    int windowLeft() const override { return 0; }
    int windowTop() const override { return 0; }
    int windowWidth() const override { return 0; }
    int windowHeight() const override { return 0; }
    void setWindowLeft(int) override {}
    void setWindowTop(int) override {}
    void setWindowWidth(int) override {}
    void setWindowHeight(int) override {}
    void showMessage(const QString&) override {}
};

// Qt's own notes (a missing runtime folder, font warnings) are no concern of
// someone rendering a seal; only its errors reach stderr.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "sealora-render: %s\n", message.toUtf8().constData());
}

int Fail(const QString& message, int status = 1) {
    std::fprintf(stderr, "sealora-render: %s\n", message.toUtf8().constData());
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietMessages);
    QGuiApplication app(argc, argv);
    // Qt has taken its own options (-platform and the like) out by now.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: sealora-render SETTINGS OUT.png\n");
        return 2;
    }
    const QString& input = arguments[1];
    const QString& output = arguments[2];

    // Loading creates a missing file and may write to the one it reads; it
    // only ever sees a private copy, so the user's file stays as it is.
    const QFileInfo inputInfo(input);
    if (!inputInfo.exists())
        return Fail(QStringLiteral("%1: no such settings file").arg(input));
    if (!inputInfo.isFile())
        return Fail(QStringLiteral("%1: not a regular file").arg(input));
    QFile source(input);
    if (!source.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("%1: cannot read: %2").arg(input, source.errorString()));
    const QByteArray content = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return Fail(QStringLiteral("%1: cannot read: %2").arg(input, source.errorString()));
    source.close();

    const QFileInfo outputInfo(output);
    if (outputInfo.exists() && outputInfo.canonicalFilePath() == inputInfo.canonicalFilePath())
        return Fail(QStringLiteral("%1: the output would overwrite the settings file").arg(output));

    QTemporaryDir scratch;
    if (!scratch.isValid())
        return Fail(QStringLiteral("cannot make a temporary folder: %1").arg(scratch.errorString()));
    const QString copyPath = scratch.filePath(inputInfo.fileName());
    QFile copy(copyPath);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(content) != content.size() || !copy.flush())
        return Fail(QStringLiteral("cannot copy the settings file: %1").arg(copy.errorString()));
    copy.close();

    SealSettings seal = DefaultSeal();
    ProgramOptions options = DefaultOptions();
    SilentHost host;
    try {
        LoadSettings(copyPath, seal, options, host);
    } catch (const SettingsError& error) {
        return Fail(QStringLiteral("%1: %2").arg(input, error.message()));
    } catch (const std::exception& error) {
        return Fail(QStringLiteral("%1: %2").arg(input, QString::fromLocal8Bit(error.what())));
    }

    const QImage image = RenderSealImage(seal);
    if (image.isNull())
        return Fail(QStringLiteral("%1: the seal is too large to draw (frame %2)")
                        .arg(input, QStringLiteral("%1,%2 to %3,%4")
                                        .arg(seal.FrameLeft)
                                        .arg(seal.FrameTop)
                                        .arg(seal.FrameRight)
                                        .arg(seal.FrameBottom)));

    QSaveFile target(output);
    if (!target.open(QIODevice::WriteOnly))
        return Fail(QStringLiteral("%1: cannot write: %2").arg(output, target.errorString()));
    if (!image.save(&target, "PNG")) {
        target.cancelWriting();
        return Fail(QStringLiteral("%1: cannot write the PNG image").arg(output));
    }
    if (!target.commit())
        return Fail(QStringLiteral("%1: cannot write: %2").arg(output, target.errorString()));
    return 0;
}
