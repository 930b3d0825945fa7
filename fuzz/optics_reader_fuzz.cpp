// Picture bytes read for their camera metadata: damaged files give no descriptor, never a crash.
#include "NSException.h"
#include "YKOpticsDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        if (auto descriptor = YKOpticsDescriptor::opticsDescriptorWithImageData(std::span(data, size)))
            (void)descriptor->signature();
    } catch (const NSException&) {
    }
    return 0;
}
