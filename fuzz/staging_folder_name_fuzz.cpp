// The names of the folders beside a document, read while a save or an open looks for what interrupted saves left:
// anyone may name a folder there.
#include "VLDocumentPackageStaging.h"
#include "VLDocumentPackageStagingWriter.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    VLIsStagingFolderName(name, "Trip.velora");
    VLIsStagingFolderName(name, "");
    if (const auto writer = VLStagingWriterFromTag(name)) {
        if (writer->process <= 0 || VLStagingWriterFromTag(VLStagingWriterTag(*writer)) != writer)
            __builtin_trap(); // a writer read back must be one a save could have named
        VLStagingWriterStateOf(*writer);
    }
    return 0;
}
