/*
 * Holds a layer's name and optional height, reports height changes to the morph target it is
 * attached to, and archives both values. Decoding assigns the fields directly, so it notifies no
 * target.
 */
#include "VLLayer.h"

#include "NSCoder.h"
#include "NSException.h"
#include "NSNumber.h"
#include "NSString.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"

#include <atomic>

/// Numbers new layers across the process so that their default names differ.
static std::atomic<int32_t> layerCounter{0};

VLLayer::VLLayer() {
    name_ = VLLocalizedString("layer_default_name") + " - " + std::to_string(layerCounter++);
}

VLLayer::~VLLayer() = default;

std::shared_ptr<VLLayer> VLLayer::layer() {
    return std::make_shared<VLLayer>();
}

std::string VLLayer::defaultLayerName() {
    return VLLocalizedString("layer_default_name0");
}

void VLLayer::setHeight(const std::shared_ptr<NSNumber>& height) {
    // The pointer comparison also covers two null heights; distinct objects holding equal numbers
    // count as unchanged too, so the target hears only of real changes.
    const bool equal = height == height_ || (height && height_ && height->isEqualToNumber(*height_));
    if (equal)
        return;
    height_ = height;
    didChange();
}

void VLLayer::setMorphTarget(VLMorphTarget* target) {
    morphTarget_.set(target, target);
}

void VLLayer::didChange() {
    // A layer without a target changes silently.
    if (VLMorphTarget* target = morphTarget())
        target->didChange();
}

void VLLayer::encodeWithCoder(NSCoder& coder) const {
    // A coder without keys gets nothing written, although initWithCoder can read that form.
    if (!coder.allowsKeyedCoding())
        return;
    coder.encodeString(name_, "VL_name");
    coder.encodeObject(height_, "VL_height");
}

void VLLayer::initWithCoder(NSCoder& coder) {
    if (coder.allowsKeyedCoding()) {
        name_ = coder.decodeString("VL_name");
        height_ = coder.decodeObjectOfClass<NSNumber>("VL_height");
        return;
    }
    // Without keys the order is all that tells the values apart: name first, then height.
    NSObjectPtr name = coder.decodeObject();
    NSObjectPtr height = coder.decodeObject();
    auto nameString = std::dynamic_pointer_cast<NSString>(name);
    auto heightNumber = std::dynamic_pointer_cast<NSNumber>(height);
    // Null is accepted for either value; a wrong class raises before any field is assigned.
    if ((name && !nameString) || (height && !heightNumber))
        NSException::raise(NSInvalidUnarchiveOperationException, "VLLayer: name or height of the wrong class");
    name_ = nameString ? nameString->value() : std::string();
    height_ = heightNumber;
}
