/*
 * Keeps one double on the 2001 scale and converts at the edges: the 1970 factory subtracts a fixed
 * offset and the 1970 getter adds it back.
 */
#pragma once
#include "NSObject.h"

/// A moment, as seconds since 2001-01-01 00:00:00 UTC. Keyed form: "NS.time" (double).
class NSDate : public NSObject {
public:
    NS_OBJECT_CLASS(NSDate, NSObject)

    /// Seconds between 1970-01-01 and 2001-01-01.
    static constexpr double timeIntervalBetween1970AndReferenceDate = 978307200.0;

    NSDate() = default;
    explicit NSDate(double sinceReferenceDate) : time_(sinceReferenceDate) {}
    static std::shared_ptr<NSDate> dateWithTimeIntervalSinceReferenceDate(double seconds) {
        return std::make_shared<NSDate>(seconds);
    }
    static std::shared_ptr<NSDate> dateWithTimeIntervalSince1970(double seconds) {
        // For example, 978307260 seconds since 1970 are stored as 60; moments before 2001 become
        // negative numbers.
        return std::make_shared<NSDate>(seconds - timeIntervalBetween1970AndReferenceDate);
    }
    static std::shared_ptr<NSDate> date();

    double timeIntervalSinceReferenceDate() const { return time_; }
    double timeIntervalSince1970() const { return time_ + timeIntervalBetween1970AndReferenceDate; }

    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    // A default-constructed date is the reference moment itself.
    double time_ = 0;
};
