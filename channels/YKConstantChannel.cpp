/*
 * Keeps one float that answers every time query and carries it through copying and archiving.
 */
#include "YKConstantChannel.h"

#include "NSCoder.h"


void YKConstantChannel::setValue(float value, const YKTime& time) {
    // Stored before the base call posts the change, so an observer reading the channel then gets
    // the new value.
    constValue_ = value;
    YKChannel::setValue(value, time);
}

float YKConstantChannel::valueForTime(const YKTime& /*time*/) const {
    return constValue_;
}

bool YKConstantChannel::initWithChannel(const YKChannel& other) {
    if (!YKChannel::initWithChannel(other))
        return false;
    // The cast checks nothing at run time: `other` must be a YKConstantChannel here.
    constValue_ = static_cast<const YKConstantChannel&>(other).constValue_;
    return true;
}

std::shared_ptr<YKChannel> YKConstantChannel::copy() const {
    auto channel = std::make_shared<YKConstantChannel>();
    channel->constValue_ = constValue_;
    return channel;
}

void YKConstantChannel::encodeWithCoder(NSCoder& coder) const {
    YKChannel::encodeWithCoder(coder);
    if (coder.allowsKeyedCoding())
        coder.encodeDouble(constValue_, "constValue");
    else
        coder.encodeFloatValue(constValue_);
}

void YKConstantChannel::initWithCoder(NSCoder& coder) {
    // Same order as encoding, since a sequential archive has no keys to find values by.
    YKChannel::initWithCoder(coder);
    constValue_ =
        coder.allowsKeyedCoding() ? static_cast<float>(coder.decodeDouble("constValue")) : coder.decodeFloatValue();
}
