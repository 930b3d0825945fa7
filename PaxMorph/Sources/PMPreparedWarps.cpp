/*
 * Builds warp meshes on their own threads and hands each one over to the warp pass whose inputs
 * equal those it was built from. The lists of builds and spare records belong to the calling
 * thread; a build thread touches just its own record and reads its shared inputs, and the build's
 * future marks when the record may be used again. Records circulate: prepare takes one from the
 * spares or makes one, take gives it away, and recycle brings it back.
 */
#include "PMPreparedWarps.h"

#include "VLMorpherWarp.h"

#include <cstring>
#include <utility>

void PMBuildWarpRecord(_VLMorpher* record, const PMLandmarkList& sources, const PMLandmarkList& targets,
                       const PMWarpSettings& settings) {
    // The record may come from an earlier warp, so every setting is written again, not just those
    // that differ from the defaults.
    record->fanTesselation = settings.fanTesselation;
    record->diffusionEnabled = settings.diffusionEnabled;
    VLMorpherLoadLandmarks(record, sources, targets, settings.width, settings.height);
    for (int i = 0; i < 2; ++i) {
        record->texCoordScale[i] = settings.texCoordScale[i];
        record->texCoordOffset[i] = settings.texCoordOffset[i];
    }
    if (record->state == 1)
        VLMorpherBuildWarp(record);
}

namespace {

// The doubles are compared by their bytes, so 0 and -0 count as different; that costs a rebuild
// but never yields a wrong mesh.
bool sameSettings(const PMWarpSettings& a, const PMWarpSettings& b) {
    return a.width == b.width && a.height == b.height && a.fanTesselation == b.fanTesselation &&
           a.diffusionEnabled == b.diffusionEnabled &&
           std::memcmp(a.texCoordScale, b.texCoordScale, sizeof a.texCoordScale) == 0 &&
           std::memcmp(a.texCoordOffset, b.texCoordOffset, sizeof a.texCoordOffset) == 0;
}

bool sameLandmark(const PMLandmark* a, const PMLandmark* b) {
    if (a == b)
        return true;
    if (!a || !b || a->isFirst() != b->isFirst() || a->isClosing() != b->isClosing())
        return false;
    float ca[3], cb[3], ra[3], rb[3];
    a->getCoords(ca);
    b->getCoords(cb);
    a->getRGB(ra);
    b->getRGB(rb);
    // Bit for bit: the same bits build the same mesh, where -0 == 0 or a NaN might not.
    return std::memcmp(ca, cb, sizeof ca) == 0 && std::memcmp(ra, rb, sizeof ra) == 0;
}

bool sameLandmarks(const PMLandmarkList& a, const PMLandmarkList& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameLandmark(a[i].get(), b[i].get()))
            return false;
    return true;
}

} // namespace

bool PMWarpInputsEqual(const PMLandmarkList& sources, const PMLandmarkList& targets, const PMWarpSettings& settings,
                       const PMLandmarkList& otherSources, const PMLandmarkList& otherTargets,
                       const PMWarpSettings& otherSettings) {
    return sameSettings(settings, otherSettings) && sameLandmarks(sources, otherSources) &&
           sameLandmarks(targets, otherTargets);
}

// Uses wait, not get, because get would rethrow a build's exception out of the destructor. A
// future without a build behind it may not be waited on, hence the check.
PMPreparedWarps::~PMPreparedWarps() {
    for (Build& build : builds_)
        if (build.done.valid())
            build.done.wait();
}

void PMPreparedWarps::prepare(std::vector<PMLandmarkList> sources, std::vector<PMLandmarkList> targets,
                              const std::vector<PMWarpSettings>& settings) {
    std::vector<Build> kept;
    std::vector<Build> old = std::exchange(builds_, {});
    for (std::size_t i = 0; i < sources.size() && i < targets.size() && i < settings.size(); ++i) {
        if (sources[i].size() != targets[i].size())
            continue;
        bool prepared = false;
        // A build carried over leaves a null record behind, which must be tested first because its
        // inputs are gone too. Each old build serves one request: if two equal warps are asked for
        // and one is prepared, the second gets a build of its own, as take removes what it
        // returns.
        for (Build& build : old)
            if (build.record && PMWarpInputsEqual(build.inputs->sources, build.inputs->targets,
                                                  build.inputs->settings, sources[i], targets[i], settings[i])) {
                kept.push_back(std::move(build));
                build.record.reset();
                prepared = true;
                break;
            }
        if (prepared)
            continue;
        Build build;
        build.inputs = std::make_shared<const Inputs>(Inputs{std::move(sources[i]), std::move(targets[i]), settings[i]});
        if (!spares_.empty()) {
            build.record = std::move(spares_.back());
            spares_.pop_back();
        } else {
            build.record = std::make_unique<VLMorpherRecord>();
        }
        // The thread shares ownership of the inputs but holds a bare pointer to the record. That
        // pointer stays good while the Build moves between vectors, since only the owning pointer
        // moves. An exception waits in the future until take calls get.
        build.done = std::async(std::launch::async, [inputs = build.inputs, record = build.record->get()] {
            PMBuildWarpRecord(record, inputs->sources, inputs->targets, inputs->settings);
        });
        kept.push_back(std::move(build));
    }
    builds_ = std::move(kept);
    // What is left was not asked for again. Its thread may still be writing, so the record becomes
    // a spare only after the wait; an exception from such a build is dropped.
    for (Build& build : old) {
        if (!build.record)
            continue;
        build.done.wait();
        recycle(std::move(build.record));
    }
}

std::unique_ptr<VLMorpherRecord> PMPreparedWarps::take(const PMLandmarkList& sources, const PMLandmarkList& targets,
                                                       const PMWarpSettings& settings) {
    for (auto it = builds_.begin(); it != builds_.end(); ++it) {
        if (!PMWarpInputsEqual(it->inputs->sources, it->inputs->targets, it->inputs->settings, sources, targets,
                               settings))
            continue;
        // Removed from the list before get, so a build that raised is gone as well and is not
        // found again by the next pass.
        Build build = std::move(*it);
        builds_.erase(it);
        try {
            build.done.get();
        } catch (...) {
            // Built again by the caller, which then meets the same error where it always did.
            recycle(std::move(build.record));
            return nullptr;
        }
        return std::move(build.record);
    }
    return nullptr;
}

void PMPreparedWarps::recycle(std::unique_ptr<VLMorpherRecord> record) {
    // A few spares cover every pass of a frame; more would only hold memory.
    if (record && spares_.size() < 4)
        spares_.push_back(std::move(record));
}
