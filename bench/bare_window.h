#pragma once

// The pieces of a bare Qt main window the start-up anchors share (the
// whole-process one, bare_window.cpp, and the in-process one in app_bench):
// the main window's menu bar, built with plain Qt calls, and a widget that
// paints once.

#include "export_texts.h"
#include "kind_texts.h"
#include "pdf_texts.h"
#include "window_texts.h"

#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QWidget>

namespace sealora::bench {

inline QString MenuText(const char* utf8) { return QString::fromUtf8(utf8); }

// The main window's two menus with every item, the kind submenu and the
// check marks, but nothing connected.
inline void AddMainMenus(QMainWindow& window) {
    QMenu* file = window.menuBar()->addMenu(MenuText(text::FileMenu));
    for (const char* item : {text::SaveCopyItem, text::LoadCopyItem, text::SaveImageItem,
                             text::PdfStampItem, text::ExitItem})
        file->addAction(MenuText(item));
    QMenu* tools = window.menuBar()->addMenu(MenuText(text::ToolMenu));
    tools->addAction(MenuText(text::DesignerItem));
    tools->addAction(MenuText(text::PasswordItem));
    for (const char* item : {text::GuideItem, text::TransparentStampItem, text::FineStampItem})
        tools->addAction(MenuText(item))->setCheckable(true);
    QMenu* kinds = tools->addMenu(MenuText(text::KindMenu));
    auto* group = new QActionGroup(kinds);
    for (const char* item : {text::KindSquare, text::KindRound, text::KindDate}) {
        QAction* kind = kinds->addAction(MenuText(item));
        kind->setCheckable(true);
        group->addAction(kind);
    }
    tools->addAction(MenuText(text::RoundDesignerItem));
    tools->addAction(MenuText(text::DateDesignerItem));
    tools->addAction(MenuText(text::HelpItem));
}

// A widget that fills itself white, and counts its paints.
class PaintedOnce : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
    }
};

} // namespace sealora::bench
