// The files of a document package that hold the model: the version file and the data archive. The first byte
// picks the version the archive is read as (1 is the sequential form of the oldest documents, 2 to 5 keyed);
// the same bytes also go through the version file's reader.
#include "NSException.h"
#include "VLDocumentArchive.h"
#include "VLDocumentPackageLayout.h"
#include "VLModelArchivedClasses.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VLModelRegisterArchivedClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::vector<uint8_t> whole(data, data + size);
    try {
        VLDocumentPackage::versionFromData(whole);
    } catch (const NSException&) {
    }
    const int32_t version = 1 + data[0] % VLDocumentPackage::currentVersion;
    try {
        VLDecodeDocumentArchive(std::vector<uint8_t>(data + 1, data + size), version);
    } catch (const NSException&) {
    }
    return 0;
}
