// The curve clipboard's reader: bytes another program may have put on the clipboard under our curve type, read
// and pasted into a document's target the way the editor pastes them, then undone and redone.
#include "NSException.h"
#include "NSUndoManager.h"
#include "VLCurve.h"
#include "VLCurveClipboard.h"
#include "VLDocument.h"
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
        const auto curves = VLCurvesFromPasteboardData(std::vector<uint8_t>(data, data + size));
        uint64_t points = 0;
        for (const auto& curve : curves)
            for (const auto& point : curve->points())
                points += point->stackCount() + 1;
        if (points > 100000) // keep each run small
            return 0;
        VLDocument document;
        const float offset[2] = {0.05f, -0.05f};
        VLPasteCurves(*document.selectedMorphTarget(), curves, offset, "paste");
        document.undoManager()->undo();
        document.undoManager()->redo();
    } catch (const NSException&) {
    }
    return 0;
}
