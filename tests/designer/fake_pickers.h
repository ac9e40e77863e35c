#pragma once

#include "designer_pickers.h"

#include <deque>
#include <optional>

namespace sealora::test {

// Colour and font dialogs that answer from a script. An empty script is a
// cancelled dialog, which gives back its starting value.
class FakePickers final : public DesignerPickers {
public:
    std::deque<std::optional<ColorValue>> colours;
    std::deque<std::optional<FontChoice>> fonts;
    std::optional<ColorValue> lastColourShown;
    std::optional<FontChoice> lastFontShown;
    int colourDialogs = 0;
    int fontDialogs = 0;

    ColorValue ChooseColor(ColorValue initial) override {
        ++colourDialogs;
        lastColourShown = initial;
        std::optional<ColorValue> answer;
        if (!colours.empty()) {
            answer = colours.front();
            colours.pop_front();
        }
        return answer.value_or(initial);
    }
    FontChoice ChooseFont(const FontChoice& initial) override {
        ++fontDialogs;
        lastFontShown = initial;
        std::optional<FontChoice> answer;
        if (!fonts.empty()) {
            answer = fonts.front();
            fonts.pop_front();
        }
        return answer.value_or(initial);
    }
};

} // namespace sealora::test
