#pragma once
#include "NSObject.h"
#include "YKChannel.h"
#include "YKTimeValue.h"
#include "YKUndoProtocol.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NSUndoManager;
class PMTexture;
class VLCurve;
class VLDocument;
class VLMorphTarget;
class YKTimebase;

/// Posted on the document's notification centre, with the stack as object, before the warp stack's animated
/// flag changes (observers still read the old value).
inline constexpr const char* VLStackAnimatedDidChangeNotification = "VLStackAnimatedDidChangeNotification";

/// The Shift key in an event's modifier flags: the stack menu's actions then apply to all of the target's curves
/// instead of the selected ones.
inline constexpr uint64_t VLShiftKeyMask = 0x20000;

/// The stack menu's items, for their validation.
enum class VLStackAction {
    createKeys,
    deleteKeys,
    copyKeyframesFrom,
    setKeyframesFrom,
    createWarpKeys,
    activateCurves,
    deactivateCurves,
    setFloatingCurves,
    setFixedCurves,
    setKey,
    unsetKey,
    addWarp,
    removeWarp,
    moveUp,
    moveDown,
    trackNext,
    trackPrevious,
    action
};

/// The time placement of one image (or movie) of a morph target: which texture it stands for, the timebase of
/// its times and its offset from the target's start. It converts times between the document's editing time,
/// the render time and its own stack time, on which the point tracks of that image live. The target holds one
/// stack per texture, in texture order, and a last stack, the warp stack.
///
/// Ownership: the target owns its stacks (std::shared_ptr); `morphTarget()` is a plain back pointer (the
/// target outlives its stacks). The collection-view item is the user interface's and is not owned either.
class VLStack : public NSObject, public YKUndoProtocol {
public:
    NS_OBJECT_CLASS(VLStack, NSObject)

    explicit VLStack(VLMorphTarget* target = nullptr);
    ~VLStack() override;
    static std::shared_ptr<VLStack> stackWithMorphTarget(VLMorphTarget* target);

    VLMorphTarget* morphTarget() const { return morphTarget_.get(); }
    void setMorphTarget(VLMorphTarget* target);
    VLDocument* document() const;
    std::shared_ptr<YKTimebase> renderTimebase() const;
    NSUndoManager* undoManager() const;

    /// The texture index; the texture count for the warp stack; -1 while unassigned.
    int32_t index() const { return index_; }
    void setIndex(int32_t index) { index_ = index; }
    void setIndexNoNotifying(int32_t index) { index_ = index; }
    std::string name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    /// "VLStack (0x...), <name>, <index>".
    std::string description() const;

    bool isWarp() const;
    bool isMovie() const;
    bool isImage() const { return !isWarp() && !isMovie(); }
    bool isFirst() const { return index_ == 0; }
    bool isLast() const;
    /// The target's texture at the index; nullptr for the warp stack and an unassigned stack.
    std::shared_ptr<PMTexture> texture() const;
    /// Warp stack: the render timebase when animated, else the zero timebase. Others: the texture's timebase.
    std::shared_ptr<YKTimebase> timebase() const;
    /// The target's start plus the offset; the warp stack ignores its offset.
    _YKTimeValue timebaseOffset() const;

    _YKTimeValue timeOffset() const { return timeOffset_; }
    /// Registers its inverse unless manipulating; nothing when the offset is equal.
    void setTimeOffset(_YKTimeValue offset);
    _YKTimeValue savedTimeOffset() const { return savedTimeOffset_; }
    bool animated() const { return animated_; }
    /// Posts VLStackAnimatedDidChangeNotification, then stores; not undoable.
    void setAnimated(bool animated);

    void startManipulating() override;
    /// One undo action restores the offset of the start of the bracket.
    void stopManipulating() override;
    bool isManipulating() const override { return manipulating_; }
    /// Snaps the offset down onto the target's current render timebase.
    void renderTimebaseChanged(const std::shared_ptr<YKTimebase>& oldTimebase);

    // ---- time maps: editing times snap up onto the editing timebase, stack times down onto this one ----
    _YKTimeValue editingTimeFromStackTime(_YKTimeValue time) const;
    _YKTimeValue stackTimeFromEditingTime(_YKTimeValue time) const;
    _YKTimeValue stackTimeFromRenderTime(_YKTimeValue time) const;

    // ---- stack menu actions: each is one undo step, over the document's time selection, applied to the
    // target's selected curves, or to all of them when `modifierFlags` holds VLShiftKeyMask ----
    std::vector<std::shared_ptr<VLCurve>> curvesForAction(uint64_t modifierFlags) const;
    /// Keys every frame of the selection on this stack at the curves' current positions.
    void createKeys(uint64_t modifierFlags);
    void deleteKeys(uint64_t modifierFlags);
    void copyKeysFrom(int32_t source, int32_t destination, uint64_t modifierFlags);
    void setKeysFrom(int32_t source, int32_t destination, uint64_t modifierFlags);
    /// From the stack numbered by the menu item's tag onto this one.
    void copyKeyframesFrom(int32_t senderTag, uint64_t modifierFlags);
    void setKeyframesFrom(int32_t senderTag, uint64_t modifierFlags);
    /// Freezes the morph's in-between shape at the editing time into each curve's warp track.
    void createWarpKeys(uint64_t modifierFlags);
    void activateCurves(uint64_t modifierFlags);
    void deactivateCurves(uint64_t modifierFlags);
    void setFloatingCurves(uint64_t modifierFlags);
    void setFixedCurves(uint64_t modifierFlags);
    void setKey(uint64_t modifierFlags);
    void unsetKey(uint64_t modifierFlags);
    void addWarp();
    void removeWarp();
    /// Swaps the image with the one before (after); nothing for the first (last) image.
    void moveUp();
    void moveDown();
    void action();
    /// Tracking curves through a movie's frames is not built: these change nothing, and their menu entries are
    /// never enabled.
    void trackWithRefTime(_YKTimeValue, _YKTimeValue) {}
    void trackNext() {}
    void trackPrevious() {}
    /// Whether the menu item is enabled: the curve actions need curves to act on, removing a warp needs a selected
    /// warp transition, tracking never applies.
    bool validateUserInterfaceItem(VLStackAction action, uint64_t modifierFlags) const;

    void* collectionViewItem() const { return collectionViewItem_; }
    void setCollectionViewItem(void* item) { collectionViewItem_ = item; }

    /// Keyed only: "VL_morphTarget" (conditional), "VL_animated", "VL_timeOffset". Name and index are
    /// assigned again by the target after reading.
    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    YKBackReference<VLMorphTarget> morphTarget_;
    _YKTimeValue timeOffset_ = YKTimeValueZero;
    _YKTimeValue savedTimeOffset_ = YKTimeValueZero;
    bool manipulating_ = false;
    bool animated_ = false;
    std::shared_ptr<YKTimebase> cachedZeroTimebase_;
    std::string name_ = "No Name";
    int32_t index_ = -1;
    void* collectionViewItem_ = nullptr;
};
