// Starts the main window over STAMP.INI in the working directory, with the
// start-up check on, and presses the password prompt's ｷｬﾝｾﾙ, on a "full
// disk": every file may grow to at most LIMIT bytes, and SIGXFSZ is ignored,
// so a write past that fails with EFBIG as on a full file system. Prints one
// line per box the program showed ("error TEXT" / "message TEXT"), then
// "ended" when the program was ending or "started" when it went on. Exits
// with the status the program would end with (0 when it went on).
//
//   startup_cancel_probe LIMIT

#include "fake_dialogs.h"
#include "tform1.h"
#include "tform5.h"
#include "window_font.h"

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

    // Presses ｷｬﾝｾﾙ as soon as the prompt is up.
    QTimer press;
    bool promptShown = false;
    QObject::connect(&press, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* prompt = qobject_cast<TForm5*>(w); prompt && prompt->isVisible()) {
                promptShown = true;
                press.stop();
                prompt->Button2->click();
                return;
            }
    });
    press.start(5);
    QTimer::singleShot(20000, [] {
        std::fprintf(stderr, "the prompt never appeared\n");
        std::_Exit(3);
    });

    TForm1 form;
    const bool started = form.FormShow();
    for (const FakeDialogs::Shown& shown : fake.fake.shown)
        std::printf("%s %s\n", shown.kind == FakeDialogs::Kind::Error ? "error" : "message",
                    shown.text.toUtf8().constData());
    if (!promptShown)
        std::printf("no prompt\n");
    std::printf("%s\n", started ? "started" : (form.IsEnding() ? "ended" : "neither"));
    return started ? 0 : form.ExitStatus();
}
