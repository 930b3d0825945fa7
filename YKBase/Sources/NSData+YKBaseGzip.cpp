// gzip compression through zlib.
#include "NSData+YKBase.h"

#include "NSException.h"

#include "YKDebug.h"
#include "YKDecodedSizeLimit.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>

namespace {
constexpr std::size_t kDeflateStep = 16384;
// zlib counts in 32-bit units: feed it at most this much at a time.
constexpr std::size_t kMaxChunk = UINT_MAX / 2;

// Hands a zlib stream its input in chunks it can count and an output buffer that grows by `step` when full.
class StreamPump {
public:
    /// `grow` answers the next size of a full output buffer of the given size.
    using Growth = std::function<std::size_t(std::size_t)>;
    StreamPump(z_stream& stream, std::span<const std::uint8_t> input, std::size_t initialSize, Growth grow)
        : stream_(stream), input_(input), output_(initialSize), grow_(std::move(grow)) {}

    /// Call before each zlib step.
    void prepare() {
        if (stream_.avail_in == 0 && consumed_ < input_.size()) {
            const std::size_t chunk = std::min(kMaxChunk, input_.size() - consumed_);
            stream_.next_in = const_cast<Bytef*>(input_.data() + consumed_);
            stream_.avail_in = static_cast<uInt>(chunk);
            consumed_ += chunk;
        }
        if (produced_ == output_.size())
            output_.resize(grow_(output_.size()));
        room_ = std::min(kMaxChunk, output_.size() - produced_);
        stream_.next_out = output_.data() + produced_;
        stream_.avail_out = static_cast<uInt>(room_);
    }
    /// Call after each zlib step.
    void collect() { produced_ += room_ - stream_.avail_out; }
    bool allInputGiven() const { return consumed_ == input_.size(); }
    std::size_t produced() const { return produced_; }
    std::vector<std::uint8_t> takeOutput() {
        output_.resize(produced_);
        return std::move(output_);
    }

private:
    z_stream& stream_;
    std::span<const std::uint8_t> input_;
    std::vector<std::uint8_t> output_;
    Growth grow_;
    std::size_t consumed_ = 0, produced_ = 0, room_ = 0;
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
    StreamPump pump(stream, data, kDeflateStep, [](std::size_t size) { return size + kDeflateStep; });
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

std::optional<std::vector<std::uint8_t>> yk_gzipInflate(std::span<const std::uint8_t> data, std::size_t outputLimit,
                                                        std::string* error) {
    if (data.empty())
        return std::vector<std::uint8_t>();
    // A few kilobytes of stream can claim gigabytes of output: stop at the limit instead of trusting it.
    const std::size_t limit =
        outputLimit ? outputLimit : static_cast<std::size_t>(std::min<std::uint64_t>(YKDecodedSizeLimit(), SIZE_MAX));
    z_stream stream{};
    // Window bits 47: a zlib or a gzip header, whichever the data has.
    if (inflateInit2(&stream, 47) != Z_OK) {
        if (error)
            *error = "zlib cannot be set up";
        return std::nullopt;
    }
    // The buffer doubles as it fills (copying it a constant step at a time would cost quadratic time), but never
    // grows past the limit plus one byte, the byte that tells a stream longer than the limit.
    const std::size_t initial = std::min(limit + 1, std::max<std::size_t>(data.size() * 2, 4096));
    StreamPump pump(stream, data, initial, [limit](std::size_t size) { return std::min(limit + 1, size * 2); });
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        pump.prepare();
        status = inflate(&stream, Z_SYNC_FLUSH);
        pump.collect();
        if (pump.produced() > limit) {
            inflateEnd(&stream);
            const std::string reason = "the compressed data inflates to more than " + std::to_string(limit) + " bytes";
            YKLogWarning("{}", reason);
            if (error)
                *error = reason;
            return std::nullopt;
        }
        // No progress with room left means the input ran out before the stream ended.
        if ((status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) ||
            (status == Z_BUF_ERROR && stream.avail_out != 0)) {
            inflateEnd(&stream);
            if (error)
                *error = "the data is not a complete gzip or zlib stream";
            return std::nullopt;
        }
    }
    inflateEnd(&stream);
    return pump.takeOutput();
}
