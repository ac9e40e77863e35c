#include "clipboard_keeper.h"
#include "command_line.h"
#include "japanese_translation.h"
#include "tform1.h"
#include "window_font.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    if (sealora::IsKeeperInvocation(argc, argv))
        return sealora::RunClipboardKeeper(argc, argv);
    if (const std::optional<int> status = sealora::EnterProgramFolder(argc, argv))
        return *status;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sealora"));
    sealora::InstallJapaneseTranslation(app);
    QApplication::setFont(sealora::WindowTextFont());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/sealora/io.github.sealora.Sealora.png")));
    // Wayland compositors match the window to its menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.sealora.Sealora"));

    int status = 0;
    {
        sealora::TForm1 form;
        if (!form.FormShow())
            return form.ExitStatus();
        form.show();
        status = QApplication::exec();
        sealora::HandOverClipboard(form.LastStamp());
    }
    return status;
}
