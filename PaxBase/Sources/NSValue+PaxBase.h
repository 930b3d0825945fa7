#pragma once
#include "CGGeometry.h"
#include "NSGeometry.h"
#include "NSValue.h"

#include <memory>

/// The drawing layer's rectangles and the archive's rectangles hold the same four doubles.
inline NSRect YKNSRectFromCGRect(const CGRect& r) { return {{r.origin.x, r.origin.y}, {r.size.width, r.size.height}}; }
inline CGRect YKCGRectFromNSRect(const NSRect& r) { return {{r.origin.x, r.origin.y}, {r.size.width, r.size.height}}; }

/// A value boxing the rectangle, readable with NSValue::rectValue (and archived as a rectangle).
std::shared_ptr<NSValue> yk_valueWithCGRect(const CGRect& rect);
/// The rectangle in the value; the zero rectangle for no value.
CGRect yk_CGRectValue(const std::shared_ptr<const NSValue>& value);
