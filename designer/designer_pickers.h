#pragma once

#include "seal_settings.h"

#include <QString>

namespace sealora {

// The character font as the font dialog edits it.
struct FontChoice {
    QString name;
    int style = 0; // bit 0 bold, 1 italic, 2 underline, 3 strike-out
    int size = 0;  // points
    ColorValue color = 0;

    friend bool operator==(const FontChoice&, const FontChoice&) = default;
};

// The colour and font dialogs of the designer. Each returns the chosen value,
// or its starting value when the user cancels, so a handler can store the
// answer unconditionally. The dialog implements them with real windows;
// tests answer from a script.
class DesignerPickers {
public:
    virtual ~DesignerPickers() = default;
    virtual ColorValue ChooseColor(ColorValue initial) = 0;
    virtual FontChoice ChooseFont(const FontChoice& initial) = 0;
};

} // namespace sealora
