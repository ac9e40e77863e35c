// Starts the main window over STAMP.INI in the working directory, with the
// start-up check on, and presses the password prompt's ｷｬﾝｾﾙ, on a "full
// disk": every file may grow to at most LIMIT bytes, and SIGXFSZ is ignored,
// so a write past that fails with EFBIG as on a full file system. Prints one
// line per box the program showed ("error TEXT" / "message TEXT"), then
// "ended" when the program was ending or "started" when it went on. Exits
// with the status the program would end with (0 when it went on).
//
//   startup_cancel_probe LIMIT

#include "cancel_probe_support.h"
#include "tform1.h"
#include "tform5.h"
#include "window_font.h"

int main(int argc, char** argv) {
    using namespace sealora;
    if (!probe::LimitFileSize(argc, argv))
        return 2;

    QApplication app(argc, argv);
    QApplication::setFont(WindowTextFont());
    ScopedFakeDialogs fake;

    // Presses ｷｬﾝｾﾙ as soon as the prompt is up.
    const probe::PressWhenShown<TForm5> press([](TForm5& w) { return w.Button2; },
                                              "the prompt never appeared");

    TForm1 form;
    const bool started = form.FormShow();
    probe::PrintShown(fake.fake);
    if (!press.shown())
        std::printf("no prompt\n");
    std::printf("%s\n", started ? "started" : (form.IsEnding() ? "ended" : "neither"));
    return started ? 0 : form.ExitStatus();
}
