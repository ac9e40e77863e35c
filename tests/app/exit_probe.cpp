// Starts the main window over STAMP.INI in the working directory and ends it
// by WAY ("button" the 終了 button, "menu" the 終了 menu item, "close" a close
// from the window manager), once for each answer of ANSWERS ("ok" or
// "cancel", comma-separated), which is the answer to the question asked
// should the geometry not be stored. With LIMIT, every file may grow to at
// most LIMIT bytes and SIGXFSZ is ignored, so a write past that fails with
// EFBIG as on a full file system. After each try it prints one line per box
// the program showed ("error TEXT" / "confirm TEXT"), then "ended" when the
// window closed or "open" when it stayed.
//
//   exit_probe LIMIT WAY ANSWERS

#include "cancel_probe_support.h"
#include "tform1.h"
#include "window_font.h"

#include <QAction>
#include <QPushButton>

#include <string_view>

int main(int argc, char** argv) {
    using namespace sealora;
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s LIMIT WAY ANSWERS\n", argv[0]);
        return 2;
    }
    if (!probe::LimitFileSize(argv[1]))
        return 2;
    const std::string_view way = argv[2];

    QApplication app(argc, argv);
    QApplication::setFont(WindowTextFont());
    ScopedFakeDialogs fake;

    TForm1 form;
    if (!form.FormShow()) {
        std::fprintf(stderr, "the program did not start\n");
        return 3;
    }
    form.show();
    for (const QString& answer : QString::fromUtf8(argv[3]).split(u',')) {
        fake.fake.clear();
        fake.fake.confirmAnswers.push_back(answer == QLatin1String("ok"));
        if (way == "button")
            form.Button1->click();
        else if (way == "menu")
            form.Exit1->trigger();
        else
            form.close();
        probe::PrintShown(fake.fake);
        std::printf("%s\n", form.isVisible() ? "open" : "ended");
        if (!form.isVisible())
            break;
    }
    return 0;
}
