// Keyed archives as documents and pasteboards hold them, read with every archivable class of the base
// library, the channels and the engine registered.
#include "NSException.h"
#include "engine_archived_classes.h"
#include "NSKeyedUnarchiver.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    registerEngineArchivedClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        NSKeyedUnarchiver unarchiver(data, size);
        unarchiver.decodeObject("root");
    } catch (const NSException&) {
    }
    return 0;
}
