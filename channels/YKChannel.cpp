/*
 * Keeps what channels share: name, colour, unit, one cached value with its time, and links back to
 * group and owner. updateForTime fills the cache and value() reads it; after an invalidation
 * value() evaluates again at the last update time. Undo actions go through the owner to its undo
 * manager. Archiving has a keyed and a sequential form, and the sequential one must be read in the
 * order it was written.
 */
#include "YKChannel.h"

#include "NSCoder.h"
#include "NSNotificationCenter.h"
#include "NSUndoManager.h"
#include "YKChannelEditUndo.h"
#include "YKChannelGroup.h"
#include "YKChannelSequentialCoding.h"
#include "YKUnitController.h"

#include <typeinfo>

namespace {
/// The shared handle of an object known by plain pointer, for conditional archiving; nullptr when it is
/// no archivable object held by a shared_ptr.
NSObjectPtr archivableHandle(NSObject* object) {
    return object ? object->weak_from_this().lock() : nullptr;
}
} // namespace

YKChannel::YKChannel(std::string name) : name_(std::move(name)) {}

YKChannel::~YKChannel() = default;

YKChannelColor YKChannel::defaultChannelColor(int32_t index) {
    switch (index) {
    case 0:
        return {1, 0, 1, 1};
    case 1:
        return {1, 1, 0, 1};
    case 2:
        return {0, 1, 1, 1};
    case 3:
        return {1, 0, 0, 1};
    case 4:
        return {0, 1, 0, 1};
    case 5:
        return {0, 0, 1, 1};
    case 6:
        return {0, 0, 0, 1};
    default:
        return {1, 1, 1, 1};
    }
}

bool YKChannel::initWithChannel(const YKChannel& other) {
    if (typeid(other) != typeid(*this))
        return false;
    name_ = other.name_;
    colorIndex_ = other.colorIndex_;
    unitType_ = other.unitType_;
    return true;
}

void YKChannel::setValue(float /*value*/, const YKTime& /*time*/) {
    YKChannelSettingDidChange(*this);
}

float YKChannel::valueForTime(const YKTime& /*time*/) const {
    return 0.0f;
}

float YKChannel::value() const {
    if (valid_)
        return cachedValue_;
    // Being const, this does not fill the cache: until the next updateForTime each call evaluates
    // anew.
    return valueForTime(YKTime(updateTime_.value_or(YKTimeValueZero)));
}

float YKChannel::valueInUserUnitForTime(const YKTime& time) const {
    return convertValueToUserUnit(valueForTime(time));
}

float YKChannel::valueInUserUnit() const {
    return convertValueToUserUnit(value());
}

float YKChannel::convertValueToUserUnit(float value) const {
    // The cache holds internal units and conversion happens on reading, so a change of the user's
    // unit needs no invalidation.
    const YKUnitController& units = YKUnitController::sharedUnitController();
    if (unitType_ == YKChannelUnitAngle)
        return static_cast<float>(units.convertAngleFromInternalUnit(value));
    if (unitType_ == YKChannelUnitLength)
        return static_cast<float>(units.convertLengthFromInternalUnit(value));
    return value;
}

float YKChannel::convertValueFromUserUnit(float value) const {
    const YKUnitController& units = YKUnitController::sharedUnitController();
    if (unitType_ == YKChannelUnitAngle)
        return static_cast<float>(units.convertAngleToInternalUnit(value));
    if (unitType_ == YKChannelUnitLength)
        return static_cast<float>(units.convertLengthToInternalUnit(value));
    return value;
}

void YKChannel::updateForTime(const YKTime& time) {
    // Both tests are needed: updateTime_ survives an invalidation, so an equal time alone does not
    // mean that the cached value is current.
    if (valid_ && updateTime_ && YKT_EQ(time.timeValue(), *updateTime_))
        return;
    updateTime_ = time.timeValue();
    cachedValue_ = valueForTime(time);
    setValid(true);
}

void YKChannel::didChange() {
    // The cache is not touched here, so it must be invalidated before this call, or an observer
    // that reads value() gets the old number.
    if (notifiesChanges_)
        NSNotificationCenter::defaultCenter().postNotificationName(YKM_ChannelChanged, this);
}

void YKChannel::setChannelGroup(YKChannelGroup* group) {
    channelGroup_.set(group, group);
}

void YKChannel::setOwner(YKChannelOwner* owner) {
    // An owner that is no NSObject, or is not yet held by a shared_ptr (as inside its own
    // constructor), is kept as a plain pointer whose end goes unnoticed.
    owner_.set(owner, dynamic_cast<NSObject*>(owner));
}

NSUndoManager* YKChannel::undoManager() const {
    YKChannelOwner* owner = owner_.get();
    return owner ? owner->undoManager() : nullptr;
}

void YKChannel::registerUndo(std::function<void()> action) {
    if (NSUndoManager* manager = undoManager())
        manager->registerUndoWithTarget(this, std::move(action));
}

std::shared_ptr<YKChannel> YKChannel::copy() const {
    return nullptr;
}

void YKChannel::encodeWithCoder(NSCoder& coder) const {
    if (!coder.allowsKeyedCoding()) {
        // There are no keys here, so this order is the format. The owner is not part of this form.
        YKEncodeSequentialString(coder, name_);
        coder.encodeInt32Value(colorIndex_);
        coder.encodeConditionalObject(archivableHandle(channelGroup()));
        coder.encodeInt32Value(unitType_);
        return;
    }
    coder.encodeString(name_, "name");
    coder.encodeInt32(colorIndex_, "colorIndex");
    coder.encodeConditionalObject(archivableHandle(channelGroup()), "channelGroup");
    coder.encodeInt32(unitType_, "unitType");
    coder.encodeConditionalObject(archivableHandle(dynamic_cast<NSObject*>(owner())), "owner");
}

void YKChannel::initWithCoder(NSCoder& coder) {
    if (!coder.allowsKeyedCoding()) {
        // Version 0 streams hold name and colour, version 1 adds the group, version 2 the unit type.
        const int version = coder.versionForClassName("YKChannel");
        const auto name = YKDecodeSequentialString(coder, "channel name");
        name_ = name ? name->value() : std::string();
        colorIndex_ = coder.decodeInt32Value();
        setChannelGroup(nullptr);
        // A negative version is read as the newest layout. Version 1, for instance, takes the
        // group from the stream but not the unit, which becomes YKChannelUnitNone; reading a field
        // that was not written would shift those that follow.
        if (version < 0 || version >= 1) {
            const NSObjectPtr group = coder.decodeObject();
            setChannelGroup(dynamic_cast<YKChannelGroup*>(group.get()));
        }
        unitType_ = version < 0 || version >= 2 ? coder.decodeInt32Value() : YKChannelUnitNone;
        setOwner(nullptr);
        updateTime_ = YKTimeValueZero;
        cachedValue_ = 0;
        valid_ = false;
        manipulating_ = false;
        // A channel read this way posts nothing until setNotifiesChanges(true), unlike one from a
        // keyed archive.
        notifiesChanges_ = false;
        return;
    }
    notifiesChanges_ = true;
    name_ = coder.decodeString("name");
    colorIndex_ = coder.decodeInt32("colorIndex");
    // Group and owner are back-references: the archive's other objects own them.
    setChannelGroup(coder.decodeObjectOfClass<YKChannelGroup>("channelGroup").get());
    unitType_ = coder.decodeInt32("unitType");
    // The decoded handle ends with this statement: if nothing else holds the owner, owner() then
    // reads as null. An object that is no YKChannelOwner also gives none.
    setOwner(dynamic_cast<YKChannelOwner*>(coder.decodeObject("owner").get()));
    updateTime_ = YKTimeValueZero;
    // cachedValue_ can keep its old number, since value() does not read it while this is false.
    valid_ = false;
    manipulating_ = false;
}
