// Frame numbers of an open file: frame n is the n-th picture in
// presentation order, and the length is the number of pictures. Until the
// pictures are known (a scan runs), frames follow a constant rate.
#pragma once

#include <cstdint>
#include <vector>

namespace zorv::media {

struct Picture {
    double time = 0; // seconds, any origin
    bool key = false;
};

class PictureIndex {
  public:
    PictureIndex() = default;
    // Frame n at n / fps, `length` frames.
    static PictureIndex ConstantRate(double fps, uint32_t length);
    // The pictures themselves, in any order; times become seconds after the
    // first picture's. Empty when there are none. `timed` is false for a
    // stream that carries no picture times, numbered in the order it comes:
    // the engine can play it but not seek in it.
    static PictureIndex Exact(std::vector<Picture> pictures, double fps, bool timed = true);

    bool IsExact() const { return exact_; }
    bool HasTimes() const { return timed_; }
    uint32_t Length() const;
    double Fps() const { return fps_; }

    // Seconds after frame 0's time. Frame Length() (the end) lies one
    // picture's span after the last picture.
    double TimeOfFrame(uint32_t n) const;
    // The frame on screen t seconds after frame 0: the last picture whose
    // time has come, within 0..Length()-1.
    uint32_t FrameOfTime(double t) const;
    // The frame an exact seek to t shows: the first picture at or after t.
    uint32_t FrameFromTime(double t) const;
    // How long before frame n's time the key picture it decodes from lies
    // (0 when unknown).
    double KeyDistance(uint32_t n) const;

    // Exact only: the pictures in order, times from 0.
    const std::vector<Picture>& Pictures() const { return pictures_; }

  private:
    bool exact_ = false;
    bool timed_ = true;
    double fps_ = 0;
    uint32_t length_ = 0;
    std::vector<Picture> pictures_;
};

} // namespace zorv::media
