// A whole document package read into a fresh document: the data archive's decoding and then everything the
// model does with what it decoded (targets, stacks, textures, timebases, the filter). The first byte picks the
// version the package claims, the rest is the data archive; the package is a scratch folder of this process.
// It holds three pictures and a damaged one (Image1.tiff to Image4.tiff), so that archives naming them reach the
// pictures' decoding, its sharing between textures, the document's memory limit and the unreadable pictures. The
// names of the pictures are then taken as the window shows them: the name of the user's file a texture keeps is
// stored text too.
#include "NSBitmapImageRep.h"
#include "VLDocument.h"
#include "VLDocumentPackageLayout.h"
#include "VLDocumentPackagePictures.h"
#include "VLDocumentPackageReader.h"
#include "VLModelArchivedClasses.h"
#include "VLMorphTarget.h"
#include "VLTextureNames.h"
#include "YKDecodedSizeLimit.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The scratch package of this process, removed when it ends.
struct ScratchPackage {
    fs::path path = fs::temp_directory_path() / ("velora-document-package-fuzz-" + std::to_string(getpid()) + ".morph");
    ScratchPackage() {
        fs::create_directories(path);
        for (int n = 1; n <= 3; ++n) {
            auto picture = NSBitmapImageRep::alphaFirstBitmap(64, 64);
            std::fill(picture->bitmapData(), picture->bitmapData() + picture->byteCount(), uint8_t(60 * n));
            VLDocumentPackageWritePicture(*picture, path / VLDocumentPackage::pictureFileName(uint64_t(n)));
        }
        std::ofstream(path / VLDocumentPackage::pictureFileName(4), std::ios::binary) << "II*\0 a damaged picture";
    }
    ~ScratchPackage() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const fs::path& scratchPackage() {
    static const ScratchPackage package;
    return package.path;
}

void writeFile(const fs::path& path, const uint8_t* bytes, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VLModelRegisterArchivedClasses();
    // Room for two of the pictures of 16 KiB each, not three: the third is refused for the document's limit.
    YKSetDecodedTotalSizeLimit(40 << 10);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const fs::path& package = scratchPackage();
    const int32_t version = 1 + data[0] % VLDocumentPackage::currentVersion;
    const std::vector<uint8_t> versionBytes = VLDocumentPackage::versionData(version);
    writeFile(package / VLDocumentPackage::versionFileName, versionBytes.data(), versionBytes.size());
    writeFile(package / VLDocumentPackage::dataArchiveName, data + 1, size - 1);
    // Every refusal comes back as false with a reason; nothing may escape the reader.
    VLDocument document;
    VLDocumentPackageReadReport report;
    std::string error;
    if (!VLReadDocumentPackage(document, package, &report, &error))
        return 0;
    for (const auto& target : document.morphTargets())
        for (const auto& texture : target->textures())
            VLTextureDisplayName(*texture);
    return 0;
}
