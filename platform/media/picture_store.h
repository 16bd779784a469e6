// Pictures decoded behind the one on screen, so that a step back shows a
// picture at once instead of decoding its group of pictures again. A job
// decodes a run of frames from a key picture on a thread of its own, with
// libavcodec; the store keeps the pictures nearest the position, within a
// bound in bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace zorv::media {

// 1080p pictures take 3 MiB each as decoded: some eighty of them.
constexpr size_t kStoreBound = size_t{256} << 20;

struct StoreRun {
    std::string path;
    int stream = -1;    // the container's stream number
    uint32_t first = 0; // a key picture
    // Each frame's time from `first` on, in seconds after the stream's first
    // picture (the picture index's times).
    std::vector<double> times;
};

class PictureStore {
  public:
    explicit PictureStore(size_t bound = kStoreBound);
    ~PictureStore(); // cancels the job and waits for it
    PictureStore(const PictureStore&) = delete;
    PictureStore& operator=(const PictureStore&) = delete;

    // Starts decoding `run` unless a job is under way, or a job before found
    // none of its pictures (false then). `done`
    // runs on the GUI thread with `arg` once the job has ended, whether it
    // found its pictures or not (not when it was cancelled).
    bool Fill(StoreRun run, void (*done)(void*), void* arg);
    bool Busy() const;
    // A job ended without finding any of its pictures: the file is one the
    // store cannot number (or decode), and no more jobs are started.
    bool Barren() const;
    // Whether the job under way is to bring frame n.
    bool Pending(uint32_t frame) const;
    bool Has(uint32_t frame) const;
    // The lowest frame held, or UINT32_MAX.
    uint32_t Lowest() const;
    size_t Count() const;
    size_t Bytes() const;
    size_t Bound() const { return bound_; }
    // The position the store keeps the nearest pictures to.
    void SetCurrent(uint32_t frame);
    // Frame n scaled to width x height as BGRA (stride width * 4), its colours
    // converted by its own colour space and range; false when not held.
    bool Render(uint32_t frame, int width, int height, std::vector<uint8_t>& out);
    // Cancels the job and drops every picture.
    void Forget();

  private:
    void Run(const StoreRun& run, void (*done)(void*), void* arg);
    void Keep(uint32_t frame, AVFrame* picture);
    void Join();

    const size_t bound_;
    mutable std::mutex mutex_;
    std::map<uint32_t, AVFrame*> pictures_;
    size_t bytes_ = 0;
    uint32_t current_ = 0;
    bool running_ = false;
    bool barren_ = false;
    uint32_t runFirst_ = 0, runLast_ = 0;
    std::atomic<bool> cancel_{false};
    std::thread thread_;
    SwsContext* scaler_ = nullptr; // the GUI thread's
};

} // namespace zorv::media
