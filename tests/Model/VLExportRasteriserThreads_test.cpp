/*
 * Checks that the export limit sets LP_NUM_THREADS to half the cores when it is unset, and
 * otherwise keeps the value and answers with its number, while a guard object restores the
 * environment afterwards.
 */
#include "VLExportRasteriserThreads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

// The process's LP_NUM_THREADS, put back as it was when the test ends.
class RasteriserThreadsVariable {
public:
    RasteriserThreadsVariable() {
        if (const char* value = std::getenv("LP_NUM_THREADS"))
            saved_ = value;
    }
    ~RasteriserThreadsVariable() {
        if (saved_)
            setenv("LP_NUM_THREADS", saved_->c_str(), 1);
        else
            unsetenv("LP_NUM_THREADS");
    }

private:
    // Empty means the variable was unset, which is not the same as set to an empty string.
    std::optional<std::string> saved_;
};

TEST(ExportRasteriserThreads, HalfTheCoresUnlessTheUserChose) {
    const RasteriserThreadsVariable restore;
    // At least 2: 16 cores give 8, while one core, or an unknown count reported as 0, gives 2.
    const unsigned half = std::max(2u, std::thread::hardware_concurrency() / 2);
    unsetenv("LP_NUM_THREADS");
    EXPECT_EQ(VLLimitRasteriserThreadsForExport(), half);
    EXPECT_EQ(std::string(std::getenv("LP_NUM_THREADS")), std::to_string(half));

    const struct {
        const char* chosen;
        unsigned answered;
    } cases[] = {{"1", 1}, {"16", 16}, {"0", 0}, {"many", 0}, {"", 0}};
    for (const auto& c : cases) {
        setenv("LP_NUM_THREADS", c.chosen, 1);
        EXPECT_EQ(VLLimitRasteriserThreadsForExport(), c.answered) << c.chosen;
        EXPECT_EQ(std::string(std::getenv("LP_NUM_THREADS")), c.chosen) << "the user's choice is kept";
    }
}

} // namespace
