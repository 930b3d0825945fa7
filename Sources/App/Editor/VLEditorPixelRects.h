#pragma once
// Boxes of device pixels in a pane's viewport, for drawing one primitive in parts through the scissor test:
// every part is the same primitive, so each pixel gets the very fragment it would get drawn whole.
#include <vector>

/// A box of device pixels as glScissor takes it: the lower-left pixel, then the size.
struct VLPixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const VLPixelRect&) const = default;
};

/// The pixels a rectangle with corners (x0, y0) and (x1, y1) in window coordinates (pixel i spans i to i + 1)
/// surely covers with its inside: the columns and rows whose centres it covers, less `marginX` columns on the left
/// and on the right and `marginY` rows at the bottom and at the top, clipped to a viewport of `viewportWidth` x
/// `viewportHeight`. Empty when nothing is left.
VLPixelRect VLInnerPixelRect(double x0, double y0, double x1, double y1, int marginX, int marginY,
                             int viewportWidth, int viewportHeight);

/// The viewport less `inner` (which lies inside it): at most four boxes, below, above, left and right of it,
/// none empty, covering every other pixel of the viewport once.
std::vector<VLPixelRect> VLPixelRectsAround(const VLPixelRect& inner, int viewportWidth, int viewportHeight);
