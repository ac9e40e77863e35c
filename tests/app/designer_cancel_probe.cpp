// Starts the main window over STAMP.INI in the working directory, opens the
// designer from its menu and presses ｷｬﾝｾﾙ, on a "full disk": every file may
// grow to at most LIMIT bytes, and SIGXFSZ is ignored, so a write past that
// fails with EFBIG as on a full file system. Prints one line per box the
// program showed ("error TEXT" / "message TEXT"), then "grid N" with the
// grid size the main window holds afterwards, or "no designer" when the
// designer never opened.
//
//   designer_cancel_probe LIMIT

#include "fake_dialogs.h"
#include "seal_settings.h"
#include "tform1.h"
#include "tform12.h"
#include "window_font.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

int main(int argc, char** argv) {
    using namespace sealora;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIMIT\n", argv[0]);
        return 2;
    }
    const rlim_t limit = std::strtoull(argv[1], nullptr, 10);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
        std::perror("setrlimit");
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setFont(WindowTextFont());
    ScopedFakeDialogs fake;

    // Presses ｷｬﾝｾﾙ as soon as the designer is up.
    QTimer press;
    bool designerShown = false;
    QObject::connect(&press, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* designer = qobject_cast<TForm12*>(w); designer && designer->isVisible()) {
                designerShown = true;
                press.stop();
                designer->Button7->click();
                return;
            }
    });
    press.start(5);
    QTimer::singleShot(20000, [] {
        std::fprintf(stderr, "the designer never closed\n");
        std::_Exit(3);
    });

    TForm1 form;
    if (!form.FormShow()) {
        std::fprintf(stderr, "the program did not start\n");
        return 3;
    }
    form.show();
    form.N22->trigger();
    for (const FakeDialogs::Shown& shown : fake.fake.shown)
        std::printf("%s %s\n", shown.kind == FakeDialogs::Kind::Error ? "error" : "message",
                    shown.text.toUtf8().constData());
    if (designerShown)
        std::printf("grid %s\n", program::CurrentSeal.GridSize.toUtf8().constData());
    else
        std::printf("no designer\n");
    return 0;
}
