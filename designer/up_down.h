#pragma once

#include "designer_state.h"

#include <QWidget>

class QToolButton;

namespace sealora {

// The pair of arrow buttons that sits beside a read-only number box. It holds
// no number itself: the designer state keeps the position and its range, and
// the box beside shows what the state says.
class UpDown : public QWidget {
    Q_OBJECT
public:
    explicit UpDown(QWidget* parent = nullptr);

    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

    // The mouse wheel over `buddy` (the number box beside) steps like the
    // arrows, as it does over the arrows themselves.
    void takeWheelOf(QWidget* buddy);

signals:
    void clicked(sealora::UpDownButton button);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* up_;
    QToolButton* down_;
    // What a high-resolution wheel or touchpad sent short of a whole notch.
    int pendingWheel_ = 0;
};

} // namespace sealora
