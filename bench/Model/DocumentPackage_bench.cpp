// Opening and saving a document of 20 pictures of 12 MP beside libtiff's own LZW encode and decode of the same
// pictures, in the same run. Goal: open and save each within 1.3 times the pictures alone (the archive, the
// version file, the previews and our conversions must cost little beside them).
//
//   BM_DocumentSave   / BM_LibtiffEncodeLZW   <= 1.3
//   BM_DocumentOpen   / BM_LibtiffDecode      <= 1.3
#include "NSBitmapImageRep.h"
#include "PhotoLikePictures.h"
#include "NSUndoManager.h"
#include "PMTexture.h"
#include "VLDocument.h"
#include "VLDocumentPackageReader.h"
#include "VLDocumentPackageWriter.h"
#include "VLModelArchivedClasses.h"
#include "VLMorphTarget.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// At four bytes a pixel, one picture is 4000 x 3000 x 4 = 48,000,000 bytes of samples, and the
// twenty together are 960 MB.
constexpr int pictureCount = 20;
constexpr int pictureWidth = 4000;
constexpr int pictureHeight = 3000;

// What the four benchmarks share: the pictures, made once and held in memory, and the scratch
// folder they write to. `folder` refers into `scratch`, so `scratch` must stay declared before it,
// and a copied Pictures would still refer to the first one's path.
struct Pictures {
    std::vector<std::shared_ptr<NSBitmapImageRep>> reps;
    BenchFolder scratch{"velora-bench-package"};
    const fs::path& folder = scratch.path;
    Pictures() {
        VLModelRegisterArchivedClasses();
        for (int i = 0; i < pictureCount; ++i)
            reps.push_back(photoLikePicture(i + 1, pictureWidth, pictureHeight));
    }
};

// Built at the first call and kept until the process exits. Each benchmark reaches it before its
// timed loop, so making the pictures is not measured.
Pictures& pictures() {
    static Pictures shared;
    return shared;
}

/// libtiff alone: the 8-bit RGBA samples (the bitmap's channels in file order) written LZW-compressed.
bool libtiffWrite(const NSBitmapImageRep& rep, const fs::path& path, std::vector<uint8_t>& row) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return false;
    // RGB accounts for three of the four samples. The fourth has to be declared, here as alpha
    // that the colours are not multiplied by.
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, rep.pixelsWide());
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, rep.pixelsHigh());
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The default is worked out from the row size, so width, sample and layout fields must be set
    // first. libtiff aims at strips of about 8 KB; a row here is 16,000 bytes, so each strip holds
    // one row.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    row.resize(static_cast<size_t>(rep.pixelsWide()) * 4);
    bool ok = true;
    // Rows go in from top to bottom, because LZW data cannot be written out of order. A failed row
    // ends the loop, but the file is still closed below.
    for (int y = 0; ok && y < rep.pixelsHigh(); ++y) {
        // The same reordering our writer does (alpha first in memory, alpha last in the file).
        const uint8_t* source = rep.bitmapData() + static_cast<size_t>(y) * rep.bytesPerRow();
        for (int x = 0; x < rep.pixelsWide(); ++x) {
            // For example, the bytes 255, 10, 20, 30 in memory become 10, 20, 30, 255 in the row.
            row[4 * x + 0] = source[4 * x + 1];
            row[4 * x + 1] = source[4 * x + 2];
            row[4 * x + 2] = source[4 * x + 3];
            row[4 * x + 3] = source[4 * x + 0];
        }
        ok = TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

// Decodes whole strips one after another into `pixels`, leaving the samples in file order. The
// caller keeps the buffer, so only the first picture of a size has to allocate it.
bool libtiffRead(const fs::path& path, std::vector<uint8_t>& pixels) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return false;
    const tmsize_t stripSize = TIFFStripSize(tiff);
    const uint32_t strips = TIFFNumberOfStrips(tiff);
    pixels.resize(static_cast<size_t>(stripSize) * strips);
    bool ok = true;
    // The call returns the number of bytes decoded, or -1 on failure. A last strip with fewer rows
    // gives a smaller count, which is why the test is not for `stripSize`.
    for (uint32_t s = 0; ok && s < strips; ++s)
        ok = TIFFReadEncodedStrip(tiff, s, pixels.data() + static_cast<size_t>(s) * stripSize, stripSize) >= 0;
    TIFFClose(tiff);
    return ok;
}

// One iteration encodes all twenty pictures, so its time stands directly against one save of the
// document.
void BM_LibtiffEncodeLZW(benchmark::State& state) {
    Pictures& p = pictures();
    const fs::path folder = p.folder / "libtiff";
    fs::create_directories(folder);
    std::vector<uint8_t> row;
    for (auto _ : state)
        for (int i = 0; i < pictureCount; ++i)
            if (!libtiffWrite(*p.reps[i], folder / ("Image" + std::to_string(i + 1) + ".tiff"), row))
                state.SkipWithError("libtiff could not write");
}

void BM_LibtiffDecode(benchmark::State& state) {
    Pictures& p = pictures();
    const fs::path folder = p.folder / "libtiff";
    fs::create_directories(folder);
    std::vector<uint8_t> row;
    // Written here, ahead of the timed loop, so that decoding can be run without the encode
    // benchmark.
    for (int i = 0; i < pictureCount; ++i)
        libtiffWrite(*p.reps[i], folder / ("Image" + std::to_string(i + 1) + ".tiff"), row);
    std::vector<uint8_t> pixels;
    for (auto _ : state)
        for (int i = 0; i < pictureCount; ++i)
            if (!libtiffRead(folder / ("Image" + std::to_string(i + 1) + ".tiff"), pixels))
                state.SkipWithError("libtiff could not read");
}

/// A document of one target showing the 20 pictures.
std::unique_ptr<VLDocument> twentyPictureDocument() {
    Pictures& p = pictures();
    auto document = std::make_unique<VLDocument>();
    VLMorphTarget* target = document->selectedMorphTarget();
    document->undoManager()->disableUndoRegistration();
    // Empties the target first, so that it ends with exactly the twenty pictures.
    while (target->textureCount() > 0)
        target->removeLastTexture();
    for (const auto& rep : p.reps)
        target->addTexture(std::make_shared<PMTexture>(rep));
    document->setRenderSizeIgnoringProportion(pictureWidth, pictureHeight);
    document->undoManager()->enableUndoRegistration();
    return document;
}

void BM_DocumentSave(benchmark::State& state) {
    auto document = twentyPictureDocument();
    const fs::path package = pictures().folder / "Saved.morph";
    // Every picture encoded, as in a document's first save: saved again, unchanged pictures would be carried.
    VLDocumentPackageWriteOptions options;
    options.carriesUnchangedPictures = false;
    for (auto _ : state) {
        std::string error;
        if (!VLWriteDocumentPackage(*document, package, options, &error))
            state.SkipWithError(error.c_str());
    }
}

void BM_DocumentOpen(benchmark::State& state) {
    // The document that writes the package lives only in this block, so it is gone before timing
    // starts.
    const fs::path package = pictures().folder / "Opened.morph";
    {
        auto document = twentyPictureDocument();
        if (!VLWriteDocumentPackage(*document, package))
            state.SkipWithError("the document could not be saved");
    }
    for (auto _ : state) {
        // Each iteration reads into a new document, whose construction and destruction count in
        // the time.
        VLDocument document;
        std::string error;
        if (!VLReadDocumentPackage(document, package, nullptr, &error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(document.morphTargets().front()->textureCount());
    }
}

// Each peer is registered just before the benchmark it is compared with. The count is fixed at two
// because every iteration handles all twenty pictures.
BENCHMARK(BM_LibtiffEncodeLZW)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DocumentSave)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LibtiffDecode)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DocumentOpen)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
