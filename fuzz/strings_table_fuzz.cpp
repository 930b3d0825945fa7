// Strings tables ("key" = "value";) as found in resource bundles.
#include "NSException.h"
#include "NSStringsTable.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        NSParseStringsTable(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const NSException&) {
    }
    return 0;
}
