// The target's layers: the default layer and the further ones, their insertion and removal (with the motion
// channel each transition keeps per layer) and the names of new layers.
#include "VLMorphTarget.h"

#include "NSUndoManager.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLLayer.h"
#include "VLModelStrings.h"
#include "VLMorphTransition.h"
#include "VLRetained.h"

#include <algorithm>
#include <set>

// The layer is complete, with name and target, before it becomes the default. It is kept apart
// from layers_, so it cannot be removed through the layer list.
void VLMorphTarget::createDefaultLayer() {
    auto layer = VLLayer::layer();
    layer->setName(VLLayer::defaultLayerName());
    layer->setMorphTarget(this);
    defaultLayer_ = std::move(layer);
}

// The default layer comes first, so layers_[i] is at position i + 1 of this list. The indexes that
// the insertion and removal methods take count in this list, hence their index - 1.
std::vector<std::shared_ptr<VLLayer>> VLMorphTarget::layers() const {
    std::vector<std::shared_ptr<VLLayer>> list;
    if (defaultLayer_)
        list.push_back(defaultLayer_);
    list.insert(list.end(), layers_.begin(), layers_.end());
    return list;
}

void VLMorphTarget::insertObjectInLayersAtIndex(const std::shared_ptr<VLLayer>& layer, uint64_t index) {
    // Position 0 belongs to the default layer and is refused. With two further layers, 1 to 3 are
    // accepted and 3 appends.
    if (!layer || index < 1 || index > layers_.size() + 1)
        return;
    layer->setMorphTarget(this);
    layers_.insert(layers_.begin() + static_cast<std::ptrdiff_t>(index - 1), layer);
    // Has to come after the insertion, since the transitions fit their channels to the target's
    // current layers.
    for (const auto& transition : transitions())
        transition->updateMotionChannels();
    didChange();
}

// Registers no undo; undoableRemoveLayer records what is needed to go back and then calls this.
void VLMorphTarget::removeObjectFromLayersAtIndex(uint64_t index) {
    if (index < 1 || index > layers_.size())
        return;
    // This copy keeps the layer alive and gives std::remove a value to compare with that does not
    // move while the vector is being shifted.
    std::shared_ptr<VLLayer> layer = layers_[index - 1];
    // The curves outlive their layer by moving to the default one.
    for (const auto& curve : curves_)
        if (curve->layer() == layer)
            curve->setLayer(defaultLayer_);
    layers_.erase(std::remove(layers_.begin(), layers_.end(), layer), layers_.end());
    // A channel of a layer gone would be saved with the document and would shift the channels that the blend and
    // motion editor finds by the layers' order.
    for (const auto& transition : transitions())
        transition->updateMotionChannels();
    didChange();
}

void VLMorphTarget::undoableInsertLayer(const std::shared_ptr<VLLayer>& layer, uint64_t index,
                                        const std::vector<std::shared_ptr<VLCurve>>& curves,
                                        const LayerMotionChannels& channels) {
    if (!layer || index < 1 || index > layers_.size() + 1)
        return;
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = VLRetained(this), layer] { self->undoableRemoveLayer(layer); });
    insertObjectInLayersAtIndex(layer, index);
    // The order matters: the layer must belong to the target before curves move onto it, and the
    // recorded channels go in last, after the insertion has updated the transitions' channels.
    for (const auto& curve : curves)
        curve->setLayer(layer);
    for (const auto& [transition, channel] : channels)
        transition->setMotionChannelForLayer(layer, channel);
    didChange();
}

// Together with undoableInsertLayer this forms an undo and redo pair, each registering the other.
// A layer that is not among the further ones, the default layer included, is ignored.
void VLMorphTarget::undoableRemoveLayer(const std::shared_ptr<VLLayer>& layer) {
    const auto at = std::find(layers_.begin(), layers_.end(), layer);
    if (!layer || at == layers_.end())
        return;
    const uint64_t index = static_cast<uint64_t>(at - layers_.begin()) + 1;
    // Curves and channels are collected before the removal, which moves the curves to the default
    // layer and updates the channels. Afterwards neither could be found by this layer.
    std::vector<std::shared_ptr<VLCurve>> curves;
    for (const auto& curve : curves_)
        if (curve->layer() == layer)
            curves.push_back(curve);
    LayerMotionChannels channels;
    for (const auto& transition : transitions())
        if (auto channel = transition->motionChannelForLayer(layer.get()))
            channels.emplace_back(transition, std::move(channel));
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = VLRetained(this), layer, index, curves, channels] {
            self->undoableInsertLayer(layer, index, curves, channels);
        });
    removeObjectFromLayersAtIndex(index);
}

// Only creates and names the layer; inserting it is left to the caller.
std::shared_ptr<VLLayer> VLMorphTarget::newNumberedLayer() const {
    const std::string prefix = VLLocalizedString("layer_default_name") + " - ";
    std::set<uint64_t> taken;
    auto noteNumbers = [&](const VLMorphTarget& target) {
        for (const auto& layer : target.layers()) {
            const std::string name = layer->name();
            // The name must be the prefix followed by one to nine characters. The upper limit
            // keeps std::stoull below from overflowing.
            if (name.size() <= prefix.size() || name.size() > prefix.size() + 9 ||
                name.compare(0, prefix.size(), prefix))
                continue;
            const std::string digits = name.substr(prefix.size());
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                taken.insert(std::stoull(digits));
        }
    };
    // Numbers are gathered from every target of the document, so the new name differs from theirs
    // too. Without a document only this target counts.
    if (document_)
        for (const auto& target : document_->morphTargets())
            noteNumbers(*target);
    else
        noteNumbers(*this);
    // Picks the lowest free number, filling gaps: with 1, 2 and 4 taken, the new layer gets 3.
    uint64_t number = 1;
    while (taken.count(number))
        ++number;
    auto layer = VLLayer::layer();
    layer->setName(prefix + std::to_string(number));
    return layer;
}
