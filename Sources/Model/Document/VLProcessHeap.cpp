/*
 * Fixes two malloc thresholds through mallopt, trying the second even when the first was refused,
 * and reports whether both held.
 */
#include "VLProcessHeap.h"

#include <malloc.h>

bool VLKeepFreedHeapForReuse() {
    constexpr int largestHeapBlock = 32 * 1024 * 1024;
    constexpr int freeTopKept = 2 * largestHeapBlock;
    // mallopt answers 1 on success.
    const bool blocks = mallopt(M_MMAP_THRESHOLD, largestHeapBlock) == 1;
    const bool top = mallopt(M_TRIM_THRESHOLD, freeTopKept) == 1;
    return blocks && top;
}
