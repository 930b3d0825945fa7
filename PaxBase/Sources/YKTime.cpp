#include "YKTime.h"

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

std::shared_ptr<YKTime> YKTime::copy() const {
    return std::make_shared<YKTime>(timeValue_);
}

std::string YKTime::description() const {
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
