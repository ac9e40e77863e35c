// The anchor of the start-up measurement: the least a Qt widgets program
// does to put a window on the screen, a window that paints once. With
// --menu-bar it carries a menu bar with the main window's two menus, so the
// program can be compared with and without what its menu bar costs.

#include "export_texts.h"
#include "window_texts.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QWidget>

#include <cstring>

namespace {

class PaintedOnce : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
    }
};

QString T(const char* utf8) { return QString::fromUtf8(utf8); }

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool menuBar = argc > 1 && std::strcmp(argv[1], "--menu-bar") == 0;
    QMainWindow window;
    window.setCentralWidget(new PaintedOnce);
    if (menuBar) {
        using namespace sealora;
        QMenu* file = window.menuBar()->addMenu(T(text::FileMenu));
        for (const char* item : {text::SaveCopyItem, text::LoadCopyItem, text::SaveImageItem,
                                 text::ExitItem})
            file->addAction(T(item));
        QMenu* tools = window.menuBar()->addMenu(T(text::ToolMenu));
        for (const char* item : {text::DesignerItem, text::PasswordItem, text::GuideItem,
                                 text::TransparentStampItem, text::FineStampItem})
            tools->addAction(T(item))->setCheckable(item != text::DesignerItem &&
                                                     item != text::PasswordItem);
        tools->addAction(T(text::HelpItem));
    }
    window.resize(150, 230);
    window.show();
    return QApplication::exec();
}
