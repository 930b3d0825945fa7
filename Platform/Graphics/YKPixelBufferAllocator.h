#pragma once
#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

/// The allocator of a bitmap's pixel bytes: memory that comes zeroed from the system, so that a new bitmap is
/// zero-filled without a pass of our own over it.
///
/// Why: a decoder writes every byte of a picture right after allocating it. Zeroing it first in user space
/// doubled the trips through memory of a large import. calloc knows when its block is fresh from the system
/// (every large one is) and then writes nothing. Elements are default-initialised, which for bytes writes nothing.
template <class T> struct YKPixelBufferAllocator {
    using value_type = T;
    YKPixelBufferAllocator() = default;
    template <class U> YKPixelBufferAllocator(const YKPixelBufferAllocator<U>&) {}

    T* allocate(std::size_t n) {
        void* block = std::calloc(n, sizeof(T));
        if (!block && n)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) { std::free(block); }
    /// No arguments: default-initialise (the memory is zero already); else construct as usual.
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void*>(p)) U;
        else
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U> bool operator==(const YKPixelBufferAllocator<U>&) const { return true; }
};
