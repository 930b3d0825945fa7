// gzip compression through zlib.
#include "NSData+YKBase.h"

#include "NSException.h"

#include "YKDebug.h"
#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {
constexpr std::size_t kDeflateStep = 16384;
// zlib counts in 32-bit units: feed it at most this much at a time.
constexpr std::size_t kMaxChunk = UINT_MAX / 2;

// Hands a zlib stream its input in chunks it can count and an output buffer that grows by `step` when full.
class StreamPump {
public:
    StreamPump(z_stream& stream, std::span<const std::uint8_t> input, std::size_t initialSize, std::size_t step)
        : stream_(stream), input_(input), output_(initialSize), step_(step) {}

    /// Call before each zlib step.
    void prepare() {
        if (stream_.avail_in == 0 && consumed_ < input_.size()) {
            const std::size_t chunk = std::min(kMaxChunk, input_.size() - consumed_);
            stream_.next_in = const_cast<Bytef*>(input_.data() + consumed_);
            stream_.avail_in = static_cast<uInt>(chunk);
            consumed_ += chunk;
        }
        if (produced_ == output_.size())
            output_.resize(output_.size() + step_);
        room_ = std::min(kMaxChunk, output_.size() - produced_);
        stream_.next_out = output_.data() + produced_;
        stream_.avail_out = static_cast<uInt>(room_);
    }
    /// Call after each zlib step.
    void collect() { produced_ += room_ - stream_.avail_out; }
    bool allInputGiven() const { return consumed_ == input_.size(); }
    std::vector<std::uint8_t> takeOutput() {
        output_.resize(produced_);
        return std::move(output_);
    }

private:
    z_stream& stream_;
    std::span<const std::uint8_t> input_;
    std::vector<std::uint8_t> output_;
    std::size_t step_, consumed_ = 0, produced_ = 0, room_ = 0;
};
} // namespace

std::vector<std::uint8_t> yk_gzipDeflate(std::span<const std::uint8_t> data) {
    if (data.empty())
        return {};
    z_stream stream{};
    // Window bits 31: a gzip wrapper around the deflate stream.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        YKLogError("gzip version mismatch");
        NSException::raise(NSInternalInconsistencyException, "1");
    }
    StreamPump pump(stream, data, kDeflateStep, kDeflateStep);
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        pump.prepare();
        status = deflate(&stream, pump.allInputGiven() ? Z_FINISH : Z_NO_FLUSH);
        pump.collect();
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            deflateEnd(&stream);
            NSException::raise(NSInternalInconsistencyException, "gzip compression failed");
        }
    }
    deflateEnd(&stream);
    return pump.takeOutput();
}

std::optional<std::vector<std::uint8_t>> yk_gzipInflate(std::span<const std::uint8_t> data) {
    if (data.empty())
        return std::vector<std::uint8_t>();
    z_stream stream{};
    // Window bits 47: a zlib or a gzip header, whichever the data has.
    if (inflateInit2(&stream, 47) != Z_OK)
        return std::nullopt;
    const std::size_t growth = std::max<std::size_t>(data.size() / 2, 1);
    StreamPump pump(stream, data, data.size() + growth, growth);
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        pump.prepare();
        status = inflate(&stream, Z_SYNC_FLUSH);
        pump.collect();
        // No progress with room left means the input ran out before the stream ended.
        if ((status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) ||
            (status == Z_BUF_ERROR && stream.avail_out != 0)) {
            inflateEnd(&stream);
            return std::nullopt;
        }
    }
    inflateEnd(&stream);
    return pump.takeOutput();
}
