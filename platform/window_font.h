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

// What the main window's first frame is drawn in, before WindowTextFont() is
// made: the installed Monapo as it is, then IPAPGothic. Making the mended
// copy reads and rewrites a font file of some megabytes, and the first
// frame's captions (the two menus and the two buttons) hold none of the
// characters it leaves out, so they come out pixel for pixel as they do in
// WindowTextFont() and the window does not move when that takes over.
QFont FirstFrameTextFont();

} // namespace sealora
