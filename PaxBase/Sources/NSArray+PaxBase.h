#pragma once
#include <optional>
#include <type_traits>
#include <vector>

// Small list helpers. They work on any std::vector (an NSArray's objects() included) and return new vectors.

/// The block's results in order, leaving out the absent ones. The block returns a std::optional, or a
/// pointer-like value for which null means absent.
template <class T, class Block> auto yk_arrayByApplyingBlock(const std::vector<T>& array, Block&& block) {
    using Result = std::invoke_result_t<Block&, const T&>;
    if constexpr (requires(Result r) { r.has_value(); *r; }) {
        std::vector<std::decay_t<decltype(*std::declval<Result>())>> out;
        for (const T& element : array)
            if (auto result = block(element))
                out.push_back(std::move(*result));
        return out;
    } else {
        std::vector<Result> out;
        for (const T& element : array)
            if (auto result = block(element))
                out.push_back(std::move(result));
        return out;
    }
}

template <class T> std::vector<T> yk_reversedArray(const std::vector<T>& array) {
    return std::vector<T>(array.rbegin(), array.rend());
}

/// Undoes the interleaving of two halves: with n elements and h = n / 2, the last h elements move, in order,
/// to positions 1, 3, ..., 2h - 1. [0, 1, 2, 3, 4] gives [0, 3, 1, 4, 2]; fewer than 3 elements stay as they are.
template <class T> std::vector<T> yk_arrayBySortingInterleavedArray(const std::vector<T>& array) {
    const std::size_t n = array.size();
    if (n < 3)
        return array;
    const std::size_t h = n / 2, front = n - h;
    std::vector<T> out;
    out.reserve(n);
    for (std::size_t i = 0; i < front; ++i) {
        out.push_back(array[i]);
        if (i < h)
            out.push_back(array[front + i]);
    }
    return out;
}
