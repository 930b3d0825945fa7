#pragma once
#include "YKChannel.h"

/// A channel with one value at every time.
class YKConstantChannel : public YKChannel {
public:
    NS_OBJECT_CLASS(YKConstantChannel, YKChannel)

    explicit YKConstantChannel(std::string name = "no name") : YKChannel(std::move(name)) {}

    /// Stores the constant (the time does not matter), then invalidates and posts the change.
    void setValue(float value, const YKTime& time) override;
    float valueForTime(const YKTime& time) const override;
    bool initWithChannel(const YKChannel& other) override;
    /// A plain new constant channel ("no name", colour 0, no unit) holding the same constant.
    std::shared_ptr<YKChannel> copy() const override;

    /// Keyed: the base keys, then "constValue" as a double.
    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    float constValue_ = 0;
};
