/*
 * Settles the rasteriser's thread count through its environment variable, leaving a value that is
 * already set alone.
 */
#include "VLExportRasteriserThreads.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

namespace {
// The variable the software rasteriser reads when its screen is made.
constexpr const char* kRasteriserThreadsVariable = "LP_NUM_THREADS";
} // namespace

unsigned VLLimitRasteriserThreadsForExport() {
    if (const char* chosen = std::getenv(kRasteriserThreadsVariable)) {
        char* end = nullptr;
        const unsigned long threads = std::strtoul(chosen, &end, 10);
        // The whole value must be a number: "8" answers 8, "8x" answers 0, "5000" answers 1024.
        return end != chosen && *end == '\0' ? unsigned(std::min(threads, 1024ul)) : 0u;
    }
    // With 16 cores this gives 8; an unknown count, reported as 0, gives 2.
    const unsigned threads = std::max(2u, std::thread::hardware_concurrency() / 2);
    setenv(kRasteriserThreadsVariable, std::to_string(threads).c_str(), 0);
    return threads;
}
