// Pictures inside a document package: our own LZW TIFF reader first, the general picture reader for anything
// else. Both read from a file, so each input is written to a scratch file of this process first.
#include "VLDocumentPackagePictures.h"
#include "YKBitmapPixels.h"
#include "YKDecodedSizeLimit.h"

#include <opencv2/core/mat.hpp>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The scratch file of this process, removed when it ends.
struct ScratchFile {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("velora-package-picture-fuzz-" + std::to_string(getpid()) + ".tiff");
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

const std::filesystem::path& scratchFile() {
    static const ScratchFile file;
    return file.path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A lower ceiling than the program's keeps every run fast; the refusals are the same code either way.
    YKSetDecodedSizeLimit(uint64_t(64) << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    // Every failure comes back as an error text; nothing may escape the reader.
    std::string error;
    if (const auto picture = VLDocumentPackageLoadPicture(scratchFile(), &error)) {
        cv::Mat rgba;
        YKBitmapToRGBA8(*picture, rgba, true);
    }
    return 0;
}
