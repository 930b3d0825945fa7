#pragma once
#include "NSGeometry.h"
#include "NSObject.h"

/// A boxed point, size or rectangle. Keyed form: "NS.special" (1 point, 2 size, 3 rect) with "NS.pointval",
/// "NS.sizeval" or "NS.rectval" holding the text form of NSGeometry.h.
class NSValue : public NSObject {
public:
    NS_OBJECT_CLASS(NSValue, NSObject)

    enum class Kind { Point = 1, Size = 2, Rect = 3 };

    NSValue() = default;
    static std::shared_ptr<NSValue> valueWithPoint(const NSPoint& point);
    static std::shared_ptr<NSValue> valueWithSize(const NSSize& size);
    static std::shared_ptr<NSValue> valueWithRect(const NSRect& rect);

    Kind kind() const { return kind_; }
    NSPoint pointValue() const { return rect_.origin; }
    NSSize sizeValue() const { return rect_.size; }
    NSRect rectValue() const { return rect_; }

    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    Kind kind_ = Kind::Rect;
    NSRect rect_;
};
