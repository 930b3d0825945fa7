/*
 * Exercises the limits on how much memory decoded pictures may take. A size is first turned into a
 * byte count, then held against a process-wide ceiling for a single picture, and then against the
 * innermost budget whose Scope is alive on the calling thread. Creating a bitmap goes through
 * these limits too and throws when refused. Since the ceiling is shared by the whole process, the
 * tests that change it hold a LimitGuard.
 */
#include "NSBitmapImageRep.h"
#include "NSException.h"
#include "YKDecodedSizeLimit.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Restores the process-wide ceiling whatever a test sets.
struct LimitGuard {
    // Read when the guard is constructed, so the guard has to be declared before the test first
    // sets a ceiling.
    uint64_t saved = YKDecodedSizeLimit();
    ~LimitGuard() { YKSetDecodedSizeLimit(saved); }
};

} // namespace

TEST(YKDecodedSizeLimit, CountsWithoutOverflowAndRefusesNegativeSizes) {
    // The largest value stands for both an overflow and a negative size. 2^32 x 2^32 would
    // otherwise wrap round to 0 and pass for an empty picture, which is a valid size of 0 bytes.
    constexpr uint64_t kNone = UINT64_MAX;
    const struct {
        int64_t w, h, bpp;
        uint64_t bytes;
    } cases[] = {
        {0, 100, 4, 0},
        {32768, 32768, 4, uint64_t(1) << 32},
        {INT64_MAX, 3, 1, kNone},
        {uint64_t(1) << 32, uint64_t(1) << 32, 1, kNone},
        {-1, 10, 4, kNone},
        {10, 10, -4, kNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(YKDecodedByteCount(c.w, c.h, c.bpp), c.bytes) << c.w << " x " << c.h << " x " << c.bpp;
}

TEST(YKDecodedSizeLimit, DefaultIsOneGibibyteAndTheErrorNamesTheSize) {
    LimitGuard guard;
    // Zero selects the default. 16384 * 16384 * 4 is 2^30 bytes, just allowed, while 32768 * 32768
    // * 4 is 2^32, the 4096 MiB of the message.
    YKSetDecodedSizeLimit(0);
    EXPECT_EQ(YKDecodedSizeLimit(), uint64_t(1) << 30);
    EXPECT_TRUE(YKDecodedSizeFits(16384, 16384, 4)); // exactly the ceiling
    std::string error;
    EXPECT_FALSE(YKDecodedSizeFits(32768, 32768, 4, &error));
    EXPECT_EQ(error, "picture of 32768 x 32768 pixels needs 4096 MiB, more than the limit of 1024 MiB");
    EXPECT_FALSE(YKDecodedSizeFits(-3, 5, 4, &error));
    EXPECT_NE(error.find("not a valid size"), std::string::npos) << error;
    try {
        YKCheckDecodedSize(131072, 32768, 4);
        FAIL() << "no exception";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), YKDecodedSizeLimitException);
        EXPECT_NE(e.reason().find("131072 x 32768"), std::string::npos) << e.reason();
    }
}

TEST(YKDecodedSizeLimit, TheProgramSetsItAndBitmapsObeyIt) {
    LimitGuard guard;
    // 512 * 512 * 4 is exactly this 1 MiB; one more column adds 2048 bytes and is refused.
    YKSetDecodedSizeLimit(1 << 20);
    EXPECT_TRUE(YKDecodedSizeFits(512, 512, 4));
    EXPECT_FALSE(YKDecodedSizeFits(513, 512, 4));
    EXPECT_NO_THROW(NSBitmapImageRep::alphaFirstBitmap(512, 512));
    try {
        NSBitmapImageRep::alphaFirstBitmap(1024, 1024);
        FAIL() << "no exception";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), YKDecodedSizeLimitException);
    }
}

TEST(YKDecodedSizeLimit, ABudgetBoundsWhatItsThreadDecodesWhileAScopeLives) {
    LimitGuard guard;
    YKSetDecodedSizeLimit(uint64_t(64) << 20);
    YKDecodedSizeBudget budget(uint64_t(3) << 20, "for this test");
    EXPECT_TRUE(budget.charge(uint64_t(2) << 20));
    EXPECT_EQ(budget.remaining(), uint64_t(1) << 20);
    std::string error;
    // One byte more than the 1 MiB that is left.
    EXPECT_FALSE(budget.charge((uint64_t(1) << 20) + 1, &error));
    EXPECT_EQ(budget.used(), uint64_t(2) << 20) << "a refused charge counts nothing";

    // Without a scope the budget bounds nothing; with one, every size check of this thread.
    EXPECT_TRUE(YKDecodedSizeFits(1024, 1024, 4));
    {
        YKDecodedSizeBudget::Scope scope(budget);
        // Checking a size does not charge the budget: this picture would take the whole remaining
        // 1 MiB, yet the next message still reports 1.0 MiB left.
        EXPECT_TRUE(YKDecodedSizeFits(512, 512, 4));
        EXPECT_FALSE(YKDecodedSizeFits(1024, 1024, 4, &error));
        EXPECT_EQ(error, "picture of 1024 x 1024 pixels needs 4.0 MiB, more than the 1.0 MiB left of the limit of "
                         "3.0 MiB for this test");
        EXPECT_THROW(NSBitmapImageRep::alphaFirstBitmap(1024, 1024), NSException);
        {
            // The innermost budget counts.
            YKDecodedSizeBudget larger(uint64_t(8) << 20);
            YKDecodedSizeBudget::Scope inner(larger);
            EXPECT_TRUE(YKDecodedSizeFits(1024, 1024, 4));
        }
        // The end of the inner scope puts the outer budget back in force, so the same 4 MiB are
        // refused again.
        EXPECT_FALSE(YKDecodedSizeFits(1024, 1024, 4));
        // The ceiling of a single picture still comes first.
        EXPECT_FALSE(YKDecodedSizeFits(8192, 8192, 4, &error));
        EXPECT_NE(error.find("more than the limit of 64 MiB"), std::string::npos) << error;
    }
    EXPECT_TRUE(YKDecodedSizeFits(1024, 1024, 4));

    // Another thread is not bounded by this thread's scope.
    YKDecodedSizeBudget::Scope scope(budget);
    bool otherThreadFits = false;
    // The budget in scope has 1 MiB left, so this thread would refuse the 4 MiB.
    std::thread([&] { otherThreadFits = YKDecodedSizeFits(1024, 1024, 4); }).join();
    EXPECT_TRUE(otherThreadFits);

    // LimitGuard saves the single-picture ceiling but not this total, which is why the test resets
    // it by hand with 0. A budget built without an amount takes the total as its limit.
    YKSetDecodedTotalSizeLimit(uint64_t(5) << 20);
    EXPECT_EQ(YKDecodedSizeBudget().limit(), uint64_t(5) << 20);
    YKSetDecodedTotalSizeLimit(0);
    EXPECT_EQ(YKDecodedTotalSizeLimit(), YKDefaultDecodedTotalSizeLimit);
}
