/*
 * Makes Enter click a focused push button through one event filter shared by the buttons of a
 * window.
 */
#include "button_keys.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace sealora {

namespace {

class EnterPressesButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        // A disabled button leaves the key to the usual handling, since click() would do nothing
        // while the key was swallowed.
        if (!button || !button->isEnabled())
            return false;
        // Taken here, before a dialog's default button could take it.
        button->click();
        return true;
    }
};

} // namespace

void PressFocusedButtonOnEnter(QWidget& window) {
    // The window owns the filter, so it lasts as long as the window does.
    auto* filter = new EnterPressesButton(&window);
    for (QPushButton* button : window.findChildren<QPushButton*>())
        button->installEventFilter(filter);
}

} // namespace sealora
