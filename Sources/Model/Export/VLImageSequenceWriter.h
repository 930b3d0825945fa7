#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class NSBitmapImageRep;

/// The pictures of an image sequence, encoded and written on worker threads while the caller draws the next
/// frames: PNG (chosen for speed, see YKPNGWriteSettings) or LZW TIFF, both tagged as sRGB.
///
/// Each frame is copied as it is handed over, so the caller may draw the next one into the same bitmap at once.
/// Frames are encoded several at a time, each written and flushed under a hidden name beside its file. The frames
/// take their files' names, in order, only when `finish` is called and every one of them was written: a sequence
/// that fails or is discarded leaves nothing of itself behind, and files already in the folder under the frames'
/// names keep their content. The first frame that cannot be written is reported by the next call (`write` or
/// `finish`); no frame after it is coded. At most `capacity` frames are waiting or being encoded at once: `write`
/// waits for one of them to be done when that many are, so memory stays bounded however fast the caller draws.
/// Nothing handed over is dropped unless the sequence fails or is discarded: `finish` and the destructor write
/// every frame queued.
///
/// All calls come from one thread.
class VLImageSequenceWriter {
public:
    /// Image format 0 writes TIFF, any other PNG (the render sheet's choice). `workers` 0 means half the
    /// processor's cores (at least one, at most eight: the renderer has the other half); `capacity` 0 means twice
    /// the number of workers.
    explicit VLImageSequenceWriter(int32_t renderImageFormat, unsigned workers = 0, size_t capacity = 0);
    /// Finishes the sequence when neither `finish` nor `discard` was called, then ends the workers.
    ~VLImageSequenceWriter();
    VLImageSequenceWriter(const VLImageSequenceWriter&) = delete;
    VLImageSequenceWriter& operator=(const VLImageSequenceWriter&) = delete;

    /// Queues a copy of `frame` to be written as `file` after the frames queued before it. False, with the reason
    /// in *error, when an earlier frame failed (nothing is queued then).
    bool write(const NSBitmapImageRep& frame, const std::filesystem::path& file, std::string* error);
    /// Waits until every queued frame is written or has failed, then gives every frame its file's name, in order.
    /// False, with the first failure in *error, when a frame could not be written or named: every frame of the
    /// sequence is removed then, hidden or named, and the earlier files under the names not reached are kept.
    bool finish(std::string* error);
    /// Waits for the frames queued and removes them all: the sequence leaves no file. For an export that failed
    /// elsewhere.
    void discard();
    /// The files that have taken their names, in the order of the sequence: empty until `finish` succeeded.
    std::vector<std::filesystem::path> writtenFiles() const;
    /// Frames of this sequence removed by a failed `finish` or by `discard`, hidden or named.
    size_t removedFiles() const;

    unsigned workers() const { return unsigned(threads_.size()); }
    size_t capacity() const { return capacity_; }

private:
    struct Frame;
    void work();
    /// Encodes and writes one frame under its hidden name (`encoded` holds a PNG's bytes on the way); the reason
    /// in *error when it cannot.
    bool stage(Frame& frame, std::vector<uint8_t>& encoded, std::string* error) const;
    /// Takes every staged frame whose turn has come into `hidden_`, or records its failure. Called with the lock
    /// held.
    void commitReady();
    /// Waits until no frame is queued or being encoded. Called with the lock held in `lock`.
    void waitForWorkers(std::unique_lock<std::mutex>& lock);
    /// Removes every hidden and named frame of the sequence. Called with the lock held.
    void removeFramesLocked();

    const int32_t renderImageFormat_;
    size_t capacity_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    /// Frames with their reusable pixel buffers: `free_` may take the next frame, `queue_` waits for a worker,
    /// `staged_` waits for its turn to take its name (in sequence order).
    std::vector<std::unique_ptr<Frame>> frames_;
    std::vector<Frame*> free_;
    std::deque<Frame*> queue_;
    std::vector<Frame*> staged_;
    uint64_t nextSequence_ = 0;
    uint64_t nextToCommit_ = 0;
    std::string failure_;
    /// Frames written under their hidden names, in sequence order, with the names they take at the end.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> hidden_;
    std::vector<std::filesystem::path> written_;
    size_t removed_ = 0;
    bool ended_ = false;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
