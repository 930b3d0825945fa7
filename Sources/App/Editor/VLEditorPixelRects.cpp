/*
 * Finds the box of pixels a rectangle surely covers and cuts the rest of the viewport into boxes
 * around it. Each axis is solved on its own as a first and last pixel, and an empty result passes
 * on as an empty box, for which the surrounding boxes become the whole viewport.
 */
#include "VLEditorPixelRects.h"

#include <algorithm>
#include <cmath>

namespace {

/// The first and last pixel whose centre lies in [from, to), less `margin` on each side, within [0, size).
void innerSpan(double from, double to, int margin, int size, int& first, int& last) {
    if (from > to)
        std::swap(from, to);
    // Clamped before rounding: far outside the viewport every value gives the same answer, and no integer overflows.
    from = std::clamp(from, -2.0, double(size) + 2);
    to = std::clamp(to, -2.0, double(size) + 2);
    // With margin 0, 2.3 to 6.7 gives ceil(1.8) = 2 and ceil(6.2) - 1 = 6, the centres 2.5 to 6.5;
    // a margin of 1 leaves 3 to 5.
    first = std::max(int(std::ceil(from - 0.5)) + margin, 0);
    last = std::min(int(std::ceil(to - 0.5)) - 1 - margin, size - 1);
}

} // namespace

VLPixelRect VLInnerPixelRect(double x0, double y0, double x1, double y1, int marginX, int marginY,
                             int viewportWidth, int viewportHeight) {
    // A NaN would pass through the clamp, and converting it to int is undefined.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return {};
    int left = 0, right = 0, bottom = 0, top = 0;
    innerSpan(x0, x1, marginX, viewportWidth, left, right);
    innerSpan(y0, y1, marginY, viewportHeight, bottom, top);
    if (right < left || top < bottom)
        return {};
    return {left, bottom, right - left + 1, top - bottom + 1};
}

std::vector<VLPixelRect> VLPixelRectsAround(const VLPixelRect& inner, int viewportWidth, int viewportHeight) {
    std::vector<VLPixelRect> boxes;
    if (viewportWidth <= 0 || viewportHeight <= 0)
        return boxes;
    if (inner.isEmpty()) {
        boxes.push_back({0, 0, viewportWidth, viewportHeight});
        return boxes;
    }
    const int top = inner.y + inner.height, right = inner.x + inner.width;
    // Only the boxes below and above take the full width, so no corner is covered twice.
    const VLPixelRect candidates[] = {
        {0, 0, viewportWidth, inner.y},
        {0, top, viewportWidth, viewportHeight - top},
        {0, inner.y, inner.x, inner.height},
        {right, inner.y, viewportWidth - right, inner.height},
    };
    for (const VLPixelRect& box : candidates)
        if (!box.isEmpty())
            boxes.push_back(box);
    return boxes;
}
