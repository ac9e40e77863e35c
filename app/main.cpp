#include "clipboard_keeper.h"
#include "command_line.h"
#include "file_error.h"
#include "file_replace.h"
#include "placed_text.h"
#include "program_instance.h"
#include "startup_resources.h"
#include "startup_style.h"
#include "termination_signals.h"
#include "tform1.h"
#include "window_font.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

// Brings the running copy to the front for a second start: the dialog it is
// waiting on when there is one (the password prompt before the main window
// is shown, or the designer), else the main window. Wayland compositors may
// only mark the window as wanting attention.
void BringForward(QWidget& mainWindow) {
    QWidget* target = QApplication::activeModalWidget();
    if (!target)
        target = &mainWindow;
    if (!target->isVisible())
        return;
    if (target->isMinimized())
        target->showNormal();
    target->raise();
    target->activateWindow();
}

// A platform chosen by hand (QT_QPA_PLATFORM=offscreen and the like) is
// taken as it is; otherwise Qt needs an X11 or a Wayland display.
bool HasDisplay() {
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Wayland lets no client place its windows or keep one above the others,
// which this program's window is built around, so where an X server is at
// hand as well (XWayland) the program runs on it. A platform the user chose
// by QT_QPA_PLATFORM is kept (the command line takes no Qt options); when
// the X server cannot be reached, Qt goes on to Wayland.
void PreferX11() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}

constexpr char NoScreenLine[] = "sealora: 画面に接続できないため起動できません";

// WORKAROUND: Qt ends a program whose display cannot be reached (a stale
// DISPLAY, a WAYLAND_DISPLAY naming no socket) with qFatal: an English
// message, abort() and a core dump. While the platform starts, its messages
// are held back; a fatal one becomes the program's own line and status 1, as
// for no display at all, and the others are passed on once it is up.
class PlatformStart {
public:
    PlatformStart() { previous_ = qInstallMessageHandler(&Hold); }
    ~PlatformStart() {
        qInstallMessageHandler(previous_);
        for (const Held& held : held_) {
            const QMessageLogContext context(held.file.constData(), held.line,
                                             held.function.constData(), held.category.constData());
            qt_message_output(held.type, context, held.message);
        }
        held_.clear();
    }
    PlatformStart(const PlatformStart&) = delete;
    PlatformStart& operator=(const PlatformStart&) = delete;

private:
    struct Held {
        QtMsgType type;
        QByteArray file, function, category;
        int line;
        QString message;
    };

    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type != QtFatalMsg) {
            held_.push_back(
                {type, context.file, context.function, context.category, context.line, message});
            return;
        }
        std::fputs(qPrintable(QStringLiteral("%1（%2の画面に接続できません）\n")
                                  .arg(QString::fromUtf8(NoScreenLine), DisplaysNamed())),
                   stderr);
        std::fflush(stderr);
        _exit(1);
    }

    // The variables that named the display that could not be reached.
    static QString DisplaysNamed() {
        QStringList named;
        const auto add = [&named](const char* name) {
            if (!qEnvironmentVariableIsEmpty(name))
                named << QStringLiteral("%1「%2」")
                             .arg(QLatin1String(name),
                                  sealora::QuotedForMessage(qEnvironmentVariable(name)));
        };
        add("DISPLAY");
        add("WAYLAND_DISPLAY");
        // A platform chosen by hand with neither of them.
        if (named.isEmpty())
            add("QT_QPA_PLATFORM");
        return named.join(u'・');
    }

    static inline QtMessageHandler previous_ = nullptr;
    static inline std::vector<Held> held_;
};

} // namespace

int main(int argc, char** argv) {
    sealora::IgnoreFileSizeLimitSignal();
    if (sealora::IsKeeperInvocation(argc, argv))
        return sealora::RunClipboardKeeper(argc, argv);
    QString folder;
    if (const std::optional<int> status = sealora::ReadCommandLine(argc, argv, folder))
        return *status;
    // Without this Qt aborts with an English message and a core dump.
    if (!HasDisplay()) {
        std::fprintf(stderr, "%s（DISPLAY も WAYLAND_DISPLAY も設定されていません）\n",
                     NoScreenLine);
        return 1;
    }

    PreferX11();
    std::optional<PlatformStart> platformStart(std::in_place);
    QApplication app(argc, argv);
    platformStart.reset();
    // Only now that a window can open: a start that ends before leaves no
    // settings folder behind.
    if (const std::optional<int> status = sealora::EnterProgramFolder(folder))
        return *status;
    // A stamp drawn again from unchanged settings lays the shapes and big
    // glyphs it drew before over the image instead of rasterising them anew:
    // a second 300-dpi, 600-dpi or round stamp (drawing and PNG) costs 14-36 %
    // less.
    sealora::SetShapesKept(true);
    QApplication::setApplicationName(QStringLiteral("Sealora"));
    QApplication::setStyle(new sealora::StartupStyle(QApplication::style()->name()));

    // One copy per program folder: a second start only brings the first one
    // forward, before it shows anything or asks for the password.
    sealora::ProgramInstance instance(
        sealora::ProgramInstance::NameFor(QDir::current().canonicalPath(), geteuid()));
    if (instance.claim() == sealora::ProgramInstance::Claim::AlreadyRunning)
        return 0;

    // WindowTextFont() takes over after the first frame (SetUpAfterFirstFrame).
    QApplication::setFont(sealora::FirstFrameTextFont());
    // Wayland compositors match the window to its menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.sealora.Sealora"));

    int status = 0;
    {
        sealora::TForm1 form;
        sealora::SetUpAfterFirstFrame(form, app);
        QObject::connect(&instance, &sealora::ProgramInstance::raiseRequested, &form,
                         [&form] { BringForward(form); });
        std::optional<sealora::TerminationSignals> termination(std::in_place);
        QObject::connect(&*termination, &sealora::TerminationSignals::received, &form,
                         [&form] { form.EndSession(); });
        if (!form.FormShow())
            return form.ExitStatus();
        form.show();
        status = QApplication::exec();
        // From here on a second SIGTERM ends the program at once again.
        termination.reset();
        instance.release();
        // The window is gone and the session may be ending: standard error
        // is the one place left to say that the stamp did not outlive the
        // program.
        const sealora::Handover handover = sealora::HandOverClipboard(form.LastStamp());
        if (!handover.failure.isEmpty())
            std::fputs(
                qPrintable(QStringLiteral("sealora: 終了後のクリップボードに印影を残せませんでした"
                                          "（%1）\n")
                               .arg(handover.failure)),
                stderr);
    }
    return status;
}
