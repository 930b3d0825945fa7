// The data codecs of the base library that take outside bytes: gzip and zlib streams, COBS frames, the
// password cipher and the byte-scrambling pair. The first byte picks the codec.
#include "NSData+PaxBase.h"
#include "NSData+YKBase.h"
#include "NSException.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    try {
        switch (data[0] % 4) {
        case 0:
            // 1 MiB is plenty for a fuzzer's inputs and keeps runs fast.
            yk_gzipInflate(bytes, size_t(1) << 20);
            break;
        case 1:
            yk_decodeCOBS(bytes);
            break;
        case 2:
            yk_decryptedDataWithPassword(bytes, "password");
            break;
        default:
            yk_decryptedData(bytes);
            break;
        }
    } catch (const NSException&) {
    }
    return 0;
}
