/*
 * Turns landmark pairs into vertices and path segments, then meshes them and solves for the
 * vertices the mesh adds. All steps work on the one record: loading is a separate call that must
 * come before the build, which uses whatever vertices the record holds.
 */
#include "VLMorpherWarp.h"

#include "NSException.h"
#include "VLMorpherDependent.h"
#include "VLMorpherSolve.h"

void VLMorpherLoadLandmarks(_VLMorpher* record, const PMLandmarkList& sources, const PMLandmarkList& targets, int width,
                            int height) {
    // Checked before anything is cleared, so a mismatch leaves the record as it was.
    if (sources.size() != targets.size())
        NSException::raise("Landmark mismatch");
    record->renderSize[0] = width;
    record->renderSize[1] = height;
    VLMorpherClearVertices(record);
    VLMorpherClearSegments(record);
    const float W = float(width), H = float(height);
    int last = int(record->vertices.size()) - 1; // the last vertex added
    int path = 0;
    int pathStart = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        const PMLandmark* s = sources[i].get();
        const PMLandmark* t = targets[i].get();
        if (!s || !t)
            NSException::raise(NSInvalidArgumentException, "missing landmark");
        // With a path at vertices 4, 5 and 6, its closing landmark adds segment 6 to 4; `last`
        // stays 6, so vertex indices fall behind i.
        if (s->isClosing() && !s->isFirst()) {
            // Closing before any vertex exists would join a vertex that is not there.
            if (last >= 0)
                VLMorpherAddSegment(record, last, pathStart, path);
            continue;
        }
        // Only x and y are scaled to the render size; z passes through.
        const double source[3] = {double(s->x() * W), double(s->y() * H), double(s->z())};
        const double target[3] = {double(t->x() * W), double(t->y() * H), double(t->z())};
        float colour[3];
        t->getRGB(colour);
        VLMorpherAddVertex(record, source, target, colour);
        ++last;
        if (s->isFirst() && s->isClosing())
            continue; // a lone point: a vertex but no segment
        if (s->isFirst()) {
            ++path;
            pathStart = last;
        } else if (last > pathStart && last > 0) {
            VLMorpherAddSegment(record, last - 1, last, path);
        }
    }
}

int VLMorpherMeshLandmarks(_VLMorpher* record) {
    // Triangles refer to vertices by index, so old ones must go once the vertices are reloaded.
    VLMorpherClearTriangles(record);
    VLMorpherAddFrame(record);
    return int(record->vertices.size());
}

void VLMorpherAddDependentVertices(_VLMorpher* record) {
    if (record->fanTesselation)
        VLMorpherTesselateFans(record, VLFanThresholdAngle);
    VLMorpherAddCurveCentreVertices(record);
    VLMorpherTriangulatePending(record);
}

void VLMorpherBuildWarp(_VLMorpher* record) {
    if (record->state != 1)
        return;
    const int K = VLMorpherMeshLandmarks(record);
    VLMorpherAddDependentVertices(record);
    // With K = 14, vertices 0 to 13 stay fixed and those from 14 on are solved.
    VLMorpherSolveDependentVertices(record, 0, K - 1);
}
