#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

/// The sequential (typed-stream) archive format shared by NSArchiver and NSUnarchiver.
///
/// A stream starts with the streamer version 4, the signature "streamtyped" (little-endian; "typedstream" marks
/// a big-endian stream) and the system version 1000. Then come groups of values, each led by its type codes as
/// a shared string. Integers take one byte unless they need the 2- or 4-byte tag; reals are tagged; strings,
/// objects and classes are either new (tag), nil (tag) or a back-reference number. Objects carry their class
/// chain (name and version of each class up to the root) before their contents and end with a tag.
namespace NSTypedStreamFormat {
inline constexpr uint8_t streamerVersion = 4;
inline constexpr uint32_t systemVersion = 1000;
inline constexpr const char* littleEndianSignature = "streamtyped";
inline constexpr const char* bigEndianSignature = "typedstream";

inline constexpr int8_t tagInteger2 = -127;
inline constexpr int8_t tagInteger4 = -126;
inline constexpr int8_t tagFloatingPoint = -125;
inline constexpr int8_t tagNew = -124;
inline constexpr int8_t tagNil = -123;
inline constexpr int8_t tagEndOfObject = -122;
/// Bytes from -128 to -111 are tags; back-references count up from -110.
inline constexpr int8_t lastTag = -111;
inline constexpr int32_t firstReference = -110;

inline bool isTag(int8_t head) { return head <= lastTag; }

/// Size in bytes of the C value behind a single type code (c C B s S i I l L q Q f d), 0 for other codes.
/// "l" and "L" are 32-bit, as in the archives of the platform.
inline std::size_t sizeOfType(char type) {
    switch (type) {
    case 'c':
    case 'C':
    case 'B':
        return 1;
    case 's':
    case 'S':
        return 2;
    case 'i':
    case 'I':
    case 'l':
    case 'L':
    case 'f':
        return 4;
    case 'q':
    case 'Q':
    case 'd':
        return 8;
    default:
        return 0;
    }
}

inline bool isIntegerType(char type) { return type != 'f' && type != 'd' && sizeOfType(type) != 0; }
inline bool isUnsignedType(char type) { return type == 'C' || type == 'S' || type == 'I' || type == 'L' || type == 'Q'; }

/// "[<count><type>]", the code of a fixed array.
inline std::string arrayType(std::size_t count, char type) { return "[" + std::to_string(count) + type + "]"; }
} // namespace NSTypedStreamFormat
