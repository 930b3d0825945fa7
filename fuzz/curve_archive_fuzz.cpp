// Curve archives (the curve clipboard, the face template, the curves inside a document), read and then used
// the way the editor uses a pasted curve: positions, landmarks, copies and a second archive.
#include "NSException.h"
#include "NSKeyedArchiver.h"
#include "NSKeyedUnarchiver.h"
#include "VLCurve.h"
#include "VLModelArchivedClasses.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VLModelRegisterArchivedClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto curve =
            NSKeyedUnarchiver::unarchiveObjectOfClassWithData<VLCurve>(std::vector<uint8_t>(data, data + size));
        if (!curve)
            return 0;
        // Landmarks grow with points x subdivisions; keep each run small.
        const uint64_t samples = curve->pointCount() * static_cast<uint64_t>(std::max(curve->subdivisions(), 0) + 1);
        if (samples <= 100000) {
            for (int64_t which : {0, 1}) {
                curve->deriveLandmarksForTime(YKTimeValueZero, which);
                curve->getCentralControlPointCoordsForTime(YKTimeValueZero, which);
            }
        }
        curve->pointsDeepCopy();
        NSKeyedArchiver::archivedDataWithRootObject(curve);
    } catch (const NSException&) {
    }
    return 0;
}
