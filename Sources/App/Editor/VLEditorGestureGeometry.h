#pragma once
// The arithmetic of the editor pane's drag gestures (resize box, rotation angle, pan), as free functions over
// plain values so that each rule is checked on its own.
#include "NSGeometry.h"

/// The smallest width of a resized box (its smallest height is this times the pane's width over its height).
inline constexpr float VLEditorMinimumBoxSide = 0.0001f;

/// The box a resize handle makes of `frameDown` (image coordinates) when dragged by `delta`. `handleOffset` is
/// the image-space size of the handles' 16-point offset from the box (`d`), `minHeight` the smallest height.
/// Handles 0 to 3 are the corners counter-clockwise from the lower left, 4 to 7 the bottom, right, top and left
/// edges; the edges a handle does not move keep their place. A handle dragged past the opposite edge flips the
/// box (negative width or height); within `handleOffset` of that edge the side is ±VLEditorMinimumBoxSide.
NSRect VLEditorResizedFrame(const NSRect& frameDown, const float delta[2], const float handleOffset[2], int handle,
                            float minHeight);

/// The angle in radians (counter-clockwise positive) that turns the press point about `center` onto the current
/// point, measured with x stretched by `imageRatio` (the picture's width over its height) so that the turn is
/// the one seen on screen; 0 when either point lies on the centre.
float VLEditorRotationAngle(const float center[2], const float pressPoint[2], const float currentPoint[2],
                            float imageRatio);

/// The visible centre after a pan from `offsetDown` by `viewDelta` points, in a pane of `viewSize` points
/// showing a picture of `imageSize` at `zoom`: the picture follows the pointer. Not clamped.
NSPoint VLEditorPannedOffset(NSPoint offsetDown, NSPoint viewDelta, NSSize viewSize, NSSize imageSize, double zoom);
