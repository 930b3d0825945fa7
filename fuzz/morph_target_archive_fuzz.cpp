// Morph-target archives (each target of a document is one): read, then used the way the document uses a target
// it has just read: joined to a document, brought onto its frames, drawn at several times, written again.
#include "NSException.h"
#include "NSKeyedArchiver.h"
#include "NSKeyedUnarchiver.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLModelArchivedClasses.h"
#include "VLMorphTarget.h"
#include "YKTimebase.h"

#include <algorithm>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VLModelRegisterArchivedClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::shared_ptr<VLMorphTarget> target;
    try {
        target = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<VLMorphTarget>(
            std::vector<uint8_t>(data, data + size));
    } catch (const NSException&) {
        return 0;
    }
    if (!target)
        return 0;
    VLDocument document;
    try {
        document.insertObjectInMorphTargetsAtIndex(target, 1);
        if (target->needsTimebaseUpdate())
            target->renderTimebaseChanged(YKTimebase::timebaseWithPeriod(YKTimeValueMake(1000, 1)));
        target->finishedReadingDocument();
        // Landmarks grow with points x subdivisions x stacks; keep each run small.
        uint64_t samples = 0;
        for (const auto& curve : target->curves())
            samples += curve->pointCount() * static_cast<uint64_t>(std::max(curve->subdivisions(), 0) + 1);
        if (samples * target->stackCount() <= 200000) {
            const _YKTimeValue start = target->startTime();
            for (int64_t ms : {-500, 0, 700, 2500, 100000})
                target->getRenderDataForTime(YKTimeValueAdd(start, YKTimeValueMake(1000, ms)), nullptr);
        }
        NSKeyedArchiver::archivedDataWithRootObject(target);
    } catch (const NSException&) {
    }
    return 0;
}
