// A whole document package read into a fresh document: the data archive's decoding and then everything the
// model does with what it decoded (targets, stacks, textures, timebases, the filter). The first byte picks the
// version the package claims, the rest is the data archive; the package is a scratch folder of this process.
#include "VLDocument.h"
#include "VLDocumentPackageLayout.h"
#include "VLDocumentPackageReader.h"
#include "VLModelArchivedClasses.h"

#include <unistd.h>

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
    ScratchPackage() { fs::create_directories(path); }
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
    VLReadDocumentPackage(document, package, &report, &error);
    return 0;
}
