// The texture-list operations beyond insertion and removal: replacing, reversing, emptying, the placeholder
// picture a target shows while it has no picture of its own, and the timebase picked in the timeline.
#include "VLMorphTarget.h"

#include "NSBitmapImageRep.h"
#include "NSBundle.h"
#include "NSException.h"
#include "NSImage.h"
#include "NSUndoManager.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLImageTool.h"
#include "VLMorphTransition.h"
#include "VLRetained.h"
#include "VLSmartPoint.h"
#include "VLStack.h"
#include "VLUndoGroup.h"
#include "VLUndoRegistrationPause.h"
#include "YKDebug.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace {

constexpr int placeholderWidth = 640;
constexpr int placeholderHeight = 480;

std::shared_ptr<NSBitmapImageRep> readPlaceholder() {
    if (const auto path = NSBundle::mainBundle()->pathForResource(VLMorphTarget::defaultTextureRepName(), "png"))
        if (const auto image = NSImage::imageWithContentsOfFile(*path))
            if (auto rep = VLImageTool::repFromImage(*image))
                return rep;
    // Without its picture the program must still draw: a new target always needs an image.
    YKLogError("The placeholder picture {} could not be read; using a grey picture",
               VLMorphTarget::defaultTextureRepName());
    auto rep = NSBitmapImageRep::alphaFirstBitmap(placeholderWidth, placeholderHeight);
    for (int y = 0; y < placeholderHeight; ++y) {
        uint8_t* row = rep->bitmapData() + static_cast<std::size_t>(y) * rep->bytesPerRow();
        for (int x = 0; x < placeholderWidth; ++x) {
            const uint8_t argb[4] = {255, 120, 120, 120};
            std::memcpy(row + 4 * x, argb, 4);
        }
    }
    return rep;
}

} // namespace

// ---- placeholder ---------------------------------------------------------------------------------------------

std::shared_ptr<NSBitmapImageRep> VLMorphTarget::defaultTextureRep() {
    static const std::shared_ptr<NSBitmapImageRep> rep = readPlaceholder();
    return rep;
}

void VLMorphTarget::restorePlaceholderIfEmpty() {
    if (!textures_.empty())
        return;
    // Every placeholder texture holds the one shared bitmap: textures replace their bitmap, never edit it.
    auto texture = std::make_shared<PMTexture>(defaultTextureRep());
    {
        VLUndoRegistrationPause pause(undoManager());
        insertObjectInTexturesAtIndex(texture, 0);
    }
    placeholderTexture_ = texture;
    hasRealTexture_ = false;
}

// ---- the state an added, removed or moved image changes -------------------------------------------------------------

struct VLMorphTarget::TextureListState {
    std::vector<std::shared_ptr<PMTexture>> textures;
    std::vector<std::shared_ptr<VLStack>> stacks;
    std::vector<std::shared_ptr<VLMorphTransition>> morphTransitions;
    std::vector<std::shared_ptr<VLMorphTransition>> warpTransitions;
    std::vector<std::shared_ptr<VLMorphTransition>> warpsOfOnePicture;
    std::vector<std::shared_ptr<VLMorphTransition>> warpsOfSeveralPictures;
    /// Each transition's times: a transition kept between the same two images gets new ones.
    std::vector<std::pair<_YKTimeValue, _YKTimeValue>> transitionSpans;
    std::map<int32_t, int32_t> editorChannels;
    bool hasRealTexture = false;
    /// The selected transition, found again by identity: the indexes of the lists do not survive.
    std::shared_ptr<VLMorphTransition> selectedTransition;
    std::vector<std::pair<std::shared_ptr<VLSmartPoint>, std::vector<std::shared_ptr<VLPointStack>>>> pointTracks;
    /// Each curve's on/off and reference states, one per stack: they come and go with the stacks as the tracks do.
    std::vector<std::pair<std::shared_ptr<VLCurve>, VLCurve::StackStates>> curveStates;
};

std::shared_ptr<const VLMorphTarget::TextureListState> VLMorphTarget::textureListState() const {
    auto state = std::make_shared<TextureListState>();
    state->textures = textures_;
    state->stacks = stacks_;
    state->morphTransitions = morphTransitions_;
    state->warpTransitions = warpTransitions_;
    state->warpsOfOnePicture = warpsOfOnePicture_;
    state->warpsOfSeveralPictures = warpsOfSeveralPictures_;
    for (const auto& transition : transitions())
        state->transitionSpans.emplace_back(transition->startTime(), transition->endTime());
    state->editorChannels = editorChannels_;
    state->hasRealTexture = hasRealTexture_;
    state->selectedTransition = selectedTransition();
    for (const auto& point : allPoints())
        if (auto smart = std::dynamic_pointer_cast<VLSmartPoint>(point))
            state->pointTracks.emplace_back(smart, smart->stacks());
    for (const auto& curve : curves_)
        state->curveStates.emplace_back(curve, curve->copyOfStackStates());
    return state;
}

NSUndoManager* VLMorphTarget::registerTextureListUndo() {
    NSUndoManager* undo = undoManager();
    if (!undo || !undo->isUndoRegistrationEnabled())
        return nullptr;
    undo->registerUndoWithTarget(
        this, [self = VLRetained(this), state = textureListState()] { self->restoreTextureListState(state); });
    return undo;
}

void VLMorphTarget::restoreTextureListState(const std::shared_ptr<const TextureListState>& state) {
    registerTextureListUndo();
    for (const auto& texture : textures_)
        if (std::find(state->textures.begin(), state->textures.end(), texture) == state->textures.end()) {
            texture->unloadFromAllPools();
            texture->setChangeDelegate(nullptr);
        }
    prepareUpdateStacks();
    textures_ = state->textures;
    const auto delegate = std::dynamic_pointer_cast<PMTextureChangeDelegate>(weak_from_this().lock());
    for (const auto& texture : textures_)
        texture->setChangeDelegate(delegate);
    stacks_ = state->stacks;
    for (const auto& stack : stacks_)
        stack->setMorphTarget(this);
    morphTransitions_ = state->morphTransitions;
    warpTransitions_ = state->warpTransitions;
    warpsOfOnePicture_ = state->warpsOfOnePicture;
    warpsOfSeveralPictures_ = state->warpsOfSeveralPictures;
    {
        // Part of this step, not steps of their own, and told with it.
        VLUndoRegistrationPause pause(undoManager());
        retimingTransitions([&] {
            for (uint64_t i = 0; i < transitionCount() && i < state->transitionSpans.size(); ++i) {
                transitionAtIndex(i)->setStartTime(state->transitionSpans[i].first);
                transitionAtIndex(i)->setEndTime(state->transitionSpans[i].second);
            }
        });
    }
    updateTransitionNames();
    editorChannels_ = state->editorChannels;
    hasRealTexture_ = state->hasRealTexture;
    for (const auto& [point, tracks] : state->pointTracks)
        point->restoreStacks(tracks);
    for (const auto& [curve, states] : state->curveStates)
        curve->restoreAllStackStates(states);
    updateStacksFromTextures();
    setSelectedTransition(nullptr);
    if (state->selectedTransition)
        setSelectedTransition(state->selectedTransition.get());
    if (document_)
        document_->didChangeTextures();
    else
        didChange();
}

// ---- texture list --------------------------------------------------------------------------------------------

void VLMorphTarget::removeAllTextures() {
    VLUndoGroup step(undoManager());
    for (std::size_t count = textures_.size(); count > 0; --count)
        removeObjectFromTexturesAtIndex(0);
    restorePlaceholderIfEmpty();
}

void VLMorphTarget::replaceTextureAtIndex(uint64_t index, const std::shared_ptr<PMTexture>& texture) {
    if (!texture)
        NSException::raise(NSInvalidArgumentException, "VLMorphTarget: no texture to put in");
    if (index >= textures_.size() || index >= stacks_.size())
        NSException::raise(NSRangeException, "VLMorphTarget: texture index beyond the texture count");
    const std::shared_ptr<PMTexture> old = textures_[index];
    if (old == texture)
        return;
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = VLRetained(this), index, old] {
            self->replaceTextureAtIndex(index, old);
        });
    old->unloadFromAllPools();
    old->setChangeDelegate(nullptr);
    prepareUpdateStacks();
    textures_[index] = texture;
    // Undoing the replacement of the placeholder brings the placeholder back, and with it the state in which the
    // next picture replaces it rather than joining it.
    hasRealTexture_ = !(textures_.size() == 1 && texture == placeholderTexture_.lock());
    texture->setChangeDelegate(std::dynamic_pointer_cast<PMTextureChangeDelegate>(weak_from_this().lock()));
    updateStacksFromTextures();
    didChange();
}

void VLMorphTarget::reverseTextures() {
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = VLRetained(this)] { self->reverseTextures(); });
    prepareUpdateStacks();
    std::reverse(textures_.begin(), textures_.end());
    // The image stacks follow their images; the warp stack stays last.
    if (stacks_.size() > 1)
        std::reverse(stacks_.begin(), stacks_.end() - 1);
    updateStacksFromTextures();
    didChange();
}

void VLMorphTarget::reverseTexturesAndStacks() {
    VLUndoGroup step(undoManager());
    reverseTextures();
    for (const auto& curve : curves_)
        curve->reverseStacks();
    didChange();
}

void VLMorphTarget::moveTextureAndStackFrom(int64_t from, int64_t to) {
    VLUndoGroup step(undoManager());
    moveTextureFrom(from, to);
    for (const auto& curve : curves_)
        curve->moveStackFrom(from, to);
    didChange();
}

// ---- timeline ------------------------------------------------------------------------------------------------

void VLMorphTarget::setCurrentTimebaseIndex(int64_t index) {
    currentTimebaseIndex_ = index;
    // The editing time must be a legal time of the timebase now in force.
    if (document_)
        document_->fixCurrentTime();
}
