#include "VLEditorGestureGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

/// The edge a handle moves away from the fixed edge `fixed`: where it lands for the handle position `handle`,
/// `offset` being the handle's distance outside the box. `towardsPositive` tells a right or top edge (the handle
/// sits beyond it in the positive direction) from a left or bottom one.
float movedEdge(float fixed, float handle, float offset, bool towardsPositive) {
    if (towardsPositive) {
        float edge = handle - offset;
        if (fixed > edge) // passed the fixed edge: the new edge lies on the handle's far side
            edge = handle + offset;
        if (fixed <= handle && handle <= fixed + offset)
            edge = fixed + VLEditorMinimumBoxSide;
        if (fixed - offset <= handle && handle <= fixed)
            edge = fixed - VLEditorMinimumBoxSide;
        return edge;
    }
    float edge = handle + offset;
    if (edge > fixed)
        edge = handle - offset;
    if (fixed - offset <= handle && handle <= fixed)
        edge = fixed - VLEditorMinimumBoxSide;
    if (fixed <= handle && handle <= fixed + offset)
        edge = fixed + VLEditorMinimumBoxSide;
    return edge;
}

/// A side of at least `minimum`, negative when the box is flipped on that axis.
double signedSide(float low, float high, float minimum) {
    const float side = std::max(std::fabs(high - low), minimum);
    return low > high ? -side : side;
}

} // namespace

NSRect VLEditorResizedFrame(const NSRect& frameDown, const float delta[2], const float handleOffset[2], int handle,
                            float minHeight) {
    float x0 = static_cast<float>(frameDown.origin.x);
    float y0 = static_cast<float>(frameDown.origin.y);
    float x1 = static_cast<float>(frameDown.origin.x + frameDown.size.width);
    float y1 = static_cast<float>(frameDown.origin.y + frameDown.size.height);
    const bool right = handle == 1 || handle == 2 || handle == 5;
    const bool top = handle == 2 || handle == 3 || handle == 6;
    const bool left = handle == 0 || handle == 3 || handle == 7;
    const bool bottom = handle == 0 || handle == 1 || handle == 4;
    // Right and top first: a left or bottom edge is measured against the opposite edge as already moved.
    if (right)
        x1 = movedEdge(x0, x1 + delta[0] + handleOffset[0], handleOffset[0], true);
    if (top)
        y1 = movedEdge(y0, y1 + delta[1] + handleOffset[1], handleOffset[1], true);
    if (left)
        x0 = movedEdge(x1, x0 + delta[0] - handleOffset[0], handleOffset[0], false);
    if (bottom)
        y0 = movedEdge(y1, y0 + delta[1] - handleOffset[1], handleOffset[1], false);
    return NSMakeRect(x0, y0, signedSide(x0, x1, VLEditorMinimumBoxSide), signedSide(y0, y1, minHeight));
}

float VLEditorRotationAngle(const float center[2], const float pressPoint[2], const float currentPoint[2],
                            float imageRatio) {
    const float ax = imageRatio * (currentPoint[0] - center[0]), ay = currentPoint[1] - center[1];
    const float bx = imageRatio * (pressPoint[0] - center[0]), by = pressPoint[1] - center[1];
    const float aa = ax * ax + ay * ay, bb = bx * bx + by * by;
    if (!(aa * bb > 0))
        return 0;
    const float angle = std::acos(std::clamp((ax * bx + ay * by) / std::sqrt(aa * bb), -1.0f, 1.0f));
    // The cross product of the current point with the press point is negative for a counter-clockwise turn.
    return ax * by - ay * bx >= 0 ? -angle : angle;
}

NSPoint VLEditorPannedOffset(NSPoint offsetDown, NSPoint viewDelta, NSSize viewSize, NSSize imageSize, double zoom) {
    const float paneRatio = static_cast<float>(viewSize.width / viewSize.height);
    const float pictureRatio = static_cast<float>(imageSize.width / imageSize.height);
    // The size of the whole picture on screen at zoom 1.
    const double width = paneRatio > pictureRatio ? viewSize.width * (pictureRatio / paneRatio) : viewSize.width;
    const double height = paneRatio > pictureRatio ? viewSize.height : viewSize.height * (paneRatio / pictureRatio);
    return NSPoint{offsetDown.x - viewDelta.x / width / zoom, offsetDown.y + viewDelta.y / height / zoom};
}
