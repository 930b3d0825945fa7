/*
 * Decides whether decoded pixels may be allocated, against a process-wide ceiling for one picture
 * and an optional budget that a Scope installs for its thread. The size checks form a byte count
 * that saturates instead of wrapping, test it against both and word the refusal. Checking uses up
 * nothing: a budget shrinks only when charge is called. The total limit merely supplies the
 * default for budgets made later; existing ones keep theirs.
 */
#include "YKDecodedSizeLimit.h"

#include "NSException.h"

#include <atomic>
#include <limits>

namespace {

std::atomic<uint64_t> gLimit{YKDefaultDecodedSizeLimit};
std::atomic<uint64_t> gTotalLimit{YKDefaultDecodedTotalSizeLimit};
thread_local const YKDecodedSizeBudget* tBudget = nullptr;

// Rounded up; below 10 MiB to a tenth, so that small sizes in one sentence do not all read "1 MiB".
std::string mebibytes(uint64_t bytes) {
    constexpr uint64_t mebibyte = uint64_t(1) << 20;
    if (bytes >= 10 * mebibyte)
        return std::to_string((bytes + mebibyte - 1) >> 20) + " MiB";
    // 1,500,000 bytes are 14.3 tenths of a MiB, rounded up to 15 and shown as "1.5 MiB".
    const uint64_t tenths = (bytes * 10 + mebibyte - 1) / mebibyte;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MiB";
}

} // namespace

uint64_t YKDecodedSizeLimit() {
    // Relaxed order suffices: the value stands alone and publishes no other data.
    return gLimit.load(std::memory_order_relaxed);
}

void YKSetDecodedSizeLimit(uint64_t bytes) {
    gLimit.store(bytes ? bytes : YKDefaultDecodedSizeLimit, std::memory_order_relaxed);
}

uint64_t YKDecodedByteCount(int64_t width, int64_t height, int64_t bytesPerPixel) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    // Tested before the casts below, which would turn -1 into a huge unsigned number.
    if (width < 0 || height < 0 || bytesPerPixel < 0)
        return kMax;
    uint64_t pixels = 0, bytes = 0;
    // Unchecked, 2^32 × 2^32 would wrap to 0 and pass as an empty picture.
    if (__builtin_mul_overflow(uint64_t(width), uint64_t(height), &pixels) ||
        __builtin_mul_overflow(pixels, uint64_t(bytesPerPixel), &bytes))
        return kMax;
    return bytes;
}

uint64_t YKDecodedTotalSizeLimit() {
    return gTotalLimit.load(std::memory_order_relaxed);
}

void YKSetDecodedTotalSizeLimit(uint64_t bytes) {
    gTotalLimit.store(bytes ? bytes : YKDefaultDecodedTotalSizeLimit, std::memory_order_relaxed);
}

YKDecodedSizeBudget::YKDecodedSizeBudget(uint64_t limit, std::string purpose)
    : limit_(limit), purpose_(std::move(purpose)) {}

bool YKDecodedSizeBudget::fits(uint64_t bytes, std::string* error) const {
    // Comparing with what is left avoids a sum that could overflow. What is left cannot go below
    // zero, as charge adds only amounts that passed this test.
    if (bytes <= remaining())
        return true;
    if (error)
        *error = (bytes == std::numeric_limits<uint64_t>::max() ? std::string("too large to count")
                                                                : "needs " + mebibytes(bytes)) +
                 ", more than the " + (used_ ? mebibytes(remaining()) + " left of the " : std::string()) + "limit of " +
                 mebibytes(limit_) + " " + purpose_;
    return false;
}

bool YKDecodedSizeBudget::charge(uint64_t bytes, std::string* error) {
    if (!fits(bytes, error)) {
        if (error)
            *error = "picture " + *error;
        return false;
    }
    used_ += bytes;
    return true;
}

YKDecodedSizeBudget::Scope::Scope(const YKDecodedSizeBudget& budget) : previous_(tBudget) {
    // Only the address is kept, so the budget must outlive the scope; scopes must end in reverse
    // order for the restored pointer to be right.
    tBudget = &budget;
}

YKDecodedSizeBudget::Scope::~Scope() {
    tBudget = previous_;
}

bool YKDecodedSizeFits(int64_t width, int64_t height, int64_t bytesPerPixel, std::string* error) {
    const uint64_t limit = YKDecodedSizeLimit();
    const uint64_t bytes = YKDecodedByteCount(width, height, bytesPerPixel);
    std::string reason;
    // The budget is asked only once the ceiling is passed, so `reason` is filled exactly when the
    // first branch below uses it.
    if (bytes <= limit && (!tBudget || tBudget->fits(bytes, error ? &reason : nullptr)))
        return true;
    if (error) {
        const std::string size = "picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
        if (bytes <= limit)
            *error = size + " " + reason;
        else if (width < 0 || height < 0 || bytesPerPixel < 0)
            *error = size + " is not a valid size";
        else if (bytes == std::numeric_limits<uint64_t>::max())
            *error = size + " is too large to count, more than the limit of " + mebibytes(limit);
        else
            *error = size + " needs " + mebibytes(bytes) + ", more than the limit of " + mebibytes(limit);
    }
    return false;
}

bool YKDecodedBytesFit(uint64_t bytes, std::string* error) {
    const uint64_t limit = YKDecodedSizeLimit();
    if (bytes > limit) {
        if (error)
            *error = "needs " + mebibytes(bytes) + ", more than the limit of " + mebibytes(limit);
        return false;
    }
    return !tBudget || tBudget->fits(bytes, error);
}

bool YKIsDecodedSizeRefusal(const std::string& reason) {
    // Depends on the wording built above: changed messages must keep ", more than the " followed
    // by "limit of ". The text for a negative size has neither and does not match.
    const size_t over = reason.find(", more than the ");
    return over != std::string::npos && reason.find("limit of ", over) != std::string::npos;
}

void YKCheckDecodedSize(int64_t width, int64_t height, int64_t bytesPerPixel) {
    std::string error;
    if (!YKDecodedSizeFits(width, height, bytesPerPixel, &error))
        NSException::raise(YKDecodedSizeLimitException, error);
}
