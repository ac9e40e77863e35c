#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace sealora {

// A TrueType or OpenType font file (one face, not a collection) whose
// character map lacks the characters for which `drop(codePoint, empty)` is
// true, `empty` telling whether the character's glyph has no outline at all;
// its names say `family`. Text set in it falls back to the next face of the
// font's family list for those characters. Nothing when the file is not one
// this reads (a collection, no Unicode character map, a damaged table).
std::optional<QByteArray>
FontWithoutCharacters(const QByteArray& font,
                      const std::function<bool(char32_t codePoint, bool empty)>& drop,
                      const QString& family);

} // namespace sealora
