#pragma once

#include "canvas.h"
#include "seal_kinds.h"

#include <QString>
#include <QStringList>

namespace sealora {

// The 丸印 and the 日付印, drawn over the same Canvas as the 角印 (DrawSeal),
// so that every surface (stamp, PNG at any resolution, SVG, PDF) takes them
// from one routine each. Sizes are seal pixels at 96 dpi, like the 角印's.

// The seal's diameter in seal pixels.
double SealDiameterPixels(int diameterMm);
// Side of the square drawing box: the diameter rounded up and 4 pixels of
// margin on each side. The seal's centre is the box's centre.
int RoundSealBoxSide(int diameterMm);

// The characters of a text as drawn one by one (a surrogate pair is one),
// at most `limit` of them.
QStringList SealCharacters(const QString& text, int limit);

// The centre text's characters that DrawRoundSeal draws: up to four alone,
// up to MaxCentreCharacters inside a ring text, which leaves the middle
// smaller but frees the ring's width.
QStringList DrawnCentreCharacters(const RoundSealSettings& seal);

// One ring or two; the centre text in one or two columns (right to left), or
// the ring text round the ring with each glyph's foot towards the centre.
void DrawRoundSeal(Canvas& canvas, const RoundSealSettings& seal);

// The ring, the two lines that cut it into three bands, the top and bottom
// texts in their bands and `dateText` in the middle one; a text wider than
// its band is squeezed across to fit.
void DrawDateSeal(Canvas& canvas, const DateSealSettings& seal, const QString& dateText);

} // namespace sealora
