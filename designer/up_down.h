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

signals:
    void clicked(sealora::UpDownButton button);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* up_;
    QToolButton* down_;
};

} // namespace sealora
