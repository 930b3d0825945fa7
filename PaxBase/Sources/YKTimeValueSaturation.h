#pragma once
#include "YKTimeValue.h"

// Conversions shared by the time model's implementation files: results that leave the 64-bit range become the
// infinity of their sign and NaN becomes the undefined time, instead of wrapping or undefined behaviour.

/// {value, scale, ordinary}, or an infinity when value does not fit 64 bits.
_YKTimeValue YKTimeValueFromWide(__int128 value, int32_t scale);
/// {trunc(units), scale, ordinary}; NaN gives undefined, values beyond 64 bits an infinity.
_YKTimeValue YKTimeValueFromDoubleUnits(double units, int32_t scale);
