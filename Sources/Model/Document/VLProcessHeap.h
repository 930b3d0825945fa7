#pragma once

/// Has the C library keep freed memory at the top of its heaps for the next allocations instead of handing it back
/// to the system at once, and serve blocks up to 32 MB from those heaps. The software OpenGL renderer allocates and
/// frees megabytes of small blocks for every frame it draws; with the library's starting settings each frame's
/// memory went back to the system and came back page by page, faulting every page in again, which cost the drawing
/// thread more than the drawing itself. The values are where the library's own adaptation ends after it has freed
/// one large block (blocks up to 32 MB from the heap, 64 MB of free top kept), reached from the start and kept
/// whichever thread happens to free memory. Call once, early in main, before other threads start.
/// Answers whether the library took the settings (a replaced allocator, as under a memory checker, may not).
bool VLKeepFreedHeapForReuse();
