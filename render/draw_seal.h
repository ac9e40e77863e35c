#pragma once

#include "canvas.h"
#include "seal_settings.h"

#include <QString>

#include <functional>

namespace sealora {

// Yields the text of cell (c, r), asked once per drawn cell as it is drawn.
using CellTextSource = std::function<QString(int c, int r)>;

// Draws the outline(s) and the character grid of `seal` onto `canvas`.
void DrawSeal(Canvas& canvas, const SealSettings& seal, const CellTextSource& cells);

// DrawSeal with the seal's own cell texts.
void DrawSeal(Canvas& canvas, const SealSettings& seal);

// Round to nearest, ties to even.
int RoundHalfEven(double value);

} // namespace sealora
