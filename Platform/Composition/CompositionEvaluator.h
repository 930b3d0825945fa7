#pragma once
#include "CGGeometry.h"
#include "CIImage.h"
#include "Composition.h"
#include <map>
#include <string>
#include <variant>

/// A value set on a published input: a number or an image; monostate leaves the input unset (an unset image is
/// transparent, an unset number takes its default).
using CompositionValue = std::variant<std::monostate, double, CIImageRef>;

/// Runs the chain of `composition` for an output of `size` pixels at `time` seconds and returns the result
/// cropped to (0, 0, size). Returns nullptr when a step gives no image (a filter lacking a required input).
CIImageRef CompositionEvaluate(const Composition& composition, const std::map<std::string, CompositionValue>& inputs,
                               CGSize size, double time);

/// The composition's own "Fit" step: `image` scaled uniformly and centred into `rect`, inside it, or covering it
/// and cropped to it when `fill`. An empty image stays empty.
CIImageRef CompositionFitImage(const CIImageRef& image, const CGRect& rect, bool fill);
