// Typed-stream (sequential) archives: the oldest documents and the channels' sequential form, read with every
// archivable class of the base library, the channels and the engine registered.
#include "NSException.h"
#include "engine_archived_classes.h"
#include "NSUnarchiver.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    registerEngineArchivedClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        NSUnarchiver::unarchiveObjectWithData(std::vector<uint8_t>(data, data + size));
    } catch (const NSException&) {
    }
    return 0;
}
