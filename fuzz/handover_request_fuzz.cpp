// The conversation a second start of the program holds with the running one over its local socket (any program of
// the user may connect and send anything).
#include "VLHandoverRequest.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte says where the rest is split, as bytes arrive in pieces: what is read must not depend on it.
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t split = std::min(size_t(data[0]), bytes.size());
    VLHandoverReceiver whole, pieces;
    whole.take(bytes);
    pieces.take(bytes.substr(0, split));
    pieces.take(bytes.substr(split));
    if (whole.state() != pieces.state() || whole.documents() != pieces.documents())
        __builtin_trap();
    if (whole.state() != VLHandoverReceiver::State::committed)
        return 0;
    // A request taken is one this program could have sent: bounded, absolute paths, and it reads back the same.
    const auto& documents = whole.documents();
    if (documents.size() > VLHandoverRequestMaximumDocuments)
        __builtin_trap();
    for (const auto& document : documents)
        if (!document.is_absolute())
            __builtin_trap();
    if (VLEncodeHandoverRequest(documents) + std::string(VLHandoverCommit) != bytes)
        __builtin_trap();
    return 0;
}
