// Keyed archives as documents and pasteboards hold them, read with every archivable class of the base
// library, the channels and the engine registered. What reads is archived again, and that archive must read.
// Archiving settles after one round: reading a hostile archive may fill in defaults that read back as
// something else (an empty expression reads back as none), but what our own archive of it reads as must
// archive to the same bytes again.
#include "NSException.h"
#include "engine_archived_classes.h"
#include "NSKeyedArchiver.h"
#include "NSKeyedUnarchiver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    registerEngineArchivedClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> first;
    try {
        NSKeyedUnarchiver unarchiver(data, size);
        first = NSKeyedArchiver::archivedDataWithRootObject(unarchiver.decodeObject("root"));
    } catch (const NSException&) {
        return 0; // refused on reading, or holding what no archive can (text that is not UTF-8)
    }
    try {
        const std::vector<uint8_t> second =
            NSKeyedArchiver::archivedDataWithRootObject(NSKeyedUnarchiver::unarchiveObjectWithData(first));
        const std::vector<uint8_t> third =
            NSKeyedArchiver::archivedDataWithRootObject(NSKeyedUnarchiver::unarchiveObjectWithData(second));
        if (third == second)
            return 0;
        std::fprintf(stderr, "archiving what our archive reads as gives other bytes each time\n");
    } catch (const NSException& e) {
        std::fprintf(stderr, "our own archive is refused: %s\n", e.what());
    }
    std::abort();
}
