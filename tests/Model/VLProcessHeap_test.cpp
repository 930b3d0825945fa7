#include "VLProcessHeap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VL_REPLACED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VL_REPLACED_ALLOCATOR 1
#endif
#endif

// Memory a renderer frees at the end of a frame stays in the heap for the next frame: freeing megabytes of small
// blocks at the top of the heap no longer gives them back to the system.
TEST(VLProcessHeap, FreedBlocksAtTheTopOfTheHeapStayForTheNextFrame) {
#ifdef VL_REPLACED_ALLOCATOR
    GTEST_SKIP() << "the memory checker's allocator has no heap top to keep";
#else
    ASSERT_TRUE(VLKeepFreedHeapForReuse());
    for (int frame = 0; frame < 3; ++frame) {
        std::vector<void*> blocks;
        for (int i = 0; i < 256; ++i) // 16 MB in blocks of 64 KB, as a renderer's frame allocates them
            blocks.push_back(std::malloc(64 * 1024));
        const void* grown = sbrk(0);
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
            std::free(*it);
        EXPECT_EQ(sbrk(0), grown) << "frame " << frame << ": the heap was given back";
    }
#endif
}
