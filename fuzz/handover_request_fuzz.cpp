// The request a second start of the program sends the running one over its local socket (any program of the user
// may connect and send anything).
#include "VLHandoverRequest.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::filesystem::path> documents;
    const VLHandoverParse parse = VLParseHandoverRequest(bytes, &documents);
    if (parse != VLHandoverParse::complete)
        return 0;
    // A request taken is one this program could have sent: bounded, absolute paths, and it reads back the same.
    if (documents.size() > VLHandoverRequestMaximumDocuments)
        __builtin_trap();
    for (const auto& document : documents)
        if (!document.is_absolute())
            __builtin_trap();
    if (VLEncodeHandoverRequest(documents) != bytes)
        __builtin_trap();
    return 0;
}
