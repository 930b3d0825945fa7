#pragma once
#include "CGGeometry.h"
#include "CIFilters.h"
#include "CIImage.h"
#include "Composition.h"
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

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

/// The composition as colour functions, when all it does at `time` for an output of `size` pixels is change each
/// pixel of the image input `imageKey` from that pixel alone: its steps form one chain from that input to its
/// output, each a colour filter taking the step before (or the input) as its image and only numbers, vectors or
/// colours otherwise. Running the functions in order on the input's pixels gives what CompositionEvaluate gives;
/// an empty list is the input unchanged. nullopt for any other composition (one that moves, blends or makes
/// pixels), which only CompositionEvaluate runs.
std::optional<std::vector<CIColorFunction>>
CompositionColorFunctions(const Composition& composition, const std::string& imageKey,
                          const std::map<std::string, CompositionValue>& inputs, CGSize size, double time);
