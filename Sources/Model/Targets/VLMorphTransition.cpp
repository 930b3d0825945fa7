/*
 * Keeps the two bounds of a transition, its blend channel and a table that pairs layers with
 * motion channels. A change to the table is followed by a rebuild of the two cache lists, which
 * callers read by reference. A change to a bound goes through its setter, which registers the
 * inverse, stores the value, has the target redraw and posts the extent notice. Undo manager,
 * render timebase and document are all reached through the back pointer to the target, so without
 * a target the setters just store.
 */
#include "VLMorphTransition.h"

#include "VLRetained.h"
#include "NSCoder+PaxBase.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "NSNotificationCenter.h"
#include "NSUndoManager.h"
#include "VLDocument.h"
#include "VLLayer.h"
#include "VLMorphTarget.h"
#include "YKKeyFramedChannel.h"
#include "YKTimebase.h"

#include <algorithm>

VLMorphTransition::VLMorphTransition() : blendChannel_(zeroOneChannelWithOwner(this)) {}

VLMorphTransition::~VLMorphTransition() = default;

std::shared_ptr<YKKeyFramedChannel> VLMorphTransition::zeroOneChannelWithOwner(YKChannelOwner* owner) {
    auto channel = YKChannel::channelWithName<YKKeyFramedChannel>("channel", 0, 6);
    // The keyframe goes in before the owner is set, so the channel has no owner to call while it
    // is being filled. The constructor passes a transition whose later members do not exist yet.
    channel->setValueForKeyframe(1, *YKTime::timeWithReal(1));
    channel->setOwner(owner);
    return channel;
}

std::shared_ptr<YKKeyFramedChannel> VLMorphTransition::zeroChannelWithOwner(YKChannelOwner* owner) {
    auto channel = YKChannel::channelWithName<YKKeyFramedChannel>("channel", 0, 6);
    channel->setOwner(owner);
    return channel;
}

void VLMorphTransition::setMorphTarget(VLMorphTarget* target) {
    morphTarget_.set(target, target);
    // Matches the table to the new target's layers at once. A null target leaves the table as it
    // was.
    updateMotionChannels();
}

void VLMorphTransition::updateMotionChannels() {
    VLMorphTarget* target = morphTarget();
    // Without a target there are no layers to match: keep what the table holds rather than drop every channel.
    if (!target) {
        updateMotionCache();
        return;
    }
    // Built aside because motionChannelForLayer still searches the old table while the new one
    // grows. With the table {A: a, B: b} and the target's layers C, A, the result is {C: new ramp,
    // A: a}, and b is dropped.
    std::vector<MotionEntry> updated;
    for (const std::shared_ptr<VLLayer>& layer : target->layers()) {
        std::shared_ptr<YKKeyFramedChannel> channel = motionChannelForLayer(layer.get());
        updated.emplace_back(layer, channel ? channel : zeroOneChannelWithOwner(this));
    }
    motionChannelsMap_ = std::move(updated);
    updateMotionCache();
}

void VLMorphTransition::setMotionChannelsToZero() {
    std::vector<MotionEntry> zeroed;
    // Without a target the new table stays empty and replaces the old one, unlike in
    // updateMotionChannels, which then keeps it.
    if (VLMorphTarget* target = morphTarget())
        for (const std::shared_ptr<VLLayer>& layer : target->layers())
            zeroed.emplace_back(layer, zeroChannelWithOwner(this));
    motionChannelsMap_ = std::move(zeroed);
    updateMotionCache();
}

// Has to run after each change to the table, or the lists go on showing the old channels.
// Iterators into the lists do not survive it.
void VLMorphTransition::updateMotionCache() {
    motionLayersCache_.clear();
    motionChannelsCache_.clear();
    for (const auto& [layer, channel] : motionChannelsMap_) {
        motionLayersCache_.push_back(layer);
        motionChannelsCache_.push_back(channel);
    }
}

std::shared_ptr<YKKeyFramedChannel> VLMorphTransition::motionChannelForLayer(const VLLayer* layer) const {
    for (const auto& [key, channel] : motionChannelsMap_)
        if (key.get() == layer)
            return channel;
    return nullptr;
}

void VLMorphTransition::setMotionChannelForLayer(const std::shared_ptr<VLLayer>& layer,
                                                 std::shared_ptr<YKKeyFramedChannel> channel) {
    if (!channel)
        return;
    for (auto& [key, stored] : motionChannelsMap_)
        if (key == layer) {
            // The owner is set before the move, which leaves `channel` empty. The caches hold
            // their own pointer to the replaced channel, so they are rebuilt before the target is
            // told to redraw.
            channel->setOwner(this);
            stored = std::move(channel);
            updateMotionCache();
            invalidate();
            return;
        }
}

void VLMorphTransition::postExtentChange() {
    VLMorphTarget* target = morphTarget();
    // While the target holds notices, neither this one nor the redraw in invalidate goes out, and
    // nothing here queues them for later.
    if (target && target->holdsTransitionNotices())
        return;
    if (VLDocument* doc = target ? target->document() : nullptr)
        doc->notificationCenter().postNotificationName(VLTransitionExtentDidChangeNotification, this);
}

void VLMorphTransition::setStartTime(_YKTimeValue time) {
    if (YKT_NE(time, startTime_)) {
        // Steps inside a manipulating bracket stay out of undo, since stopManipulating registers
        // the whole move. Running the action calls this setter again, which registers the opposite
        // change and so provides redo.
        if (!manipulating_)
            if (NSUndoManager* undo = undoManager())
                undo->registerUndoWithTarget(this,
                                             [self = VLRetained(this), old = startTime_] { self->setStartTime(old); });
        startTime_ = time;
        invalidate();
    }
    postExtentChange();
}

void VLMorphTransition::setEndTime(_YKTimeValue time) {
    if (YKT_NE(time, endTime_)) {
        // Each bound registers its own inverse, so moving both registers two.
        if (!manipulating_)
            if (NSUndoManager* undo = undoManager())
                undo->registerUndoWithTarget(this,
                                             [self = VLRetained(this), old = endTime_] { self->setEndTime(old); });
        endTime_ = time;
        invalidate();
    }
    postExtentChange();
}

// Brackets do not nest: a second call before the stop overwrites the saved bounds with the current
// ones, and undo would then go back only that far.
void VLMorphTransition::startManipulating() {
    savedStartTime_ = startTime_;
    savedEndTime_ = endTime_;
    manipulating_ = true;
}

void VLMorphTransition::stopManipulating() {
    // Cleared first, because the setters register undo only while it is false.
    manipulating_ = false;
    if (YKT_NE(startTime_, savedStartTime_)) {
        const _YKTimeValue reached = startTime_;
        // Puts the old value back silently so that the setter sees the whole move as one change. A
        // start dragged from 2 over 3 to 5 gives reached = 5 and startTime_ = 2, and
        // setStartTime(5) then registers a single return to 2.
        startTime_ = savedStartTime_;
        setStartTime(reached);
    }
    if (YKT_NE(endTime_, savedEndTime_)) {
        const _YKTimeValue reached = endTime_;
        endTime_ = savedEndTime_;
        setEndTime(reached);
    }
}

std::shared_ptr<YKTimebase> VLMorphTransition::renderTimebase() const {
    VLMorphTarget* target = morphTarget();
    return target ? target->renderTimebase() : nullptr;
}

void VLMorphTransition::renderTimebaseChanged(const std::shared_ptr<YKTimebase>&) {
    std::shared_ptr<YKTimebase> render = renderTimebase();
    if (!render)
        return;
    // Snapping goes through the setters, so a bound that moves is undoable and redraws. With
    // render times 0.1 apart, a start of 0.27 becomes 0.2.
    setStartTime(render->timeLowerThanOrEqualToTime(startTime_));
    setEndTime(render->timeLowerThanOrEqualToTime(endTime_));
}

NSUndoManager* VLMorphTransition::undoManager() const {
    VLMorphTarget* target = morphTarget();
    return target ? target->undoManager() : nullptr;
}

void VLMorphTransition::invalidate() {
    if (VLMorphTarget* target = morphTarget(); target && !target->holdsTransitionNotices())
        target->didChange();
}

// ---- archive -------------------------------------------------------------------------------------------------

void VLMorphTransition::encodeWithCoder(NSCoder& coder) const {
    if (!coder.allowsKeyedCoding())
        return;
    VLMorphTarget* target = morphTarget();
    // A conditional object is archived only if something else encodes it unconditionally, so a
    // transition archived alone does not pull in its target. lock() gives null for a target that
    // no shared_ptr owns.
    coder.encodeConditionalObject(target ? target->weak_from_this().lock() : nullptr, "VL_morphTarget");
    yk_encodeTimeValue(coder, startTime_, "VL_startTime");
    yk_encodeTimeValue(coder, endTime_, "VL_endTime");
    coder.encodeObject(blendChannel_, "VL_blendChannel");
    auto table = NSMapTable::make();
    for (const auto& [layer, channel] : motionChannelsMap_)
        table->setObject(channel, layer);
    coder.encodeObject(table, "VL_motionChannels");
}

void VLMorphTransition::initWithCoder(NSCoder& coder) {
    if (!coder.allowsKeyedCoding())
        return;
    startTime_ = yk_decodeTimeValueForKey(coder, "VL_startTime");
    endTime_ = yk_decodeTimeValueForKey(coder, "VL_endTime");
    morphTarget_.set(nullptr, nullptr);
    VLMorphTarget* target = coder.decodeObjectOfClass<VLMorphTarget>("VL_morphTarget").get();
    // Stored directly, since setMorphTarget would also run updateMotionChannels before the
    // channels below have been read.
    morphTarget_.set(target, target);
    blendChannel_ = coder.decodeObjectOfClass<YKKeyFramedChannel>("VL_blendChannel");
    std::vector<MotionEntry> table;
    if (auto stored = coder.decodeObjectOfClass<NSDictionary>("VL_motionChannels")) {
        for (const auto& [key, value] : stored->entries()) {
            auto layer = std::dynamic_pointer_cast<VLLayer>(key);
            auto channel = std::dynamic_pointer_cast<YKKeyFramedChannel>(value);
            // Also catches a null key or value. The member table is replaced only after the loop,
            // so raising here leaves the previous one in place.
            if (!layer || !channel)
                NSException::raise(NSInvalidUnarchiveOperationException,
                                   "VLMorphTransition: the motion table must map layers to keyframed channels");
            channel->setOwner(this);
            table.emplace_back(std::move(layer), std::move(channel));
        }
    }
    motionChannelsMap_ = std::move(table);
    // An archive without a blend channel gets the default ramp, so blendChannel() is not null
    // after a keyed read.
    if (!blendChannel_)
        blendChannel_ = zeroOneChannelWithOwner(this);
    blendChannel_->setOwner(this);
    // The table is matched to the layers by the target once it has read all of them (and checked how many
    // channels that makes); a target still being read has none yet, and matching now would drop every channel.
    updateMotionCache();
}
