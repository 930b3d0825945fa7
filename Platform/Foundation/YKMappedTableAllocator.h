#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

#include <sys/mman.h>

/// An allocator for tables as long as a file being read or written (one entry per object of an archive or
/// property list): large ones get pages of their own, returned to the system when the table goes.
///
/// Why not the heap: a reader frees hundreds of thousands of small objects (the parsed tree, the decoded
/// values) and then its large tables. Handing a large block back to the heap, or asking it for one, makes the
/// allocator first sweep every small free block into larger ones, which cost more than decoding the archive.
/// Small tables stay on the heap, where a mapping's system calls would cost more than they save.
///
/// Tables of 2 MiB and more lie on 2 MiB boundaries and ask the kernel for huge pages: a table of 100 MB is then
/// filled with about fifty page faults instead of 25,000, and the random lookups of a hash table stay within the
/// processor's address-translation cache. Without huge pages they are ordinary pages, populated in one call.
///
/// `MappedFromBytes` is where mappings start. A writer, which frees nothing while it fills its tables, keeps
/// tables below 2 MiB on the heap (`YKHugeTableAllocator`): reused from one archive to the next, they cost
/// nothing, where a mapping of its own is cleared by the kernel every time.
template <class T, std::size_t MappedFromBytes = 256 * 1024> struct YKMappedTableAllocator {
    using value_type = T;
    static constexpr std::size_t mappedFromBytes = MappedFromBytes;
    static constexpr std::size_t hugePageBytes = 2 * 1024 * 1024;
    template <class U> struct rebind { using other = YKMappedTableAllocator<U, MappedFromBytes>; };

    YKMappedTableAllocator() = default;
    template <class U> YKMappedTableAllocator(const YKMappedTableAllocator<U, MappedFromBytes>&) {}

    T* allocate(std::size_t n) {
        if (n > (static_cast<std::size_t>(-1) - 2 * hugePageBytes) / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < mappedFromBytes)
            return static_cast<T*>(::operator new(bytes, std::align_val_t(alignof(T))));
        if (bytes < hugePageBytes) {
            // Populated in one call: the table is filled right away, and faulting its pages in one by one cost more.
            void* pages =
                ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
            if (pages == MAP_FAILED)
                throw std::bad_alloc();
            return static_cast<T*>(pages);
        }
        return static_cast<T*>(mapHugePages(hugeLength(bytes)));
    }
    void deallocate(T* table, std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        // The unsized form: clang declares the sized aligned delete only with -fsized-deallocation.
        if (bytes < mappedFromBytes)
            ::operator delete(table, std::align_val_t(alignof(T)));
        else
            ::munmap(table, bytes < hugePageBytes ? bytes : hugeLength(bytes));
    }
    template <class U> bool operator==(const YKMappedTableAllocator<U, MappedFromBytes>&) const { return true; }

private:
    static std::size_t hugeLength(std::size_t bytes) { return (bytes + hugePageBytes - 1) & ~(hugePageBytes - 1); }

    // A mapping of `length` (a multiple of 2 MiB) that starts on a 2 MiB boundary: one 2 MiB longer, trimmed.
    static void* mapHugePages(std::size_t length) {
        void* mapped =
            ::mmap(nullptr, length + hugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (start + hugePageBytes - 1) & ~std::uintptr_t(hugePageBytes - 1);
        if (aligned > start)
            ::munmap(mapped, aligned - start);
        if (const std::size_t tail = hugePageBytes - (aligned - start))
            ::munmap(reinterpret_cast<void*>(aligned + length), tail);
        auto* pages = reinterpret_cast<void*>(aligned);
        // Both are requests: a kernel without huge pages, or without populating on request, leaves ordinary pages
        // faulted in as the table is filled.
        ::madvise(pages, length, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
        ::madvise(pages, length, MADV_POPULATE_WRITE);
#endif
        return pages;
    }
};

template <class T> using YKHugeTableAllocator = YKMappedTableAllocator<T, 2 * 1024 * 1024>;
