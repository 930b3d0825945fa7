// Property lists read as lens models: any list must give a model (wrong types read as 0), and rescaling and
// mapping points through it must neither crash nor trap on NaN or infinite numbers.
#include "NSException.h"
#include "NSPropertyListValue.h"
#include "YKCameraDistortion.h"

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
        YKCameraDistortion lens(*dict);
        (void)lens.undistort(lens.distort({100, 200}));
        (void)lens.distortRect(CGRectMake(0, 0, lens.sx, lens.sy));
        if (auto scaled = lens.distortionForImageSize({640, 480}))
            (void)scaled->propertyList();
        (void)lens.description();
    } catch (const NSException&) {
    }
    return 0;
}
