#include "VLImageSequenceWriter.h"

#include "NSBitmapImageRep.h"
#include "YKFileReplacement.h"
#include "YKPNGWriter.h"
#include "YKPictureFile.h"

#include <algorithm>
#include <cstring>

namespace fs = std::filesystem;

struct VLImageSequenceWriter::Frame {
    /// A copy of the frame, kept for the next frame of the same layout: a fresh buffer of a full frame costs
    /// more in first touches of its memory than the copy itself.
    std::shared_ptr<NSBitmapImageRep> pixels;
    fs::path file;
    /// The hidden file the frame is written to before it takes its name; empty when there is none.
    fs::path staging;
    uint64_t sequence = 0;
    bool staged = false;
    std::string error;
};

namespace {

unsigned defaultWorkers() {
    return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u);
}

// A copy of `frame` in `into` when it has the same layout, else in a new bitmap.
void copyFrame(const NSBitmapImageRep& frame, std::shared_ptr<NSBitmapImageRep>& into) {
    if (!into ||
        !into->hasLayout(frame.pixelsWide(), frame.pixelsHigh(), frame.bitsPerSample(), frame.samplesPerPixel(),
                         frame.bitmapFormat(), frame.bytesPerRow()) ||
        into->hasAlpha() != frame.hasAlpha() || into->bitsPerPixel() != frame.bitsPerPixel())
        into = std::make_shared<NSBitmapImageRep>(
            frame.pixelsWide(), frame.pixelsHigh(), frame.bitsPerSample(), frame.samplesPerPixel(), frame.hasAlpha(),
            false, frame.colorSpaceName(), frame.bitmapFormat(), frame.bytesPerRow(), frame.bitsPerPixel());
    std::memcpy(into->bitmapData(), frame.bitmapData(), frame.byteCount());
}

} // namespace

VLImageSequenceWriter::VLImageSequenceWriter(int32_t renderImageFormat, unsigned workers, size_t capacity)
    : renderImageFormat_(renderImageFormat) {
    if (workers == 0)
        workers = defaultWorkers();
    capacity_ = capacity > 0 ? capacity : size_t(workers) * 2;
    try {
        for (unsigned i = 0; i < workers; ++i)
            threads_.emplace_back([this] { work(); });
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (auto& thread : threads_)
            thread.join();
        throw;
    }
}

VLImageSequenceWriter::~VLImageSequenceWriter() {
    // Nothing handed over is dropped: a writer that goes without being finished still names its frames.
    finish(nullptr);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto& thread : threads_)
        thread.join();
}

bool VLImageSequenceWriter::write(const NSBitmapImageRep& frame, const fs::path& file, std::string* error) {
    Frame* slot = nullptr;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !failure_.empty() || !free_.empty() || frames_.size() < capacity_; });
        if (!failure_.empty()) {
            if (error)
                *error = failure_;
            return false;
        }
        if (!free_.empty()) {
            slot = free_.back();
            free_.pop_back();
        } else {
            frames_.push_back(std::make_unique<Frame>());
            slot = frames_.back().get();
        }
    }
    // The slot is ours alone until it is queued: the copy runs while the workers encode.
    try {
        copyFrame(frame, slot->pixels);
    } catch (...) {
        std::lock_guard lock(mutex_);
        free_.push_back(slot);
        throw;
    }
    slot->file = file;
    slot->staging.clear();
    slot->staged = false;
    slot->error.clear();
    {
        std::lock_guard lock(mutex_);
        slot->sequence = nextSequence_++;
        queue_.push_back(slot);
    }
    changed_.notify_all();
    return true;
}

void VLImageSequenceWriter::waitForWorkers(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [&] { return nextToCommit_ == nextSequence_; });
}

bool VLImageSequenceWriter::finish(std::string* error) {
    std::unique_lock lock(mutex_);
    waitForWorkers(lock);
    if (!ended_) {
        ended_ = true;
        // The whole sequence is on the disk: only now do its frames replace what has their names.
        for (size_t i = 0; i < hidden_.size() && failure_.empty(); ++i) {
            auto& [hidden, file] = hidden_[i];
            std::string reason;
            if (YKMoveFileInto(hidden, file, &reason))
                written_.push_back(file);
            else
                failure_ = file.string() + ": " + reason; // the hidden file is gone with the failed move
            hidden.clear();
        }
        if (failure_.empty())
            hidden_.clear();
        else
            removeFramesLocked();
    }
    if (failure_.empty())
        return true;
    if (error)
        *error = failure_;
    return false;
}

void VLImageSequenceWriter::discard() {
    std::unique_lock lock(mutex_);
    waitForWorkers(lock);
    if (ended_)
        return;
    ended_ = true;
    removeFramesLocked();
}

void VLImageSequenceWriter::removeFramesLocked() {
    std::error_code ec;
    for (const auto& [hidden, file] : hidden_)
        if (!hidden.empty() && fs::remove(hidden, ec))
            ++removed_;
    hidden_.clear();
    for (const auto& file : written_)
        if (fs::remove(file, ec))
            ++removed_;
    written_.clear();
}

std::vector<fs::path> VLImageSequenceWriter::writtenFiles() const {
    std::lock_guard lock(mutex_);
    return written_;
}

size_t VLImageSequenceWriter::removedFiles() const {
    std::lock_guard lock(mutex_);
    return removed_;
}

void VLImageSequenceWriter::work() {
    std::vector<uint8_t> encoded; // this worker's PNG bytes, kept from frame to frame
    for (;;) {
        Frame* frame = nullptr;
        bool skip = false;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            frame = queue_.front();
            queue_.pop_front();
            // After a failure no later frame takes its name: coding it would be work for nothing.
            skip = !failure_.empty();
        }
        std::string error;
        bool staged = false;
        if (!skip) {
            try {
                staged = stage(*frame, encoded, &error);
            } catch (const std::exception& e) {
                error = e.what();
            }
            if (!staged && !frame->staging.empty()) {
                std::error_code ec;
                fs::remove(frame->staging, ec);
                frame->staging.clear();
            }
        }
        {
            std::lock_guard lock(mutex_);
            frame->staged = staged;
            frame->error = staged || skip ? std::string() : frame->file.string() + ": " + error;
            staged_.push_back(frame);
            commitReady();
        }
        changed_.notify_all();
    }
}

bool VLImageSequenceWriter::stage(Frame& frame, std::vector<uint8_t>& encoded, std::string* error) const {
    // A folder under the frame's name would refuse the frame only when the sequence takes its names, after frames
    // before it replaced earlier files: it fails the frame now, before anything is named.
    std::error_code ec;
    if (fs::is_directory(frame.file, ec)) {
        *error =
            "cannot replace " + frame.file.string() + ": " + std::make_error_code(std::errc::is_a_directory).message();
        return false;
    }
    if (renderImageFormat_ == 0) {
        YKPictureWriteOptions options;
        options.format = "tiff";
        options.compression = "lzw";
        options.sRGB = true;
        frame.staging = YKWriteFileBeside(frame.file, YKPictureFileWriter(*frame.pixels, frame.file, options), error);
    } else {
        if (!YKEncodePNG(*frame.pixels, YKPNGWriteSettings{}, encoded, error))
            return false;
        frame.staging = YKWriteFileBeside(
            frame.file,
            YKBytesFileWriter(std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size())),
            error);
    }
    return !frame.staging.empty();
}

void VLImageSequenceWriter::commitReady() {
    for (;;) {
        const auto next = std::find_if(staged_.begin(), staged_.end(),
                                       [&](const Frame* frame) { return frame->sequence == nextToCommit_; });
        if (next == staged_.end())
            return;
        Frame* frame = *next;
        staged_.erase(next);
        if (frame->staged && failure_.empty()) {
            hidden_.emplace_back(std::move(frame->staging), frame->file);
            frame->staging.clear();
        } else if (failure_.empty()) {
            failure_ = frame->error;
            // The sequence will not be kept: the frames written so far give their room back at once (a full disk).
            removeFramesLocked();
        }
        if (!frame->staging.empty()) {
            std::error_code ec;
            fs::remove(frame->staging, ec);
            frame->staging.clear();
        }
        ++nextToCommit_;
        free_.push_back(frame);
    }
}
