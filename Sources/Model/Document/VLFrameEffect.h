#pragma once
#include "YKWorkingPixels.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class Composition;

/// A composition file run on the frames a document shows and writes, fast enough for every frame of an export:
/// the file is read once for each version of it on disk; a composition that only changes colours runs row by row
/// over the frame's own bytes (see YKApplyColorFunctions), any other through the filter layer's images.
/// Main thread only.
class VLFrameEffect {
public:
    VLFrameEffect();
    ~VLFrameEffect();
    VLFrameEffect(const VLFrameEffect&) = delete;
    VLFrameEffect& operator=(const VLFrameEffect&) = delete;

    /// Runs the composition at `path` at `seconds` on the pixels in place: `width` x `height`, rows `rowBytes`
    /// apart, the bottom row first when `bottomRowFirst` (as OpenGL reads them), 8-bit samples in `layout`'s order,
    /// read and written in generic RGB. The picture goes in under the composition's "inputImage" or "Image".
    /// False, with the pixels untouched, when the file is not a composition this program reads (one of another
    /// program among them; logged once for each version of the file), publishes no such image input, or gives no
    /// picture; also when the composition gives its input back unchanged (the pixels then are already its result).
    bool apply(const std::filesystem::path& path, std::uint8_t* data, std::size_t rowBytes, int width, int height,
               const YKPixelLayout& layout, bool bottomRowFirst, double seconds);
    /// Why the composition at `path` gives no picture: it cannot be read, publishes no image input, or gave none
    /// when run, on a small grey frame at `seconds` (tried once for each version of the file) or on any frame
    /// since. Empty when it runs.
    std::string problem(const std::filesystem::path& path, double seconds);

private:
    /// The composition of the file as it is now on disk; nullptr when it cannot be read.
    const Composition* load(const std::filesystem::path& path);
    /// Logs why the composition gave no picture, the first time for this version of the file, and keeps it.
    void noteFailure(const std::string& reason);

    std::filesystem::path path_;
    std::filesystem::file_time_type modified_{};
    std::uintmax_t size_ = 0;
    bool loaded_ = false;
    std::shared_ptr<const Composition> composition_;
    std::string imageKey_;
    /// Why this version of the file gives no picture; empty while it runs.
    std::string failure_;
    /// Whether this version of the file was run once for `problem`.
    bool tried_ = false;
};
