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

// Gives `stream` the next chunk of `input` once it has taken all of the last one; `consumed` counts the bytes
// given so far.
void feedInput(z_stream& stream, std::span<const std::uint8_t> input, std::size_t& consumed) {
    if (stream.avail_in != 0 || consumed >= input.size())
        return;
    const std::size_t chunk = std::min(kMaxChunk, input.size() - consumed);
    stream.next_in = const_cast<Bytef*>(input.data() + consumed);
    stream.avail_in = static_cast<uInt>(chunk);
    consumed += chunk;
}

// Hands a zlib stream its input in chunks it can count and an output buffer that grows by `step` when full.
class StreamPump {
public:
    /// `grow` answers the next size of a full output buffer of the given size.
    using Growth = std::function<std::size_t(std::size_t)>;
    StreamPump(z_stream& stream, std::span<const std::uint8_t> input, std::size_t initialSize, Growth grow)
        : stream_(stream), input_(input), output_(initialSize), grow_(std::move(grow)) {}

    /// Call before each zlib step.
    void prepare() {
        feedInput(stream_, input_, consumed_);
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

namespace {
// Most outputs are inflated into a buffer that doubles as it fills. Past this size (or a quarter of the
// limit, if that is less) the rest of the stream is only counted, and the whole stream inflated again into a
// buffer of exactly its size: doubling a buffer near the limit would hold the old one beside a new one of
// twice its size, about twice the limit in all.
constexpr std::size_t kDoublingMax = std::size_t(64) << 20;
constexpr std::size_t kCountingChunk = std::size_t(64) << 10;

// One zlib inflate stream over the whole input (window bits 47: a zlib or a gzip header, whichever the data
// has).
class Inflater {
public:
    enum class Step { Ended, Full, Damaged };

    explicit Inflater(std::span<const std::uint8_t> input) : input_(input) { ready_ = inflateInit2(&stream_, 47) == Z_OK; }
    ~Inflater() {
        if (ready_)
            inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ready() const { return ready_; }

    /// Back to the start of the input.
    void restart() {
        inflateReset(&stream_);
        stream_.avail_in = 0;
        consumed_ = 0;
    }

    /// Inflates into out[written, room) until the stream ends or the room is full; `written` grows by what was
    /// produced. A full room still lets the stream end: its checksum may follow the last byte.
    Step fill(std::uint8_t* out, std::size_t room, std::size_t& written) {
        for (;;) {
            feedInput(stream_, input_, consumed_);
            const std::size_t space = std::min(kMaxChunk, room - written);
            stream_.next_out = out + written;
            stream_.avail_out = static_cast<uInt>(space);
            const int status = inflate(&stream_, Z_SYNC_FLUSH);
            written += space - stream_.avail_out;
            if (status == Z_STREAM_END)
                return Step::Ended;
            if (status != Z_OK && status != Z_BUF_ERROR)
                return Step::Damaged;
            if (written == room)
                return Step::Full;
            // No progress with room left means the input ran out before the stream ended.
            if (status == Z_BUF_ERROR && stream_.avail_out != 0)
                return Step::Damaged;
        }
    }

private:
    std::span<const std::uint8_t> input_;
    z_stream stream_{};
    bool ready_ = false;
    std::size_t consumed_ = 0;
};
} // namespace

std::optional<std::vector<std::uint8_t>> yk_gzipInflate(std::span<const std::uint8_t> data, std::size_t outputLimit,
                                                        std::string* error) {
    if (data.empty())
        return std::vector<std::uint8_t>();
    // A few kilobytes of stream can claim gigabytes of output: stop at the limit instead of trusting it.
    const std::size_t limit =
        outputLimit ? outputLimit : static_cast<std::size_t>(std::min<std::uint64_t>(YKDecodedSizeLimit(), SIZE_MAX));
    auto refuse = [&](const std::string& reason) -> std::optional<std::vector<std::uint8_t>> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    auto tooLong = [&] {
        const std::string reason = "the compressed data inflates to more than " + std::to_string(limit) + " bytes";
        YKLogWarning("{}", reason);
        return refuse(reason);
    };
    const std::string damaged = "the data is not a complete gzip or zlib stream";
    Inflater inflater(data);
    if (!inflater.ready())
        return refuse("zlib cannot be set up");

    // The doubling buffer never grows past its bound; when the bound is the limit plus one byte, that byte tells
    // a stream longer than the limit.
    const std::size_t limitPlusOne = limit == SIZE_MAX ? limit : limit + 1;
    const std::size_t doublingMax =
        std::min(limitPlusOne, std::max(std::min(limit / 4, kDoublingMax), kCountingChunk));
    std::vector<std::uint8_t> output(std::min(doublingMax, std::max<std::size_t>(data.size() * 2, 4096)));
    std::size_t written = 0;
    for (;;) {
        const Inflater::Step step = inflater.fill(output.data(), output.size(), written);
        if (step == Inflater::Step::Damaged)
            return refuse(damaged);
        if (step == Inflater::Step::Ended) {
            if (written > limit)
                return tooLong();
            output.resize(written);
            return output;
        }
        if (output.size() == doublingMax)
            break;
        // Reserved first: resize alone may take more room than asked for.
        const std::size_t grown = std::min(doublingMax, output.size() * 2);
        output.reserve(grown);
        output.resize(grown);
    }
    if (written > limit)
        return tooLong();

    // Longer than the doubling buffer: count the rest, then inflate the stream again into its exact size.
    std::vector<std::uint8_t> scratch(kCountingChunk);
    std::size_t total = written;
    for (;;) {
        std::size_t counted = 0;
        const Inflater::Step step = inflater.fill(scratch.data(), scratch.size(), counted);
        total += counted;
        if (total > limit)
            return tooLong();
        if (step == Inflater::Step::Damaged)
            return refuse(damaged);
        if (step == Inflater::Step::Ended)
            break;
    }
    std::vector<std::uint8_t>().swap(scratch);
    std::vector<std::uint8_t>().swap(output);
    output.resize(total);
    written = 0;
    inflater.restart();
    if (inflater.fill(output.data(), output.size(), written) != Inflater::Step::Ended || written != total)
        return refuse(damaged);
    return output;
}
