#pragma once

#include <QFont>

namespace sealora {

// The font of the windows' own texts and edit boxes: ＭＳ Ｐゴシック, 12 px.
// Monapo stands in for it where it is installed, because it has ＭＳ Ｐゴシック's
// widths, half-width katakana included: IPAPGothic, the face WindowFont()
// gives, sets ﾞ and ﾟ in a whole half-width cell with the mark at the cell's
// left edge, so ﾊﾟｽﾜｰﾄﾞ reads as ﾊﾟ ｽﾜｰﾄﾞ. Monapo in turn has empty glyphs
// for Ⅳ, Ⅴ and other signs, and a full stop that reads as a comma at 12 px:
// the windows use a copy of it without those characters, registered with the
// program alone, and IPAPGothic draws them. Seals are still drawn over
// WindowFont(), so that their images stay as they are.
QFont WindowTextFont();

} // namespace sealora
