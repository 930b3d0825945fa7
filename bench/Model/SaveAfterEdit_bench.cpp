// Saving a document of 10, 60 and 120 pictures of 640 x 480 after a one-point edit, as a user saves: the document
// is opened from its package, one point is moved, the package saved in place. Each run measures that save as the
// program makes it (unchanged pictures carried from the package into the new one) and, in the same run on the same
// document, a save that encodes every picture anew (what every save did before). Goals:
//
//   carry_s at 120 pictures < 0.3 s
//   carry_s grows far below the pictures' encoding cost: (carry_s at 120 - carry_s at 10) is a small part of
//   (full_s at 120 - full_s at 10); the counter carry_per_full is carry_s / full_s of the same run
//
// Figures are medians of the runs.
#include "BezierCurves.h"
#include "PhotoLikePictures.h"
#include "NSBitmapImageRep.h"
#include "NSUndoManager.h"
#include "PMTexture.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLDocumentPackageReader.h"
#include "VLDocumentPackageWriter.h"
#include "VLModelArchivedClasses.h"
#include "VLMorphTarget.h"
#include "VLPoint.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int pictureWidth = 640;
constexpr int pictureHeight = 480;
constexpr int runs = 7;

BenchFolder& folder() {
    static BenchFolder shared("velora-bench-save");
    return shared;
}

/// The package of a document of one target showing `count` pictures, with two curves of 20 points, saved once.
fs::path savedDocument(int count) {
    VLModelRegisterArchivedClasses();
    const fs::path package = folder().path / ("Pictures" + std::to_string(count) + ".velora");
    if (fs::exists(package))
        return package;
    VLDocument document;
    VLMorphTarget* target = document.selectedMorphTarget();
    document.undoManager()->disableUndoRegistration();
    while (target->textureCount() > 0)
        target->removeLastTexture();
    for (int i = 0; i < count; ++i)
        target->addTexture(std::make_shared<PMTexture>(photoLikePicture(i + 1, pictureWidth, pictureHeight)));
    addBezierCurves(*target, 2);
    document.setRenderSizeIgnoringProportion(pictureWidth, pictureHeight);
    document.undoManager()->enableUndoRegistration();
    VLDocumentPackageWriteOptions options;
    options.writesPreviews = false;
    if (!VLWriteDocumentPackage(document, package, options))
        return {};
    return package;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

/// Seconds one save of `document` at `package` takes after moving its first point.
double saveAfterEdit(VLDocument& document, const fs::path& package, bool carries, int run, std::string* error) {
    const float to[2] = {0.3f + 0.01f * float(run), 0.4f};
    const auto start = std::chrono::steady_clock::now();
    document.selectedMorphTarget()->curves().front()->points().front()->setCoords(to, 0);
    VLDocumentPackageWriteOptions options;
    options.writesPreviews = false; // they need an OpenGL context, and cost the same either way
    options.carriesUnchangedPictures = carries;
    const bool saved = VLWriteDocumentPackage(document, package, options, error);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return saved ? seconds : -1;
}

void BM_SaveAfterOnePointEdit(benchmark::State& state) {
    const int count = int(state.range(0));
    const fs::path package = savedDocument(count);
    VLDocument document;
    std::string error;
    if (package.empty() || !VLReadDocumentPackage(document, package, nullptr, &error)) {
        state.SkipWithError(("the document could not be made: " + error).c_str());
        return;
    }
    std::vector<double> carried, full;
    for (auto _ : state) {
        // Alternated, so that both meet the machine in the same state. The first save carries the files the read
        // found, the later ones those the full save before them wrote.
        for (int run = 0; run < runs; ++run) {
            carried.push_back(saveAfterEdit(document, package, true, run, &error));
            full.push_back(saveAfterEdit(document, package, false, run, &error));
            if (full.back() < 0 || carried.back() < 0) {
                state.SkipWithError(("the save failed: " + error).c_str());
                return;
            }
        }
    }
    const double carry = median(carried), whole = median(full);
    state.counters["carry_s"] = carry;
    state.counters["full_s"] = whole;
    state.counters["carry_per_full"] = carry / whole;
    state.counters["full_per_picture_ms"] = whole / count * 1e3;
}
BENCHMARK(BM_SaveAfterOnePointEdit)
    ->Arg(10)
    ->Arg(60)
    ->Arg(120)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
