#pragma once

#include <QFont>

namespace sealora {

// The font of the windows' own texts and edit boxes: ＭＳ Ｐゴシック, 12 px.
// Monapo stands in for it where it is installed, because it has ＭＳ Ｐゴシック's
// widths, half-width katakana included: IPAPGothic, the face WindowFont()
// gives, sets ﾞ and ﾟ in a whole half-width cell with the mark at the cell's
// left edge, so ﾊﾟｽﾜｰﾄﾞ reads as ﾊﾟ ｽﾜｰﾄﾞ. Seals are still drawn over
// WindowFont(), so that their images stay as they are.
QFont WindowTextFont();

} // namespace sealora
