#include "NSValue+PaxBase.h"

std::shared_ptr<NSValue> yk_valueWithCGRect(const NSRect& rect) { return NSValue::valueWithRect(rect); }

NSRect yk_CGRectValue(const std::shared_ptr<const NSValue>& value) { return value ? value->rectValue() : NSRect{}; }
