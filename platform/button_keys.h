#pragma once

class QWidget;

namespace sealora {

// Enter (either key) on a focused push button of `window` presses it, as on
// Windows, in any window: Qt presses a focused button on Enter only in a
// dialog and only when the button is an auto-default one, and otherwise hands
// the key to the dialog's default button. Other controls keep their own
// handling of Enter. Covers the push buttons `window` holds when called.
void PressFocusedButtonOnEnter(QWidget& window);

} // namespace sealora
