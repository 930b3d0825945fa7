// gzip compression through zlib.
#include "NSData+YKBase.h"

#include "NSException.h"

#include <spdlog/spdlog.h>
#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {
constexpr std::size_t kDeflateStep = 16384;
// zlib counts in 32-bit units: feed it at most this much at a time.
constexpr std::size_t kMaxChunk = UINT_MAX / 2;
} // namespace

std::vector<std::uint8_t> yk_gzipDeflate(std::span<const std::uint8_t> data) {
    if (data.empty())
        return {};
    z_stream stream{};
    // Window bits 31: a gzip wrapper around the deflate stream.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        spdlog::error("gzip version mismatch");
        NSException::raise(NSInternalInconsistencyException, "1");
    }
    std::vector<std::uint8_t> out(kDeflateStep);
    std::size_t consumed = 0, produced = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (stream.avail_in == 0 && consumed < data.size()) {
            const std::size_t chunk = std::min(kMaxChunk, data.size() - consumed);
            stream.next_in = const_cast<Bytef*>(data.data() + consumed);
            stream.avail_in = static_cast<uInt>(chunk);
            consumed += chunk;
        }
        if (produced == out.size())
            out.resize(out.size() + kDeflateStep);
        const std::size_t room = std::min(kMaxChunk, out.size() - produced);
        stream.next_out = out.data() + produced;
        stream.avail_out = static_cast<uInt>(room);
        status = deflate(&stream, consumed == data.size() ? Z_FINISH : Z_NO_FLUSH);
        produced += room - stream.avail_out;
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            deflateEnd(&stream);
            NSException::raise(NSInternalInconsistencyException, "gzip compression failed");
        }
    }
    deflateEnd(&stream);
    out.resize(produced);
    return out;
}

std::optional<std::vector<std::uint8_t>> yk_gzipInflate(std::span<const std::uint8_t> data) {
    if (data.empty())
        return std::vector<std::uint8_t>();
    z_stream stream{};
    // Window bits 47: a zlib or a gzip header, whichever the data has.
    if (inflateInit2(&stream, 47) != Z_OK)
        return std::nullopt;
    const std::size_t growth = std::max<std::size_t>(data.size() / 2, 1);
    std::vector<std::uint8_t> out(data.size() + growth);
    std::size_t consumed = 0, produced = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (stream.avail_in == 0 && consumed < data.size()) {
            const std::size_t chunk = std::min(kMaxChunk, data.size() - consumed);
            stream.next_in = const_cast<Bytef*>(data.data() + consumed);
            stream.avail_in = static_cast<uInt>(chunk);
            consumed += chunk;
        }
        if (produced == out.size())
            out.resize(out.size() + growth);
        const std::size_t room = std::min(kMaxChunk, out.size() - produced);
        stream.next_out = out.data() + produced;
        stream.avail_out = static_cast<uInt>(room);
        status = inflate(&stream, Z_SYNC_FLUSH);
        produced += room - stream.avail_out;
        // No progress with room left means the input ran out before the stream ended.
        if ((status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) ||
            (status == Z_BUF_ERROR && stream.avail_out != 0)) {
            inflateEnd(&stream);
            return std::nullopt;
        }
    }
    inflateEnd(&stream);
    out.resize(produced);
    return out;
}
