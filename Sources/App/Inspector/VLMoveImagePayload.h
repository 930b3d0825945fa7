#pragma once
#include <cstdint>
#include <optional>
#include <string>

/// The private drag format of a row dragged inside one image table. It never leaves the program, but the bytes
/// of a drop may come from anywhere, so the reader trusts nothing.
inline constexpr const char* VLMoveImageType = "application/x-velora-move-image";

/// The dragged row (the image's index in its target) as a property list holding one unsigned 32-bit number.
std::string VLMoveImagePayloadForRow(uint32_t row);

/// The row of a payload; nothing when the bytes are not a property list holding one integer in 0 ... 2^32 - 1.
std::optional<uint32_t> VLMoveImageRowFromPayload(const std::string& bytes);
