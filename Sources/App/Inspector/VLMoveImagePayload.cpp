/*
 * Writes a dragged row number as an XML property list and reads it back, answering nullopt for
 * malformed input.
 */
#include "VLMoveImagePayload.h"

#include "NSException.h"
#include "NSPropertyListValue.h"

std::string VLMoveImagePayloadForRow(uint32_t row) {
    return NSPropertyListXMLFromValue(NSPropertyListValue(static_cast<long long>(row)));
}

std::optional<uint32_t> VLMoveImageRowFromPayload(const std::string& bytes) {
    try {
        const NSPropertyListValue value = NSPropertyListValueFromData(bytes);
        const auto* row = value.get<std::int64_t>();
        // Checked before narrowing: 4294967296 would otherwise wrap to row 0.
        if (!row || *row < 0 || *row > std::int64_t(UINT32_MAX))
            return std::nullopt;
        return static_cast<uint32_t>(*row);
    } catch (const NSException&) {
        return std::nullopt;
    }
}
