#pragma once
#include "NSCoder.h"
#include "YKTimeValue.h"

#include <string>

// Keyed-coder helpers for the time model's binary fields. The byte order is fixed, whatever the host:
// time values as 16 little-endian bytes (value, scale, kind), vectors as two big-endian IEEE-754 doubles.

/// Name of the exception raised when a stored time value or vector does not have exactly 16 bytes.
inline constexpr const char* YKTimeValueEncodingMismatch = "YKTimeValue encoding mismatch";

/// Writes the 16-byte stored form of the time value as a byte block under the key.
void yk_encodeTimeValue(NSCoder& coder, _YKTimeValue timeValue, const std::string& key);
/// Reads it back; any length but 16 (an absent key reads as 0) raises "YKTimeValue encoding mismatch".
_YKTimeValue yk_decodeTimeValueForKey(NSCoder& coder, const std::string& key);
/// Writes two doubles as 16 bytes, each big-endian.
void yk_encodeVector2(NSCoder& coder, const double vector[2], const std::string& key);
/// Reads two doubles back; any length but 16 raises "YKTimeValue encoding mismatch" and leaves `vector` as is.
void yk_decodeVector2(NSCoder& coder, double vector[2], const std::string& key);

/// Raises "Keyed coding required" unless the coder is keyed (the time classes have no sequential form).
void yk_requireKeyedCoding(const NSCoder& coder);
