/*
 * Turns arrow presses and wheel movement into clicked signals, one for each step. Wheel events of
 * a box given to takeWheelOf arrive through eventFilter and run the same wheelEvent, so both
 * places share the remainder in pendingWheel_.
 */
#include "up_down.h"

#include <QToolButton>
#include <QWheelEvent>

namespace sealora {

UpDown::UpDown(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    for (QToolButton* b : {up_, down_}) {
        b->setFocusPolicy(Qt::NoFocus);
        // Held down, the arrows keep counting like the platform's spin arrows.
        b->setAutoRepeat(true);
        b->setIconSize(QSize(7, 7));
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    connect(up_, &QToolButton::clicked, this, [this] { emit clicked(UpDownButton::Up); });
    connect(down_, &QToolButton::clicked, this, [this] { emit clicked(UpDownButton::Down); });
}

void UpDown::takeWheelOf(QWidget* buddy) {
    buddy->installEventFilter(this);
}

void UpDown::wheelEvent(QWheelEvent* event) {
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    event->accept();
    // One notch (120) is one step of the arrows.
    pendingWheel_ += event->angleDelta().y();
    // Angles add up across events: 80 and another 80 make 160, which emits one Up and leaves 40
    // waiting.
    while (pendingWheel_ >= 120) {
        pendingWheel_ -= 120;
        emit clicked(UpDownButton::Up);
    }
    while (pendingWheel_ <= -120) {
        pendingWheel_ += 120;
        emit clicked(UpDownButton::Down);
    }
}

bool UpDown::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && isEnabled()) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        // Returning true keeps the box from handling the wheel as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void UpDown::resizeEvent(QResizeEvent*) {
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    // The lower arrow takes the odd pixel: a height of 25 splits into 12 and 13.
    down_->setGeometry(0, half, width(), height() - half);
}

} // namespace sealora
