#pragma once
// Tests make the packages they need, old or hostile, from one the writer saved: its data archive is rewritten
// through the archive's own reader and writer.
#include "VLDocumentArchive.h"
#include "VLDocumentPackageLayout.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

/// Rewrites the package's data archive (read as the current version) through `edit`, and gives the package the
/// version file of `version`.
inline void rewritePackageArchive(const std::filesystem::path& package, int32_t version,
                                  const std::function<void(VLDocumentArchiveContents&)>& edit) {
    const auto write = [](const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    std::ifstream in(package / "data.archive", std::ios::binary);
    auto contents = VLDecodeDocumentArchive(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}),
                                            VLDocumentPackage::currentVersion);
    edit(contents);
    write(package / "data.archive", VLEncodeDocumentArchive(contents));
    write(package / "version", VLDocumentPackage::versionData(version));
}
