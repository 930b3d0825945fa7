// Loading a camera-sized JPEG and turning it into the engine's alpha-first bitmap, at full size and at the
// 2048-pixel maximum. Buffers are reused between iterations, as per-frame callers do: on these machines the first
// touch of fresh memory costs more than the conversion itself.
#include "NSImage.h"
#include "YKImageTool.h"
#include "YKJpegDecoder.h"
#include "YKPictureFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <jpeglib.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <unistd.h>

namespace {

const std::filesystem::path& jpeg24MP() {
    static const std::filesystem::path path = [] {
        const auto file =
            std::filesystem::temp_directory_path() / ("velora-bench-24mp-" + std::to_string(getpid()) + ".jpg");
        // 6000 × 4000 with gradients and noise, so the encoder has real detail to code.
        auto rep = std::make_shared<NSBitmapImageRep>(6000, 4000, 8, 3, false, false, NSCalibratedRGBColorSpace, 0);
        cv::Mat m(4000, 6000, CV_8UC3, rep->bitmapData(), rep->bytesPerRow());
        cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(64));
        for (int y = 0; y < m.rows; ++y) {
            auto* p = m.ptr<cv::Vec3b>(y);
            for (int x = 0; x < m.cols; ++x)
                p[x] += cv::Vec3b(uchar(x * 191 / m.cols), uchar(y * 191 / m.rows), uchar((x + y) % 191));
        }
        cv::circle(m, {3000, 2000}, 1500, cv::Scalar(250, 30, 60), 40);
        if (!YKWritePictureFile(*rep, file, {"jpeg", "", 0.9, 0}))
            std::abort();
        std::atexit([] { std::filesystem::remove(jpeg24MP()); });
        return file;
    }();
    return path;
}

void loadAndConvert(benchmark::State& state, unsigned maxSize) {
    const auto& path = jpeg24MP();
    std::shared_ptr<NSBitmapImageRep> decoded, converted;
    for (auto _ : state) {
        decoded = YKReadPictureFile(path, decoded, nullptr);
        NSImage image(CGSize{double(decoded->pixelsWide()), double(decoded->pixelsHigh())});
        image.addRepresentation(decoded);
        const CGSize size = YKImageTool::sizeForMaxSize(decoded->pixelsWide(), decoded->pixelsHigh(), maxSize);
        converted = YKImageTool::repFromImage(image, size, 0, converted);
        benchmark::DoNotOptimize(converted->bitmapData());
    }
    state.counters["width"] = converted->pixelsWide();
    state.counters["height"] = converted->pixelsHigh();
}

void BM_Jpeg24MPToAlphaFirstFullSize(benchmark::State& state) {
    loadAndConvert(state, 1u << 30);
}
void BM_Jpeg24MPToAlphaFirstMax2048(benchmark::State& state) {
    loadAndConvert(state, 2048);
}

// The decoding alone, to show what the conversion adds.
void BM_Jpeg24MPDecodeOnly(benchmark::State& state) {
    std::shared_ptr<NSBitmapImageRep> decoded;
    for (auto _ : state) {
        decoded = YKReadPictureFile(jpeg24MP(), decoded, nullptr);
        benchmark::DoNotOptimize(decoded->bitmapData());
    }
}

// The importer's read of the same file: decoded straight into the alpha-first layout. Goal: at most 1.3 times
// libjpeg-turbo's own decode into RGBA below, at full size.
void BM_Jpeg24MPImportFullSize(benchmark::State& state) {
    std::shared_ptr<NSBitmapImageRep> decoded;
    for (auto _ : state) {
        decoded = YKReadJpegFile(jpeg24MP(), 0, nullptr, decoded);
        benchmark::DoNotOptimize(decoded->bitmapData());
    }
}

// At the import cap of 4096 pixels: the decoder scales by 6/8, then the picture is resized to 4096 wide.
void BM_Jpeg24MPImportMax4096(benchmark::State& state) {
    std::shared_ptr<NSBitmapImageRep> imported;
    for (auto _ : state) {
        imported = YKImageTool::repFromPictureFile(jpeg24MP(), 4096);
        benchmark::DoNotOptimize(imported->bitmapData());
    }
    state.counters["width"] = imported->pixelsWide();
}

// The peer: libjpeg-turbo alone, decoding the file into an RGBA buffer that is kept between runs.
void BM_Jpeg24MPLibjpegTurboRGBA(benchmark::State& state) {
    std::vector<uint8_t> file;
    {
        std::ifstream in(jpeg24MP(), std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr errors;
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), file.size());
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&cinfo);
        const size_t rowBytes = size_t(cinfo.output_width) * 4;
        pixels.resize(rowBytes * cinfo.output_height);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW rows[16];
            const unsigned count = std::min(16u, cinfo.output_height - cinfo.output_scanline);
            for (unsigned i = 0; i < count; ++i)
                rows[i] = pixels.data() + (cinfo.output_scanline + i) * rowBytes;
            jpeg_read_scanlines(&cinfo, rows, count);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels.data());
    }
}

} // namespace

BENCHMARK(BM_Jpeg24MPLibjpegTurboRGBA)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Jpeg24MPImportFullSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Jpeg24MPImportMax4096)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Jpeg24MPDecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Jpeg24MPToAlphaFirstFullSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Jpeg24MPToAlphaFirstMax2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
