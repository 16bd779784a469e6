#include "platform/media/picture_index.h"

#include <algorithm>
#include <cmath>

namespace zorv::media {
namespace {

// Time stamps read back from the engine are the container's, converted to
// seconds twice: they agree with the index to far better than this.
constexpr double kTolerance = 1e-3;

constexpr uint32_t kMaxFrames = 0x7FFFFFFF;

} // namespace

PictureIndex PictureIndex::ConstantRate(double fps, uint32_t length) {
    PictureIndex i;
    i.fps_ = fps > 0 ? fps : 25;
    i.length_ = std::min(length, kMaxFrames);
    return i;
}

PictureIndex PictureIndex::Exact(std::vector<Picture> pictures, double fps, bool timed) {
    PictureIndex i;
    if (pictures.empty() || pictures.size() > kMaxFrames) return i;
    i.timed_ = timed;
    std::stable_sort(pictures.begin(), pictures.end(),
                     [](const Picture& a, const Picture& b) { return a.time < b.time; });
    const double first = pictures.front().time;
    for (Picture& p : pictures)
        p.time -= first;
    i.exact_ = true;
    i.length_ = static_cast<uint32_t>(pictures.size());
    // The mean rate, for what asks for one (the rate the status reports).
    const double span = pictures.back().time;
    i.fps_ = fps > 0 ? fps : (span > 0 ? (pictures.size() - 1) / span : 25);
    i.pictures_ = std::move(pictures);
    return i;
}

uint32_t PictureIndex::Length() const {
    return length_;
}

double PictureIndex::TimeOfFrame(uint32_t n) const {
    if (!exact_) return n / fps_;
    if (n < length_) return pictures_[n].time;
    // The last picture lasts as long as the one before it did.
    double last = pictures_.back().time;
    double span = length_ >= 2 ? last - pictures_[length_ - 2].time : 1 / fps_;
    return last + span;
}

uint32_t PictureIndex::FrameOfTime(double t) const {
    const long long last = length_ ? length_ - 1 : 0;
    if (!exact_)
        return static_cast<uint32_t>(std::clamp<long long>(std::llround(t * fps_), 0, last));
    auto it = std::upper_bound(pictures_.begin(), pictures_.end(), t + kTolerance,
                               [](double v, const Picture& p) { return v < p.time; });
    long long n = static_cast<long long>(it - pictures_.begin()) - 1;
    return static_cast<uint32_t>(std::clamp<long long>(n, 0, last));
}

uint32_t PictureIndex::FrameFromTime(double t) const {
    if (!exact_) return FrameOfTime(t);
    auto it = std::lower_bound(pictures_.begin(), pictures_.end(), t - kTolerance,
                               [](const Picture& p, double v) { return p.time < v; });
    return static_cast<uint32_t>(
        std::min<size_t>(it - pictures_.begin(), length_ ? length_ - 1 : 0));
}

double PictureIndex::KeyDistance(uint32_t n) const {
    if (!exact_ || n >= length_) return 0;
    for (uint32_t k = n + 1; k-- > 0;)
        if (pictures_[k].key) return pictures_[n].time - pictures_[k].time;
    return pictures_[n].time;
}

} // namespace zorv::media
