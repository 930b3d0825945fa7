// Image sequences of a document rendered at 1920 x 1080, in one run:
// - a PNG sequence export through the whole render job beside a TIFF sequence export of the same document and
//   frames. Goal: the PNG export at least 0.8 times the TIFF export's rate (frames a second).
// - the PNG encoding of one rendered frame (alpha-first, premultiplied, as the renderer reads it back) beside
//   libpng's own write of the same pixels, already straight R G B A, at the same settings. Goal: at most 1.2 times
//   libpng's time. The picture writer the sequences used before (default settings) is measured beside them.
#include "ExportDocument.h"
#include "NSBitmapImageRep.h"
#include "VLDocumentFrameSource.h"
#include "VLExportRasteriserThreads.h"
#include "VLProcessHeap.h"
#include "YKBitmapPixels.h"
#include "YKPNGWriter.h"
#include "YKPictureFile.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <png.h>

namespace {

// The settings the export tool starts with (see the movie export benchmarks).
[[maybe_unused]] const bool heapKeptForReuse = VLKeepFreedHeapForReuse();
const unsigned rasteriserThreads = VLLimitRasteriserThreadsForExport();

void sequenceThroughJob(benchmark::State& state, int32_t imageFormat) {
    const int frameCount = int(state.range(0));
    RenderedDocument fixture(frameCount);
    fixture.settings.outputPath = benchOutputPath("sequence.mov");
    fixture.settings.renderOutputFormat = 3;
    fixture.settings.renderImageFormat = imageFormat;
    VLDocumentFrameSource source(fixture.document);
    exportThroughJob(state, fixture.document, fixture.settings, source, frameCount);
    state.counters["rasteriser_threads"] = rasteriserThreads;
}

// One frame of the document as the renderer reads it back: alpha-first, premultiplied.
const NSBitmapImageRep& renderedFrame() {
    static const std::shared_ptr<NSBitmapImageRep> frame = [] {
        RenderedDocument fixture(24);
        VLDocumentFrameSource source(fixture.document);
        source.prepareFrames(fixture.width, fixture.height, true);
        const _YKTimeValue time = fixture.timeOfFrame(12);
        auto copy = std::make_shared<NSBitmapImageRep>(
            *source.renderFrame(*fixture.document.morphTargetForTime(time), time, 0));
        source.finishFrames();
        return copy;
    }();
    return *frame;
}

void pngEncodingOurs(benchmark::State& state) {
    const NSBitmapImageRep& frame = renderedFrame();
    std::vector<uint8_t> png;
    for (auto _ : state) {
        if (!YKEncodePNG(frame, YKPNGWriteSettings{}, png))
            state.SkipWithError("encoding failed");
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["bytes"] = double(png.size());
}

void appendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

// The peer: libpng alone, given the frame's pixels already as straight R G B A rows, with the writer's settings.
void pngEncodingLibpngAlone(benchmark::State& state) {
    cv::Mat rgba;
    YKBitmapToRGBA8(renderedFrame(), rgba, false);
    const YKPNGWriteSettings settings;
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        bytes.clear();
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(png, &bytes, appendToVector, nullptr);
        png_set_compression_level(png, settings.compressionLevel);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, settings.filters);
        png_set_compression_buffer_size(png, png_size_t(1) << 17);
        png_set_IHDR(png, info, png_uint_32(rgba.cols), png_uint_32(rgba.rows), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
        png_write_info(png, info);
        for (int y = 0; y < rgba.rows; ++y)
            png_write_row(png, rgba.ptr(y));
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = double(bytes.size());
}

// What a sequence's PNG cost before: the general picture writer at its default settings (level 6, every filter).
void pngEncodingPictureWriterDefaults(benchmark::State& state) {
    const NSBitmapImageRep& frame = renderedFrame();
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        bytes = YKEncodePicture(frame, {"png", "", -1, 0});
        if (bytes.empty())
            state.SkipWithError("encoding failed");
    }
    state.counters["bytes"] = double(bytes.size());
}

void timing(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}

} // namespace

BENCHMARK(pngEncodingLibpngAlone)->Apply(timing)->Iterations(10);
BENCHMARK(pngEncodingOurs)->Apply(timing)->Iterations(10);
BENCHMARK(pngEncodingPictureWriterDefaults)->Apply(timing)->Iterations(2);
// 48 frames twice (two seconds of the document), then the document's 120 frames once.
BENCHMARK_CAPTURE(sequenceThroughJob, TIFF, 0)->Apply(timing)->Iterations(2)->Arg(48);
BENCHMARK_CAPTURE(sequenceThroughJob, PNG, 1)->Apply(timing)->Iterations(2)->Arg(48);
BENCHMARK_CAPTURE(sequenceThroughJob, TIFF, 0)->Apply(timing)->Iterations(1)->Arg(120);
BENCHMARK_CAPTURE(sequenceThroughJob, PNG, 1)->Apply(timing)->Iterations(1)->Arg(120);
