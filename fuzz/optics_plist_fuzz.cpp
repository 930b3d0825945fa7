// Property lists read as optics descriptors: wrong types and missing keys give empty fields, never a crash.
#include "NSException.h"
#include "NSPropertyListValue.h"
#include "YKOpticsDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const NSPropertyListValue value =
            NSPropertyListValueFromData(std::string(reinterpret_cast<const char*>(data), size));
        const auto* dict = value.get<NSPropertyListDictionary>();
        if (!dict)
            return 0;
        YKOpticsDescriptor descriptor(*dict);
        (void)descriptor.signature();
        (void)descriptor.isEqual(descriptor);
        (void)descriptor.propertyList();
        (void)descriptor.description();
    } catch (const NSException&) {
    }
    return 0;
}
