// The image filter's settings file, as the package reader hands it over.
#include "VLDocument.h"
#include "VLImageFilter.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VLDocument document;
    VLImageFilter filter(document);
    filter.readFromData(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
