// The row of an image dragged inside an image table, as a drop hands its bytes over (from anywhere).
#include "VLMoveImagePayload.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader answers nothing for bad bytes; any exception, crash or sanitizer report is a finding.
    const auto row = VLMoveImageRowFromPayload(std::string(reinterpret_cast<const char*>(data), size));
    if (row && VLMoveImageRowFromPayload(VLMoveImagePayloadForRow(*row)) != row)
        __builtin_trap();
    return 0;
}
