#pragma once
#include <cstddef>
#include <new>

#include <sys/mman.h>

/// An allocator for tables as long as a file being read (one entry per object of an archive or property list):
/// large ones get pages of their own, returned to the system when the table goes.
///
/// Why not the heap: a reader frees hundreds of thousands of small objects (the parsed tree, the decoded
/// values) and then its large tables. Handing a large block back to the heap, or asking it for one, makes the
/// allocator first sweep every small free block into larger ones, which cost more than decoding the archive.
/// Small tables stay on the heap, where a mapping's system calls would cost more than they save.
template <class T> struct YKMappedTableAllocator {
    using value_type = T;
    static constexpr std::size_t mappedFromBytes = 256 * 1024;

    YKMappedTableAllocator() = default;
    template <class U> YKMappedTableAllocator(const YKMappedTableAllocator<U>&) {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < mappedFromBytes)
            return static_cast<T*>(::operator new(bytes, std::align_val_t(alignof(T))));
        // Populated in one call: the table is filled right away, and faulting its pages in one by one cost more.
        void* pages =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (pages == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<T*>(pages);
    }
    void deallocate(T* table, std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        // The unsized form: clang declares the sized aligned delete only with -fsized-deallocation.
        if (bytes < mappedFromBytes)
            ::operator delete(table, std::align_val_t(alignof(T)));
        else
            ::munmap(table, bytes);
    }
    template <class U> bool operator==(const YKMappedTableAllocator<U>&) const { return true; }
};
