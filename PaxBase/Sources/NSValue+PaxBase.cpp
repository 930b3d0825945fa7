/*
 * Boxes drawing rectangles as values and unboxes them by way of NSRect, reading null as zero.
 */
#include "NSValue+PaxBase.h"

std::shared_ptr<NSValue> yk_valueWithCGRect(const CGRect& rect) {
    return NSValue::valueWithRect(YKNSRectFromCGRect(rect));
}

CGRect yk_CGRectValue(const std::shared_ptr<const NSValue>& value) {
    return value ? YKCGRectFromNSRect(value->rectValue()) : CGRect{};
}
