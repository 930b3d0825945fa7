#pragma once
#include "NSObject.h"
#include "YKChannelOwner.h"
#include "YKTime.h"
#include "YKUndoProtocol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class NSUndoManager;
class YKChannelGroup;

/// Posted on the default notification centre, with the channel as object, whenever a channel changes.
inline constexpr const char* YKM_ChannelChanged = "YKM_ChannelChanged";

/// Unit types of a channel's values: metres, radians, or plain numbers (any other value; 32 by default).
enum : int32_t { YKChannelUnitLength = 0, YKChannelUnitAngle = 1, YKChannelUnitNone = 32 };

/// A non-owning reference back to the channel's group or owner. When the referenced object is held by a
/// shared_ptr, its end is noticed and the reference then reads as null: a channel read from an archive may name
/// an owner that nothing else keeps.
template <class T> class YKBackReference {
public:
    T* get() const { return tracked_ && handle_.expired() ? nullptr : pointer_; }
    /// `asObject` is the same object as an NSObject, or null when it is none.
    void set(T* pointer, NSObject* asObject) {
        pointer_ = pointer;
        handle_.reset();
        if (asObject)
            handle_ = asObject->weak_from_this();
        tracked_ = !handle_.expired();
    }

private:
    T* pointer_ = nullptr;
    std::weak_ptr<NSObject> handle_;
    bool tracked_ = false;
};

/// An RGBA colour with components in 0..1.
struct YKChannelColor {
    float red, green, blue, alpha;
    bool operator==(const YKChannelColor&) const = default;
};

/// An animated float parameter: a value that is a function of time. The base of every kind of channel carries
/// the name, colour and unit, a one-entry cache of the value at one time, the change notification, the undo
/// manager borrowed from the owner, and the manipulation bracket. Values are in internal units (metres,
/// radians). Main thread only.
class YKChannel : public NSObject, public YKUndoProtocol {
public:
    NS_OBJECT_CLASS(YKChannel, NSObject)

    explicit YKChannel(std::string name = "no name");
    ~YKChannel() override;

    /// A new channel of class T named `name` holding `initialValue` at time 0 (for a keyframed channel: one
    /// keyframe (0, value)), in the colour `colorIndex`.
    template <class T>
    static std::shared_ptr<T> channelWithName(const std::string& name, float initialValue, int32_t colorIndex) {
        auto channel = std::make_shared<T>(name);
        channel->setValue(initialValue, *YKTime::timeWithReal(0));
        channel->setChannelColorIndex(colorIndex);
        return channel;
    }
    /// A new T set up from `other`, or nullptr unless `other` is exactly of class T (a subclass does not
    /// count). Name, colour, unit and the kind's own state are copied; group and owner are not.
    template <class T> static std::shared_ptr<T> channelWithChannel(const YKChannel& other) {
        auto channel = std::make_shared<T>();
        return channel->initWithChannel(other) ? channel : nullptr;
    }

    /// 0 magenta, 1 yellow, 2 cyan, 3 red, 4 green, 5 blue, 6 black, any other white.
    static YKChannelColor defaultChannelColor(int32_t index);

    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    int32_t channelColorIndex() const { return colorIndex_; }
    void setChannelColorIndex(int32_t index) { colorIndex_ = index; }
    YKChannelColor channelColor() const { return defaultChannelColor(colorIndex_); }
    int32_t unitType() const { return unitType_; }
    void setUnitType(int32_t unitType) { unitType_ = unitType; }

    /// Stores the value (each kind its own way), then invalidates the cache, tells the owner and posts the
    /// change. The base class only does the second half.
    virtual void setValue(float value, const YKTime& time);
    /// The value at a time; 0 in the base class.
    virtual float valueForTime(const YKTime& time) const;
    /// The cached value when valid, else the value at the last update time (time 0 when never updated).
    float value() const;
    /// The value converted to the user's unit (angles to the default angle unit, lengths to the default
    /// length unit, other unit types unchanged).
    float valueInUserUnitForTime(const YKTime& time) const;
    float valueInUserUnit() const;
    float convertValueToUserUnit(float value) const;
    float convertValueFromUserUnit(float value) const;

    bool isValid() const { return valid_; }
    void setValid(bool valid) { valid_ = valid; }
    void invalidate() { setValid(false); }
    /// Caches the value at `time` unless it is already cached for an equal time.
    void updateForTime(const YKTime& time);
    virtual bool dependsOnTime() const { return true; }
    /// Posts YKM_ChannelChanged when `notifiesChanges` is on.
    void didChange();
    bool notifiesChanges() const { return notifiesChanges_; }
    void setNotifiesChanges(bool notifies) { notifiesChanges_ = notifies; }

    YKChannelGroup* channelGroup() const { return channelGroup_.get(); }
    /// Kept in step by the group's own operations; not owned.
    void setChannelGroup(YKChannelGroup* group);
    YKChannelOwner* owner() const { return owner_.get(); }
    /// Not owned: the owner outlives the channel or clears itself first.
    void setOwner(YKChannelOwner* owner);
    /// The owner's undo manager, or nullptr.
    NSUndoManager* undoManager() const;

    void startManipulating() override { manipulating_ = true; }
    void stopManipulating() override { manipulating_ = false; }
    bool isManipulating() const override { return manipulating_; }

    /// A copy of the channel; nullptr in the base class.
    virtual std::shared_ptr<YKChannel> copy() const;

    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

    /// Sets this fresh channel up from `other`; false (and nothing changed) unless `other` is exactly of this
    /// channel's class. Kinds extend it with their own state.
    virtual bool initWithChannel(const YKChannel& other);

protected:
    /// Registers `action` with the owner's undo manager, if any. Actions capture `retainedSelf()` so that the
    /// channel stays alive while they wait on the undo stack.
    void registerUndo(std::function<void()> action);
    /// A shared handle on this channel, or a non-owning one when the channel is not held by a shared_ptr.
    template <class T> std::shared_ptr<T> retainedSelf() {
        if (std::shared_ptr<NSObject> strong = weak_from_this().lock())
            return std::static_pointer_cast<T>(strong);
        return std::shared_ptr<T>(static_cast<T*>(this), [](T*) {});
    }

private:
    std::string name_;
    YKBackReference<YKChannelGroup> channelGroup_;
    YKBackReference<YKChannelOwner> owner_;
    int32_t colorIndex_ = 0;
    bool valid_ = false;
    std::optional<_YKTimeValue> updateTime_;
    float cachedValue_ = 0;
    bool manipulating_ = false;
    bool notifiesChanges_ = true;
    int32_t unitType_ = YKChannelUnitNone;
};
