#pragma once
#include <memory>
#include <vector>

/// A new list holding a copy (the element's own `copy()`) of every element, in order. Elements whose copy is
/// null (a kind that cannot copy itself) are left out.
template <class T> auto tdDeepCopy(const std::vector<std::shared_ptr<T>>& array) {
    std::vector<decltype(array.front()->copy())> copies;
    copies.reserve(array.size());
    for (const auto& element : array)
        if (element)
            if (auto copied = element->copy())
                copies.push_back(std::move(copied));
    return copies;
}
