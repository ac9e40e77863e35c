#pragma once

#include <QPoint>
#include <QRect>

#include <vector>

namespace sealora::test {

// The pixels a one-pixel line from `from` to `to` covers, end point left out,
// limited to those whose major-axis coordinate lies within `area`: the line
// stepped one pixel at a time, the plain form of the rule that the canvas
// walks in runs (ThinLineRuns), kept here to check the runs against.
std::vector<QPoint> ThinLinePixels(QPoint from, QPoint to, const QRect& area);

} // namespace sealora::test
