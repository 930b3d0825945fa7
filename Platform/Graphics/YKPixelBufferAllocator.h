#pragma once
#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

#include <sys/mman.h>

/// The allocator of a bitmap's pixel bytes: memory that comes zeroed from the system, so that a new bitmap is
/// zero-filled without a pass of our own over it.
///
/// Why: a decoder writes every byte of a picture right after allocating it. Zeroing it first in user space
/// doubled the trips through memory of a large import and took one page fault per 4 KB page. Large buffers are
/// mapped with their pages faulted in by one system call (the kernel zeroes them); small ones come from calloc.
/// Elements are default-initialised, which for bytes and floats writes nothing.
template <class T> struct YKPixelBufferAllocator {
    using value_type = T;
    static constexpr std::size_t mappedFromBytes = 1024 * 1024;

    YKPixelBufferAllocator() = default;
    template <class U> YKPixelBufferAllocator(const YKPixelBufferAllocator<U>&) {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < mappedFromBytes) {
            void* block = std::calloc(n, sizeof(T));
            if (!block && n)
                throw std::bad_alloc();
            return static_cast<T*>(block);
        }
        void* pages =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (pages == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<T*>(pages);
    }
    void deallocate(T* block, std::size_t n) {
        if (n * sizeof(T) < mappedFromBytes)
            std::free(block);
        else
            ::munmap(block, n * sizeof(T));
    }
    /// No arguments: default-initialise (the memory is zero already); else construct as usual.
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void*>(p)) U;
        else
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U> bool operator==(const YKPixelBufferAllocator<U>&) const { return true; }
};
