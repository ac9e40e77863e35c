#pragma once

#include <QGuiApplication>

namespace sealora {

// Shows the wait cursor for the guard's lifetime (a password check takes
// about half a second).
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace sealora
