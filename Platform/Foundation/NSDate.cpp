/*
 * Archives a date as one double and takes the current time from the system clock, shifting its
 * 1970-based count to the 2001 reference.
 */
#include "NSDate.h"

#include "NSCoder.h"

#include <chrono>

std::shared_ptr<NSDate> NSDate::date() {
    using namespace std::chrono;
    const double since1970 = duration<double>(system_clock::now().time_since_epoch()).count();
    return dateWithTimeIntervalSince1970(since1970);
}

void NSDate::encodeWithCoder(NSCoder& coder) const { coder.encodeDouble(time_, "NS.time"); }

void NSDate::initWithCoder(NSCoder& coder) { time_ = coder.decodeDouble("NS.time"); }
