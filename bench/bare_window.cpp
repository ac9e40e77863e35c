// The anchor of the start-up measurement: the least a Qt widgets program
// does to put a window on the screen, a window that paints once. With
// --menu-bar it carries a menu bar with the main window's two menus, so the
// program can be compared with and without what its menu bar costs.

#include "bare_window.h"

#include <QApplication>
#include <QMainWindow>

#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool menuBar = argc > 1 && std::strcmp(argv[1], "--menu-bar") == 0;
    QMainWindow window;
    window.setCentralWidget(new sealora::bench::PaintedOnce);
    if (menuBar)
        sealora::bench::AddMainMenus(window);
    window.resize(150, 230);
    window.show();
    return QApplication::exec();
}
