#include "thin_line_pixels.h"

#include <algorithm>
#include <cstdint>

namespace sealora::test {

std::vector<QPoint> ThinLinePixels(QPoint from, QPoint to, const QRect& area) {
    std::vector<QPoint> pixels;
    const std::int64_t dx = std::int64_t{to.x()} - from.x();
    const std::int64_t dy = std::int64_t{to.y()} - from.y();
    const std::uint64_t adx = static_cast<std::uint64_t>(dx < 0 ? -dx : dx);
    const std::uint64_t ady = static_cast<std::uint64_t>(dy < 0 ? -dy : dy);
    if (adx == 0 && ady == 0)
        return pixels;
    const bool xMajor = adx >= ady;
    const std::uint64_t major = xMajor ? adx : ady;
    const std::uint64_t minor = xMajor ? ady : adx;
    const int majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const std::int64_t majorStart = xMajor ? from.x() : from.y();
    const std::int64_t minorStart = xMajor ? from.y() : from.x();
    const std::int64_t areaLow = xMajor ? area.left() : area.top();
    const std::int64_t areaHigh = xMajor ? area.right() : area.bottom();
    const std::int64_t minorLow = xMajor ? area.top() : area.left();
    const std::int64_t minorHigh = xMajor ? area.bottom() : area.right();

    // Step i covers major coordinate majorStart + majorStep * i; only the
    // steps inside the area are visited, so far-away lines cost nothing.
    std::int64_t first = majorStep > 0 ? areaLow - majorStart : majorStart - areaHigh;
    std::int64_t last = majorStep > 0 ? areaHigh - majorStart : majorStart - areaLow;
    first = std::max<std::int64_t>(first, 0);
    last = std::min<std::int64_t>(last, static_cast<std::int64_t>(major) - 1);
    for (std::int64_t i = first; i <= last; ++i) {
        // The minor coordinate is the ideal one rounded to the nearest pixel,
        // a tie staying on the start point's side (as in Bresenham's stepping).
        const std::uint64_t product = static_cast<std::uint64_t>(i) * minor;
        std::uint64_t shift = product / major;
        if (2 * (product % major) > major)
            ++shift;
        const std::int64_t m = majorStart + majorStep * i;
        const std::int64_t n = minorStart + minorStep * static_cast<std::int64_t>(shift);
        if (n < minorLow || n > minorHigh)
            continue;
        pixels.push_back(xMajor ? QPoint(int(m), int(n)) : QPoint(int(n), int(m)));
    }
    return pixels;
}

} // namespace sealora::test
