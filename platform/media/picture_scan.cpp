#include "platform/media/picture_scan.h"

#include "platform/media/av_libs.h"
#include "platform/media/index_cache.h"
#include "platform/registry.h"

#include <cstring>
#include <set>

namespace zorv::media {
namespace {

struct Input {
    const AvLibs& av;
    AVFormatContext* ctx = nullptr;
    explicit Input(const AvLibs& l) : av(l) {}
    ~Input() {
        if (ctx) av.close_input(&ctx);
    }
};

double Seconds(int64_t ts, AVRational tb) {
    return static_cast<double>(ts) * tb.num / tb.den;
}

double RateOf(const AVStream* st) {
    AVRational r = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    return r.num > 0 && r.den > 0 ? static_cast<double>(r.num) / r.den : 0;
}

bool IsFormat(const AVFormatContext* ctx, const char* name) {
    return std::strncmp(ctx->iformat->name, name, std::strlen(name)) == 0;
}

// The sample tables of MP4/MOV and the index of AVI list every picture
// once read at open. MP4's entries carry decoding times, which are the
// presentation times only while nothing is reordered; AVI's slots that
// hold no picture have no entry. An index that stops short of the
// stream's duration (a fragmented MP4, an AVI without its index) does not
// serve.
std::optional<std::vector<Picture>> FromContainer(const AvLibs& av, AVFormatContext* ctx,
                                                  AVStream* st) {
    const bool mov = IsFormat(ctx, "mov");
    if (!(mov && st->codecpar->video_delay == 0) && !IsFormat(ctx, "avi")) return std::nullopt;
    int n = av.index_count(st);
    if (n <= 0) return std::nullopt;
    std::vector<Picture> pictures;
    pictures.reserve(static_cast<size_t>(n));
    int64_t first = INT64_MAX, last = INT64_MIN;
    for (int i = 0; i < n; ++i) {
        const AVIndexEntry* e = av.index_entry(st, i);
        if (!e || e->size == 0 || (e->flags & AVINDEX_DISCARD_FRAME)) continue;
        pictures.push_back(
            {Seconds(e->timestamp, st->time_base), (e->flags & AVINDEX_KEYFRAME) != 0});
        first = std::min(first, e->timestamp);
        last = std::max(last, e->timestamp);
    }
    if (pictures.empty()) return std::nullopt;
    if (st->duration > 0 && pictures.size() >= 2) {
        double span = Seconds(last - first, st->time_base) / (pictures.size() - 1);
        double covered = Seconds(last - first, st->time_base) + span;
        if (covered + 2 * span < Seconds(st->duration, st->time_base)) return std::nullopt;
    }
    return pictures;
}

// A packet with a decoding time only (the last of an MPEG stream, flushed
// from its parser) is shown after the picture that holds that time, a
// picture's span on.
void PlaceUntimed(std::vector<Picture>& pictures, const std::vector<Picture>& decoded,
                  double span) {
    std::set<double> taken;
    for (const Picture& p : pictures)
        taken.insert(p.time);
    auto near = [&](double t) {
        auto it = taken.lower_bound(t - span / 4);
        return it != taken.end() && *it < t + span / 4;
    };
    for (Picture p : decoded) {
        while (near(p.time))
            p.time += span;
        taken.insert(p.time);
        pictures.push_back(p);
    }
}

// Every packet of the stream, without decoding. A stream whose packets
// carry no time at all (an MPEG stream copied without them) is numbered in
// the order it comes, a picture's span apart, as a player shows it.
std::optional<std::vector<Picture>> ScanPackets(const AvLibs& av, AVFormatContext* ctx, int stream,
                                                double fps, const std::atomic<bool>& cancel,
                                                uint64_t& bytes, bool& timed) {
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        if (static_cast<int>(i) != stream) ctx->streams[i]->discard = AVDISCARD_ALL;
    AVStream* st = ctx->streams[stream];
    const double span = 1 / (fps > 0 ? fps : 25);
    AVPacket* pkt = av.packet_alloc();
    if (!pkt) return std::nullopt;
    std::vector<Picture> pictures, decoded;
    std::vector<bool> keys; // in the order the packets come
    size_t untimed = 0;
    int err = 0;
    while (!cancel.load() && (err = av.read_frame(ctx, pkt)) >= 0) {
        if (pkt->stream_index == stream && pkt->size > 0 && !(pkt->flags & AV_PKT_FLAG_DISCARD)) {
            const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
            keys.push_back(key);
            if (pkt->pts != AV_NOPTS_VALUE)
                pictures.push_back({Seconds(pkt->pts, st->time_base), key});
            else if (pkt->dts != AV_NOPTS_VALUE)
                decoded.push_back({Seconds(pkt->dts, st->time_base), key});
            else
                ++untimed;
            bytes += static_cast<uint64_t>(pkt->size);
        }
        av.packet_unref(pkt);
    }
    av.packet_free(&pkt);
    if (cancel.load() || err != AVERROR_EOF) return std::nullopt;
    timed = untimed == 0;
    if (timed) {
        PlaceUntimed(pictures, decoded, span);
        return pictures;
    }
    std::vector<Picture> ordered(keys.size());
    for (size_t i = 0; i < ordered.size(); ++i)
        ordered[i] = {i * span, keys[i]};
    return ordered;
}

} // namespace

ScanResult ReadPictures(const std::string& path, bool scan, const std::atomic<bool>& cancel) {
    ScanResult r;
    const AvLibs* av = LoadAvLibs();
    if (!av) return r;
    Input in(*av);
    in.ctx = av->alloc_context();
    if (!in.ctx) return r;
    in.ctx->interrupt_callback.callback = Interrupted;
    in.ctx->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(&cancel);
    // A path, never a protocol: "file:" reads it as it stands.
    std::string url = "file:" + path;
    if (av->open_input(&in.ctx, url.c_str(), nullptr, nullptr) < 0) return r;
    int stream = av->find_best_stream(in.ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream >= 0) {
        AVStream* st = in.ctx->streams[stream];
        if (auto pictures = FromContainer(*av, in.ctx, st)) {
            r.index = PictureIndex::Exact(std::move(*pictures), RateOf(st));
            r.source = IndexSource::Container;
            return r;
        }
    }
    if (!scan) return r;
    // Streams found only by reading (MPEG program streams) are probed.
    if (av->find_stream_info(in.ctx, nullptr) < 0) return r;
    stream = av->find_best_stream(in.ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) return r;
    const double fps = RateOf(in.ctx->streams[stream]);
    bool timed = true;
    if (auto pictures = ScanPackets(*av, in.ctx, stream, fps, cancel, r.bytes, timed)) {
        r.index = PictureIndex::Exact(std::move(*pictures), fps, timed);
        r.source = r.index.IsExact() ? IndexSource::Scan : IndexSource::None;
    }
    return r;
}

IndexJob::IndexJob(std::string path, void (*done)(void*), void* arg)
    : path_(std::move(path)), done_(done), arg_(arg), thread_([this] { Run(); }) {}

IndexJob::~IndexJob() {
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
}

void IndexJob::Run() {
    ScanResult r;
    if (auto cached = LoadCachedIndex(path_)) {
        r.index = std::move(*cached);
        r.source = IndexSource::Cache;
    } else {
        r = ReadPictures(path_, false, cancel_);
    }
    auto publish = [&](bool quickOver) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (r.index.IsExact()) result_ = r;
        quickOver_ = quickOver_ || quickOver;
        changed_.notify_all();
    };
    if (r.index.IsExact() || cancel_) {
        publish(true);
    } else {
        publish(true);
        r = ReadPictures(path_, true, cancel_);
        if (!r.index.IsExact() || cancel_) return;
        publish(true);
    }
    if (cancel_) return;
    if (r.source != IndexSource::Cache) StoreCachedIndex(path_, r.index);
    zorv::native::PostToGuiThread(done_, arg_);
}

bool IndexJob::WaitQuick(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return quickOver_; });
    return result_.has_value();
}

std::optional<ScanResult> IndexJob::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<ScanResult> r = std::move(result_);
    result_.reset();
    return r;
}

} // namespace zorv::media
