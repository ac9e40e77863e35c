#include "clipboard_keeper.h"
#include "command_line.h"
#include "file_replace.h"
#include "japanese_translation.h"
#include "program_instance.h"
#include "tform1.h"
#include "window_font.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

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

} // namespace

int main(int argc, char** argv) {
    sealora::IgnoreFileSizeLimitSignal();
    if (sealora::IsKeeperInvocation(argc, argv))
        return sealora::RunClipboardKeeper(argc, argv);
    if (const std::optional<int> status = sealora::EnterProgramFolder(argc, argv))
        return *status;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sealora"));

    // One copy per program folder: a second start only brings the first one
    // forward, before it shows anything or asks for the password.
    sealora::ProgramInstance instance(
        sealora::ProgramInstance::NameFor(QDir::current().canonicalPath(), geteuid()));
    if (instance.claim() == sealora::ProgramInstance::Claim::AlreadyRunning)
        return 0;

    sealora::InstallJapaneseTranslation(app);
    QApplication::setFont(sealora::WindowTextFont());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/sealora/io.github.sealora.Sealora.png")));
    // Wayland compositors match the window to its menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.sealora.Sealora"));

    int status = 0;
    {
        sealora::TForm1 form;
        QObject::connect(&instance, &sealora::ProgramInstance::raiseRequested, &form,
                         [&form] { BringForward(form); });
        if (!form.FormShow())
            return form.ExitStatus();
        form.show();
        status = QApplication::exec();
        instance.release();
        sealora::HandOverClipboard(form.LastStamp());
    }
    return status;
}
