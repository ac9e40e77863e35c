#pragma once

#include "seal_settings.h"

#include <QString>

#include <optional>

namespace sealora {

// The integer text form of the settings file: optional sign and decimal
// digits, or up to 8 hex digits after "$", "x" or "0x". nullopt for anything
// else (the caller then uses the key's default).
std::optional<int> ParseIniInteger(const QString& text);

// A colour name (any letter case) or an integer form. Throws SettingsError
// "'%s' は整数ではありません" for anything else.
ColorValue StringToColor(const QString& text);
// The same without the error: nullopt for a text that is no colour.
std::optional<ColorValue> ParseColor(const QString& text);

// The colour's name when it has one, otherwise "$" and 8 upper-case hex digits.
QString ColorToString(ColorValue value);

// The name of a colour value, or an empty string when it has none.
QString ColorName(ColorValue value);

} // namespace sealora
