#pragma once
#include "NSGeometry.h"
#include "NSValue.h"

#include <memory>

/// A value boxing the rectangle, readable with NSValue::rectValue (and archived as a rectangle).
std::shared_ptr<NSValue> yk_valueWithCGRect(const NSRect& rect);
/// The rectangle in the value; the zero rectangle for no value.
NSRect yk_CGRectValue(const std::shared_ptr<const NSValue>& value);
