// Starts the main window over STAMP.INI in the working directory, opens the
// designer from its menu and presses ｷｬﾝｾﾙ, on a "full disk": every file may
// grow to at most LIMIT bytes, and SIGXFSZ is ignored, so a write past that
// fails with EFBIG as on a full file system. Prints one line per box the
// program showed ("error TEXT" / "message TEXT"), then "grid N" with the
// grid size the main window holds afterwards, or "no designer" when the
// designer never opened.
//
//   designer_cancel_probe LIMIT

#include "cancel_probe_support.h"
#include "seal_settings.h"
#include "tform1.h"
#include "tform12.h"
#include "window_font.h"

#include <QAction>

int main(int argc, char** argv) {
    using namespace sealora;
    if (!probe::LimitFileSize(argc, argv))
        return 2;

    QApplication app(argc, argv);
    QApplication::setFont(WindowTextFont());
    ScopedFakeDialogs fake;

    // Presses ｷｬﾝｾﾙ as soon as the designer is up.
    const probe::PressWhenShown<TForm12> press([](TForm12& w) { return w.Button7; },
                                               "the designer never closed");

    TForm1 form;
    if (!form.FormShow()) {
        std::fprintf(stderr, "the program did not start\n");
        return 3;
    }
    form.show();
    form.N22->trigger();
    probe::PrintShown(fake.fake);
    if (press.shown())
        std::printf("grid %s\n", program::CurrentSeal.GridSize.toUtf8().constData());
    else
        std::printf("no designer\n");
    return 0;
}
