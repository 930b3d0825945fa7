#pragma once
#include <cstdint>
#include <string>

/// One process-wide ceiling on the bytes of decoded pixels a single picture, bitmap or filter working buffer may
/// take. Readers check the size a file claims against it before they allocate, so a short header that claims
/// gigapixels gives a clear error instead of exhausting memory; the filter layer bounds its buffers by the same
/// setting. Thread-safe.

/// The default ceiling: 1 GiB of decoded pixels.
inline constexpr uint64_t YKDefaultDecodedSizeLimit = uint64_t(1) << 30;

/// Name of the exception YKCheckDecodedSize raises.
inline constexpr const char* YKDecodedSizeLimitException = "YKDecodedSizeLimitException";

/// The current ceiling in bytes.
uint64_t YKDecodedSizeLimit();
/// Sets the ceiling in bytes; 0 restores the default.
void YKSetDecodedSizeLimit(uint64_t bytes);

/// width × height × bytesPerPixel, or UINT64_MAX when a factor is negative or the product overflows.
uint64_t YKDecodedByteCount(int64_t width, int64_t height, int64_t bytesPerPixel);

/// Whether width × height pixels of bytesPerPixel bytes each fit under the ceiling (an empty picture fits;
/// negative sizes never do). When not, *error names the size and the ceiling, for example
/// "picture of 32768 x 32768 pixels needs 4096 MiB, more than the limit of 1024 MiB".
bool YKDecodedSizeFits(int64_t width, int64_t height, int64_t bytesPerPixel, std::string* error = nullptr);

/// Whether a reader's reason for refusing a picture is that it does not fit the ceiling or a budget (any of the
/// texts above, which a reader may have put in words of its own).
bool YKIsDecodedSizeRefusal(const std::string& reason);

/// The same test, raising an NSException named YKDecodedSizeLimitException with that text as its reason.
void YKCheckDecodedSize(int64_t width, int64_t height, int64_t bytesPerPixel);

/// The same test for a number of bytes already counted (a bitmap's rows with their padding). When they do not
/// fit, *error says so without naming a size: "needs 4096 MiB, more than the limit of 1024 MiB".
bool YKDecodedBytesFit(uint64_t bytes, std::string* error = nullptr);

/// The default ceiling on the decoded pixels of all the pictures one reader keeps together (the pictures and
/// movie frames of one document): 4 GiB.
inline constexpr uint64_t YKDefaultDecodedTotalSizeLimit = uint64_t(4) << 30;

/// The current ceiling on pictures kept together, in bytes.
uint64_t YKDecodedTotalSizeLimit();
/// Sets it; 0 restores the default.
void YKSetDecodedTotalSizeLimit(uint64_t bytes);

/// What a reader of several pictures may still decode: it charges every picture it keeps, and while one of its
/// scopes lives, YKDecodedSizeFits on that thread (every bitmap and every reader's size check) also refuses
/// what needs more than is left, before anything is allocated. The error then names the budget's limit and
/// what it is for. Not thread-safe; a scope belongs to the thread that made it.
class YKDecodedSizeBudget {
public:
    /// `purpose` completes the error text: "... more than the 12 MiB left of the limit of 64 MiB <purpose>".
    explicit YKDecodedSizeBudget(uint64_t limit = YKDecodedTotalSizeLimit(),
                                 std::string purpose = "for all pictures read together");

    uint64_t limit() const { return limit_; }
    uint64_t used() const { return used_; }
    uint64_t remaining() const { return limit_ - used_; }
    /// Whether `bytes` fit what is left; when not, *error says so in the words of YKDecodedSizeFits.
    bool fits(uint64_t bytes, std::string* error = nullptr) const;
    /// Counts the bytes of a picture the reader keeps. False, counting nothing, when they do not fit.
    bool charge(uint64_t bytes, std::string* error = nullptr);

    /// While it lives, the budget bounds every decoded-size check of this thread (scopes nest: the innermost
    /// budget counts).
    class Scope {
    public:
        explicit Scope(const YKDecodedSizeBudget& budget);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        const YKDecodedSizeBudget* previous_;
    };

private:
    uint64_t limit_;
    uint64_t used_ = 0;
    std::string purpose_;
};
