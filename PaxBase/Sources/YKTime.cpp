/*
 * Wraps a time value as an object that can be compared, printed and archived. Input in float
 * seconds goes through millisecondsFromSeconds, whether from a factory, a setter or an old
 * archive, so it is rounded the same way each time. Values given as _YKTimeValue are stored as
 * they are.
 */
#include "YKTime.h"

#include "NSCoder+PaxBase.h"

#include <cstdio>

namespace {
_YKTimeValue millisecondsFromSeconds(float seconds) {
    return YKTimeValueMakeWithSeconds(1000, double(seconds));
}
} // namespace

YKTime::YKTime() : timeValue_(YKTimeValueZeroWithScale(1000)) {}
YKTime::YKTime(_YKTimeValue timeValue) : timeValue_(timeValue) {}
YKTime::~YKTime() = default;

std::shared_ptr<YKTime> YKTime::timeWithTimeValue(_YKTimeValue timeValue) {
    return std::make_shared<YKTime>(timeValue);
}

std::shared_ptr<YKTime> YKTime::timeWithSeconds(float seconds) {
    return std::make_shared<YKTime>(millisecondsFromSeconds(seconds));
}

std::shared_ptr<YKTime> YKTime::zeroTime() {
    return std::make_shared<YKTime>(YKTimeValueZero);
}

float YKTime::seconds() const {
    return float(YKTimeValueGetSeconds(timeValue_));
}

void YKTime::setSeconds(float seconds) {
    timeValue_ = millisecondsFromSeconds(seconds);
}

bool YKTime::isEqualTo(const YKTime* other) const {
    return other && YKT_EQ(timeValue_, other->timeValue_);
}

// The cast gives null for null and for other classes, and isEqualTo answers false to that.
bool YKTime::isEqual(const NSObject* object) const {
    return isEqualTo(dynamic_cast<const YKTime*>(object));
}

// The result is a plain YKTime, even when called on a derived object.
std::shared_ptr<YKTime> YKTime::copy() const {
    return std::make_shared<YKTime>(timeValue_);
}

std::string YKTime::description() const {
    // Infinities have no finite seconds to print, so the special field is examined before the
    // number.
    switch (timeValue_.special) {
    case YKTimeSpecialNegativeInfinity:
        return "-Inf";
    case YKTimeSpecialPositiveInfinity:
        return "+Inf";
    case YKTimeSpecialNone:
    case YKTimeSpecialZero:
        break;
    default:
        return "Undef";
    }
    if (YKTimeValueIsZero(timeValue_))
        return "0";
    char text[64];
    std::snprintf(text, sizeof text, "%fs", double(seconds()));
    return text;
}

void YKTime::encodeWithCoder(NSCoder& coder) const {
    yk_requireKeyedCoding(coder);
    yk_encodeTimeValue(coder, timeValue_, "YKTimeValue");
}

// Keys are tried from the newest format to the oldest, and the first one present decides. A "time"
// of 1.2345 is narrowed to float and becomes 1234 ms.
void YKTime::initWithCoder(NSCoder& coder) {
    yk_requireKeyedCoding(coder);
    timeValue_ = {0, 0, YKTimeSpecialNone}; // what an archive without any time key reads as: zero
    if (coder.containsValueForKey("YKTimeValue"))
        timeValue_ = yk_decodeTimeValueForKey(coder, "YKTimeValue");
    else if (coder.containsValueForKey("time"))
        timeValue_ = millisecondsFromSeconds(float(coder.decodeDouble("time")));
    else if (coder.containsValueForKey("YKTime_timeScale"))
        timeValue_ = YKTimeValueMake(coder.decodeInt32("YKTime_timeScale"), coder.decodeInt64("YKTime_timeValue"));
}
