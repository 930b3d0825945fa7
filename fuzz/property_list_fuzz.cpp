// Property lists (XML and binary), as the settings file is read.
#include "NSException.h"
#include "NSPropertyListValue.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        NSPropertyListValueFromData(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const NSException&) {
    }
    return 0;
}
