#pragma once
// Warp meshes built ahead of their drawing, on threads of their own: a caller that knows which warps it will
// draw next (the editor knows the preview's while it draws the warp pane) has them meshed and solved on other
// cores while it draws something else, and the warp pass then only draws.
#include "PMLandmark.h"
#include "VLMorpher.h"

#include <cstdint>
#include <future>
#include <memory>
#include <vector>

/// Everything besides the landmark pairs that goes into a warp's mesh record.
struct PMWarpSettings {
    int width = 0;
    int height = 0;
    bool fanTesselation = false;
    uint8_t diffusionEnabled = 0;
    double texCoordScale[2] = {0, 0};
    double texCoordOffset[2] = {0, 0};
};

/// Fills `record` from the landmark pairs and settings and, when the record is ready, meshes and solves it: the
/// part of a warp pass before its drawing. Raises what VLMorpherLoadLandmarks raises.
void PMBuildWarpRecord(_VLMorpher* record, const PMLandmarkList& sources, const PMLandmarkList& targets,
                       const PMWarpSettings& settings);

/// Whether two warps build the very same mesh: settings equal and every landmark equal bit for bit (position,
/// colour and path flags).
bool PMWarpInputsEqual(const PMLandmarkList& sources, const PMLandmarkList& targets, const PMWarpSettings& settings,
                       const PMLandmarkList& otherSources, const PMLandmarkList& otherTargets,
                       const PMWarpSettings& otherSettings);

/// The builds under way or done, each owning its inputs and its record. Called from one thread (the drawing
/// thread); only the builds run elsewhere, each on a record no one else touches until it is taken.
class PMPreparedWarps {
public:
    PMPreparedWarps() = default;
    PMPreparedWarps(const PMPreparedWarps&) = delete;
    PMPreparedWarps& operator=(const PMPreparedWarps&) = delete;
    /// Waits for the builds still running.
    ~PMPreparedWarps();

    /// Starts a build for each warp not already prepared with equal inputs; prepared warps not asked for again
    /// are dropped (after their builds end). Pairs of lists of different lengths are left out.
    void prepare(std::vector<PMLandmarkList> sources, std::vector<PMLandmarkList> targets,
                 const std::vector<PMWarpSettings>& settings);
    /// The record built for equal inputs, once its build has ended; nullptr when none was prepared or its build
    /// raised (the caller then builds it itself and meets the same error). The record is no longer kept here.
    std::unique_ptr<VLMorpherRecord> take(const PMLandmarkList& sources, const PMLandmarkList& targets,
                                          const PMWarpSettings& settings);
    /// A record no longer needed, kept for a later build: its storage is already grown.
    void recycle(std::unique_ptr<VLMorpherRecord> record);
    std::size_t count() const { return builds_.size(); }

private:
    struct Inputs {
        PMLandmarkList sources;
        PMLandmarkList targets;
        PMWarpSettings settings;
    };
    struct Build {
        std::shared_ptr<const Inputs> inputs;
        std::unique_ptr<VLMorpherRecord> record;
        std::future<void> done; ///< last: destroyed first, it waits for the build before the record goes
    };
    std::vector<Build> builds_;
    std::vector<std::unique_ptr<VLMorpherRecord>> spares_;
};
