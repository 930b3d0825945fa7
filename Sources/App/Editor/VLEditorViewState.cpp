/*
 * Stateless arithmetic on sizes and zoom: what a pane shows, its scroll range, its navigation
 * frame and wheel steps.
 */
#include "VLEditorViewState.h"

#include <algorithm>
#include <cmath>

VLVisibleRect VLEditorRenderBounds(NSSize imageSize, NSSize viewSize, double zoom, NSPoint zoomOffset) {
    const double W = imageSize.width, H = imageSize.height, vw = viewSize.width, vh = viewSize.height;
    // A zero side makes the fit factor 0 and the rectangle unbounded: such a pane shows nothing instead.
    if (!(W > 0 && H > 0 && vw > 0 && vh > 0 && zoom > 0))
        return {};
    // Points per render unit at zoom 1: a 200 x 100 picture in a 100 x 100 pane gives 0.5, so 200
    // x 200 units are visible.
    const double fit = W / H > vw / vh ? vw / W : vh / H;
    const double cx = W * zoomOffset.x;
    // The offset counts from the top, but render y goes up.
    const double cy = H * (1 - zoomOffset.y);
    const double hx = vw * 0.5 / zoom / fit;
    const double hy = vh * 0.5 / zoom / fit;
    return {cx - hx, cx + hx, cy - hy, cy + hy};
}

VLZoomRange VLEditorZoomRange(double zoom) {
    // Zoom 2 gives 0.25 ... 0.75; below zoom 1, lo exceeds hi.
    return {static_cast<float>(0.5 / zoom), static_cast<float>(1 - 0.5 / zoom)};
}

NSRect VLEditorNavFrame(NSSize imageSize, double viewWidth) {
    // Zero height counts as square.
    const double ratio = imageSize.height > 0 ? imageSize.width / imageSize.height : 1;
    const double width = ratio > 1 ? 60 : 60 * ratio;
    const double height = ratio > 1 ? 60 / ratio : 60;
    return NSMakeRect(static_cast<float>(viewWidth) - 10 - width, 10, width, height);
}

double VLEditorWheelZoomVal(double zoomVal, float deltaY) {
    // A deltaY of 20 adds 1.
    return std::clamp(zoomVal + deltaY * 0.05, 0.0, 10.0);
}
