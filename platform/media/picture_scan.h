// Reading a file's pictures with libavformat, without decoding: from the
// container's own index where it is complete, otherwise by reading every
// packet of the video stream. A job does it on a thread of its own.
#pragma once

#include "platform/media/picture_index.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace zorv::media {

enum class IndexSource { None, Cache, Container, Scan };

struct ScanResult {
    PictureIndex index; // empty when the file could not be read
    IndexSource source = IndexSource::None;
    uint64_t bytes = 0; // read by a scan
};

// The container's index, when it names every picture with its
// presentation time (MP4/MOV without reordering, AVI); nullopt otherwise.
// `scan` also reads every packet when the index does not serve.
ScanResult ReadPictures(const std::string& path, bool scan, const std::atomic<bool>& cancel);

// Cache, then container, then scan, on a thread of its own; the result is
// stored in the cache. `done` runs on the GUI thread with `arg` once the
// index is known (not when the job was cancelled).
class IndexJob {
  public:
    IndexJob(std::string path, void (*done)(void*), void* arg);
    ~IndexJob(); // cancels and waits
    IndexJob(const IndexJob&) = delete;
    IndexJob& operator=(const IndexJob&) = delete;

    // Waits up to `ms` for the quick part (cache or container index); true
    // when an index is known by then.
    bool WaitQuick(int ms);
    // The index once known, taken once.
    std::optional<ScanResult> Take();

  private:
    void Run();

    std::string path_;
    void (*done_)(void*);
    void* arg_;
    std::atomic<bool> cancel_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool quickOver_ = false;
    std::optional<ScanResult> result_;
    std::thread thread_;
};

} // namespace zorv::media
