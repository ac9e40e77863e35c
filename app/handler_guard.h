#pragma once

#include "dialogs.h"
#include "settings_host.h"

#include <QString>
#include <QWidget>

#include <exception>
#include <new>
#include <optional>
#include <utility>

namespace sealora {

// What the user reads when a step ran out of memory; std::bad_alloc's own
// text names a C++ type and tells the user nothing.
inline QString OutOfMemoryMessage() {
    return QStringLiteral("メモリが足りないため、この操作を完了できませんでした。");
}

// Runs one step of an event handler. An error that ends the step is shown in
// an error box and goes no further: nothing is thrown into Qt's event loop.
// True when the step completed.
template <typename Step> bool RunGuarded(QWidget* parent, Step&& step) {
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const SettingsError& error) {
        dialogs().ShowError(parent, error.message());
    } catch (const std::bad_alloc&) {
        dialogs().ShowError(parent, OutOfMemoryMessage());
    } catch (const std::exception& error) {
        dialogs().ShowError(parent, QString::fromLocal8Bit(error.what()));
    }
    return false;
}

// Runs a step and hands back the message of the error that ended it, for a
// caller that shows it later (e.g. after a busy cursor is gone).
template <typename Step> std::optional<QString> CaptureError(Step&& step) {
    try {
        std::forward<Step>(step)();
        return std::nullopt;
    } catch (const SettingsError& error) {
        return error.message();
    } catch (const std::bad_alloc&) {
        return OutOfMemoryMessage();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    }
}

} // namespace sealora
