#pragma once
#include "NSObject.h"
#include "YKChannel.h"
#include "YKChannelOwner.h"
#include "YKTimeValue.h"
#include "YKUndoProtocol.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class NSUndoManager;
class VLLayer;
class VLMorphTarget;
class YKKeyFramedChannel;
class YKTimebase;

/// Posted on the document's notification centre, with the transition as object, whenever its start or end is
/// set (also to the same value).
inline constexpr const char* VLTransitionExtentDidChangeNotification = "VLTransitionExtentDidChangeNotification";

/// An interval of a morph target (times relative to the target's start) during which the picture goes from one
/// image to the next (a morph transition) or the warp is shown (a warp transition). It carries a blend channel
/// (how far the colours have gone) and one motion channel per layer (how far that layer's shapes have gone),
/// keyframed over the transition's normalised time 0 to 1.
///
/// Ownership: the target owns its transitions (std::shared_ptr); `morphTarget()` is a plain back pointer. The
/// transition owns its channels and is their owner: they take their undo manager from it. The motion table
/// holds the layers strongly, as the archive does.
class VLMorphTransition : public NSObject, public YKChannelOwner, public YKUndoProtocol {
public:
    NS_OBJECT_CLASS(VLMorphTransition, NSObject)
    using MotionEntry = std::pair<std::shared_ptr<VLLayer>, std::shared_ptr<YKKeyFramedChannel>>;

    VLMorphTransition();
    ~VLMorphTransition() override;

    /// Keyframes (0, 0) and (1, 1), named "channel", colour 6, owned by `owner`.
    static std::shared_ptr<YKKeyFramedChannel> zeroOneChannelWithOwner(YKChannelOwner* owner);
    /// One keyframe (0, 0).
    static std::shared_ptr<YKKeyFramedChannel> zeroChannelWithOwner(YKChannelOwner* owner);

    VLMorphTarget* morphTarget() const { return morphTarget_.get(); }
    /// Stores the back pointer, then `updateMotionChannels`.
    void setMorphTarget(VLMorphTarget* target);
    /// One channel per layer of the target, in the target's layer order: stored channels are kept, new layers
    /// get a zero-to-one channel, channels of layers gone are dropped.
    void updateMotionChannels();
    /// A new zero channel for every layer of the target.
    void setMotionChannelsToZero();
    /// The channel of `layer`, or nullptr.
    std::shared_ptr<YKKeyFramedChannel> motionChannelForLayer(const VLLayer* layer) const;
    /// Puts `channel` (adopted) in the place of the channel the table holds for `layer`; nothing when the table
    /// has no entry for it or no channel is given. The target gives a layer back its channel this way when the
    /// layer's removal is undone.
    void setMotionChannelForLayer(const std::shared_ptr<VLLayer>& layer, std::shared_ptr<YKKeyFramedChannel> channel);
    /// Parallel lists in the table's order.
    const std::vector<std::shared_ptr<VLLayer>>& motionLayers() const { return motionLayersCache_; }
    const std::vector<std::shared_ptr<YKKeyFramedChannel>>& motionChannels() const { return motionChannelsCache_; }
    const std::shared_ptr<YKKeyFramedChannel>& blendChannel() const { return blendChannel_; }

    _YKTimeValue startTime() const { return startTime_; }
    _YKTimeValue endTime() const { return endTime_; }
    /// Registers the inverse unless manipulating (nothing when equal), then always posts
    /// VLTransitionExtentDidChangeNotification.
    void setStartTime(_YKTimeValue time);
    void setEndTime(_YKTimeValue time);
    _YKTimeValue savedStartTime() const { return savedStartTime_; }
    _YKTimeValue savedEndTime() const { return savedEndTime_; }

    void startManipulating() override;
    /// At most one undo action per bound, restoring the value of the start of the bracket.
    void stopManipulating() override;
    bool isManipulating() const override { return manipulating_; }

    std::shared_ptr<YKTimebase> renderTimebase() const;
    /// Snaps start and end down onto the target's current render timebase.
    void renderTimebaseChanged(const std::shared_ptr<YKTimebase>& oldTimebase);
    /// The target's undo manager (the channels use it too).
    NSUndoManager* undoManager() const override;
    /// A channel's value changed: the target redraws.
    void invalidate() override;

    std::string name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }

    /// Keyed only: "VL_morphTarget" (conditional), "VL_startTime", "VL_endTime", "VL_blendChannel",
    /// "VL_motionChannels" (a map table layer -> channel).
    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    void updateMotionCache();
    void postExtentChange();

    YKBackReference<VLMorphTarget> morphTarget_;
    std::string name_;
    _YKTimeValue startTime_ = YKTimeValueZero;
    _YKTimeValue endTime_ = YKTimeValueZero;
    _YKTimeValue savedStartTime_ = YKTimeValueZero;
    _YKTimeValue savedEndTime_ = YKTimeValueZero;
    bool manipulating_ = false;
    std::shared_ptr<YKKeyFramedChannel> blendChannel_;
    std::vector<MotionEntry> motionChannelsMap_;
    std::vector<std::shared_ptr<YKKeyFramedChannel>> motionChannelsCache_;
    std::vector<std::shared_ptr<VLLayer>> motionLayersCache_;
};
