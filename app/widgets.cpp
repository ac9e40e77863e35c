/*
 * Small building blocks for the windows: three widgets that paint themselves and two helpers that
 * set up an edit box or a background colour. The widgets draw from their stored values at each
 * paint event, and PaintBox passes the drawing on to its handler.
 */
#include "widgets.h"

#include <QPainter>
#include <QPalette>
#include <qdrawutil.h>

namespace sealora {

BevelPanel::BevelPanel(QColor colour, int bevelWidth, QWidget* parent)
    : QWidget(parent), colour_(colour), bevelWidth_(bevelWidth) {}

void BevelPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect all = rect();
    painter.fillRect(all, colour_);
    // Without a bevel width the panel is a flat area of its colour.
    if (bevelWidth_ <= 0)
        return;
    const QPalette& pal = palette();
    qDrawShadePanel(&painter, all, pal, false, bevelWidth_);
    const QRect inner = all.adjusted(bevelWidth_, bevelWidth_, -bevelWidth_, -bevelWidth_);
    // The lowered bevel lies directly inside the raised one. With width 1, a 300 by 200 panel
    // leaves 298 by 198 for it; a panel 2 pixels wide leaves nothing, and it is skipped.
    if (inner.isValid())
        qDrawShadePanel(&painter, inner, pal, true, bevelWidth_);
}

EllipseShape::EllipseShape(QWidget* parent) : QWidget(parent) {}

void EllipseShape::setBrushColour(QColor colour) {
    brush_ = colour;
    update();
}

void EllipseShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(brush_);
    // The half-pixel inset keeps the outline inside the widget: a pen 1 wide centred on 0.5 covers
    // 0 to 1.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

PaintBox::PaintBox(Handler onPaint, QWidget* parent)
    : QWidget(parent), onPaint_(std::move(onPaint)) {
    setAttribute(Qt::WA_NoSystemBackground, false);
    setAutoFillBackground(false);
}

void PaintBox::paintEvent(QPaintEvent*) {
    // Paint events are counted even when no handler is set.
    ++paintCount_;
    QPainter painter(this);
    if (onPaint_)
        onPaint_(painter);
}

QLineEdit* MakeMaskedEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    // The style's default mask character differs between styles; the
    // program shows "*".
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    return edit;
}

void SetBackground(QWidget& widget, QColor colour) {
    QPalette pal = widget.palette();
    // Plain widgets fill themselves with the Window colour, edit boxes with Base, so both are set.
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::Base, colour);
    widget.setPalette(pal);
    widget.setAutoFillBackground(true);
}

} // namespace sealora
