#pragma once
// Pictures and scratch folders shared by the benchmarks that save documents.
#include "NSBitmapImageRep.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

/// Something like a photograph of `width` x `height`: smooth shading, edges sixteen to a row and a little sensor
/// noise, opaque. Each seed gives another picture, so that no two compress alike.
inline std::shared_ptr<NSBitmapImageRep> photoLikePicture(int seed, int width, int height) {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(width, height);
    std::mt19937 random(static_cast<unsigned>(seed));
    std::uniform_int_distribution<int> noise(-3, 3);
    const double phase = seed * 0.7;
    const int square = std::max(1, width / 16);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = rep->rowAt(y);
        for (int x = 0; x < width; ++x) {
            const double u = x / double(width), v = y / double(height);
            const double shade = 0.5 + 0.35 * std::sin(6.0 * u + phase) * std::cos(4.0 * v - phase);
            const int base = static_cast<int>(shade * 200) + (((x / square) + (y / square)) % 2 == 0 ? 30 : 0);
            row[4 * x + 0] = 255;
            row[4 * x + 1] = static_cast<uint8_t>(std::clamp(base + noise(random), 0, 255));
            row[4 * x + 2] = static_cast<uint8_t>(std::clamp(base / 2 + 60 + noise(random), 0, 255));
            row[4 * x + 3] = static_cast<uint8_t>(std::clamp(255 - base + noise(random), 0, 255));
        }
    }
    return rep;
}

/// A folder of the benchmark's own under the temporary folder, removed when it ends.
struct BenchFolder {
    std::filesystem::path path;
    explicit BenchFolder(const std::string& prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
};
