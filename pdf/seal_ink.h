#pragma once

// Where a seal's drawing puts ink. The drawing's page is its box at the
// printed size with a blank margin round the outline; a seal cut across
// pages is cut on its ink, so that the parts meet at the paper's edge with
// none of that margin between them.

#include "page_geometry.h"

#include <QByteArray>

#include <optional>

namespace sealora::pdf {

// The box the painted paths of a content stream cover, in its own user
// space, strokes with their width. nullopt when it paints nothing, or draws
// anything else (text, an image, a shading, an XObject), or does not
// tokenize: then the caller takes the whole drawing.
std::optional<PdfBox> InkBoxOfContent(const QByteArray& content);

} // namespace sealora::pdf
