// The face template reader: a curve-list archive, read and then fitted into a frame of a document's target the
// way the face tool places it, then undone.
#include "NSException.h"
#include "NSUndoManager.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLFaceDetection.h"
#include "VLModelArchivedClasses.h"
#include "VLMorphTarget.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VLModelRegisterArchivedClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto curves = VLFaceTemplateCurvesFromData(std::vector<uint8_t>(data, data + size));
        uint64_t points = 0;
        for (const auto& curve : curves)
            for (const auto& point : curve->points())
                points += point->stackCount();
        if (points > 100000) // keep each run small
            return 0;
        VLDocument document;
        VLAddCurvesFittedIntoFrame(*document.selectedMorphTarget(), curves, NSMakeRect(0.2, 0.3, 0.4, 0.5));
        document.undoManager()->undo();
    } catch (const NSException&) {
    }
    return 0;
}
