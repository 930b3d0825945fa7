#pragma once
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

/// `n` bytes from a seeded generator: the same seed gives the same bytes on every run.
inline std::vector<std::uint8_t> YKTestRandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> out(n);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(generator());
    return out;
}

/// The bytes of a text.
inline std::vector<std::uint8_t> YKTestBytes(std::string_view text) { return {text.begin(), text.end()}; }
