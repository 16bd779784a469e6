/*
 * Decodes runs of frames on a worker thread and keeps the pictures by frame number, for Render to
 * turn into BGRA later. Fill claims the single job slot and starts the thread; Run seeks and
 * matches each decoded picture to a frame by its time; Keep stores it and evicts down to the byte
 * bound. mutex_ guards the map, its byte count, the position and the job's state, while cancel_ is
 * atomic so that decoding polls it without the lock. Join must be called without mutex_, which the
 * ending job takes.
 */
#include "platform/media/picture_store.h"

#include "platform/media/av_libs.h"
#include "platform/registry.h"

#include <algorithm>
#include <cmath>

namespace zorv::media {
namespace {

// The first picture lies among the first packets, however they are
// reordered.
constexpr int kFirstPackets = 32;

// Counts whole buffers, padding included. Keep adds and later subtracts this figure for the same
// unchanged frame, so bytes_ stays exact.
size_t SizeOf(const AVFrame* f) {
    size_t n = 0;
    for (const AVBufferRef* b : f->buf)
        if (b) n += b->size;
    return n;
}

// The demuxer and decoder of one job, closed whichever way it ends.
struct Decoding {
    // The pointers start null and are filled one by one, so an early return in Run frees just what
    // had been made by then.
    const AvLibs& av;
    AVFormatContext* in = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    explicit Decoding(const AvLibs& l) : av(l) {}
    ~Decoding() {
        if (frame) av.frame_free(&frame);
        if (packet) av.packet_free(&packet);
        if (codec) av.free_codec(&codec);
        if (in) av.close_input(&in);
    }
};

// A picture's colours as the engine shows them: its own matrix, or the
// engine's guess for one that names none (BT.709 from HD sizes on).
int ColourSpace(const AVFrame* f) {
    // A matrix listed here keeps its own number, which the scaler's coefficient lookup shares.
    // Otherwise size decides: 720x576 gives BT.601, 1280x720 gives BT.709.
    switch (f->colorspace) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_FCC:
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_SMPTE240M:
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return f->colorspace;
    default: return f->width >= 1280 || f->height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// The full-range formats of old (JPEG's) as their plain ones, the range
// given apart.
struct Format {
    AVPixelFormat full, plain;
};
constexpr Format kFullRange[] = {{AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P},
                                 {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P},
                                 {AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV444P},
                                 {AV_PIX_FMT_YUVJ440P, AV_PIX_FMT_YUV440P},
                                 {AV_PIX_FMT_YUVJ411P, AV_PIX_FMT_YUV411P}};

AVPixelFormat PlainFormat(const AVFrame* f, bool& full) {
    full = f->color_range == AVCOL_RANGE_JPEG;
    const auto format = static_cast<AVPixelFormat>(f->format);
    for (const Format& k : kFullRange)
        if (k.full == format) {
            full = true;
            return k.plain;
        }
    return format;
}

} // namespace

PictureStore::PictureStore(size_t bound) : bound_(bound) {}

PictureStore::~PictureStore() {
    Forget();
    if (const AvLibs* av = LoadAvLibs(); av && scaler_) av->free_scaler(scaler_);
}

void PictureStore::Join() {
    // The flag is lowered only after the join: any earlier and the old job could miss it and run
    // on, while left raised it would stop the next job at once.
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
    cancel_ = false;
}

bool PictureStore::Fill(StoreRun run, void (*done)(void*), void* arg) {
    if (run.times.empty() || !LoadAvLibs()) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_ || barren_) return false;
        // Claimed before the thread exists, so Busy is true from here on and a second Fill is
        // refused.
        running_ = true;
        runFirst_ = run.first;
        runLast_ = run.first + static_cast<uint32_t>(run.times.size()) - 1;
    }
    // The job before has ended; its thread is joined at once.
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread([this, run = std::move(run), done, arg] { Run(run, done, arg); });
    return true;
}

bool PictureStore::Busy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

bool PictureStore::Barren() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return barren_;
}

bool PictureStore::Pending(uint32_t frame) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The range outlives its job, so it counts only while running_ is set.
    return running_ && frame >= runFirst_ && frame <= runLast_;
}

bool PictureStore::Has(uint32_t frame) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pictures_.count(frame) != 0;
}

uint32_t PictureStore::Lowest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pictures_.empty() ? UINT32_MAX : pictures_.begin()->first;
}

size_t PictureStore::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pictures_.size();
}

size_t PictureStore::Bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

void PictureStore::SetCurrent(uint32_t frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = frame;
}

void PictureStore::Forget() {
    Join();
    const AvLibs* av = LoadAvLibs();
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    for (auto& [n, f] : pictures_)
        av->frame_free(&f);
    pictures_.clear();
    bytes_ = 0;
}

// Over the bound, the picture farthest from the position goes first, those
// after it counting double (steps back are what the store is for); the one
// just decoded may be that picture.
void PictureStore::Keep(uint32_t frame, AVFrame* picture) {
    const AvLibs& av = *LoadAvLibs();
    std::lock_guard<std::mutex> lock(mutex_);
    auto [it, added] = pictures_.emplace(frame, picture);
    if (!added) {
        av.frame_free(&picture);
        return;
    }
    bytes_ += SizeOf(picture);
    // At position 100, frame 110 is 20 away and frame 85 is 15, so 110 goes first. The doubling is
    // done in 64 bits because it could overflow 32.
    auto distance = [&](uint32_t n) {
        return n > current_ ? 2 * uint64_t{n - current_} : uint64_t{current_ - n};
    };
    // Distance grows both ways from the position, so the farthest picture is at one end of the
    // ordered map. A lone picture over the bound is dropped too.
    while (bytes_ > bound_ && !pictures_.empty()) {
        auto low = pictures_.begin(), high = std::prev(pictures_.end());
        auto gone = distance(low->first) > distance(high->first) ? low : high;
        bytes_ -= SizeOf(gone->second);
        av.frame_free(&gone->second);
        pictures_.erase(gone);
    }
}

void PictureStore::Run(const StoreRun& run, void (*done)(void*), void* arg) {
    const AvLibs& av = *LoadAvLibs();
    bool found = false;
    auto finish = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            running_ = false;
            // A job that ends without one match, even because the file did not open, marks the
            // store barren. A cancelled one proves nothing about the file and does not count.
            barren_ = barren_ || (!found && !cancel_);
        }
        if (!cancel_) zorv::native::PostToGuiThread(done, arg);
    };
    Decoding job(av);
    job.in = av.alloc_context();
    if (!job.in) return finish();
    job.in->interrupt_callback.callback = Interrupted;
    job.in->interrupt_callback.opaque = &cancel_;
    // A path, never a protocol: "file:" reads it as it stands.
    std::string url = "file:" + run.path;
    if (av.open_input(&job.in, url.c_str(), nullptr, nullptr) < 0) return finish();
    if (run.stream < 0 || run.stream >= static_cast<int>(job.in->nb_streams)) return finish();
    AVStream* st = job.in->streams[run.stream];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) return finish();
    if (st->codecpar->width <= 0 && av.find_stream_info(job.in, nullptr) < 0) return finish();
    for (unsigned i = 0; i < job.in->nb_streams; ++i)
        if (static_cast<int>(i) != run.stream) job.in->streams[i]->discard = AVDISCARD_ALL;
    const AVCodec* decoder = av.find_decoder(st->codecpar->codec_id);
    if (!decoder || !(job.codec = av.alloc_codec(decoder)) ||
        av.parameters_to_context(job.codec, st->codecpar) < 0)
        return finish();
    job.codec->pkt_timebase = st->time_base;
    job.codec->thread_count = 0; // as many as the machine has
    if (av.open_codec(job.codec, decoder, nullptr) < 0) return finish();
    if (!(job.packet = av.packet_alloc()) || !(job.frame = av.frame_alloc())) return finish();

    // The index counts seconds from the stream's first picture, the
    // earliest of the first packets (they may come reordered).
    const double tb = static_cast<double>(st->time_base.num) / st->time_base.den;
    int64_t origin = INT64_MAX;
    for (int n = 0; n < kFirstPackets && !cancel_ && av.read_frame(job.in, job.packet) >= 0;) {
        if (job.packet->stream_index == run.stream && job.packet->pts != AV_NOPTS_VALUE) {
            origin = std::min(origin, job.packet->pts);
            ++n;
        }
        av.packet_unref(job.packet);
    }
    if (origin == INT64_MAX) return finish();
    auto seconds = [&](int64_t ts) { return (ts - origin) * tb; };
    const double span = run.times.size() >= 2 ? run.times[1] - run.times[0] : 0.04;
    // A quarter of the frame spacing: at 25 fps, 0.04 s gives 0.01 s. That forgives rounded
    // timestamps, yet a picture cannot match two frames.
    const double tolerance = std::max(span / 4, 1e-3);
    // Seconds back to stream ticks: with a time base of 1/12800, an origin of 1024 and a first
    // time of 2 s, 1024 + 25600 = 26624.
    const int64_t key = origin + std::llround(run.times.front() / tb);
    // Backward, because landing after the key picture would lose the start of the run. The packets
    // read for the origin never went to the decoder, so it needs no flush.
    if (av.seek_frame(job.in, run.stream, key, AVSEEK_FLAG_BACKWARD) < 0) return finish();

    // Each decoded picture is the frame whose time it carries; one between
    // frames (or before the run) is none of them.
    bool last = false;
    auto take = [&]() {
        while (!cancel_ && av.receive_frame(job.codec, job.frame) >= 0) {
            int64_t ts = job.frame->pts != AV_NOPTS_VALUE ? job.frame->pts
                                                          : job.frame->best_effort_timestamp;
            // Pictures the engine maps to the screen's range (HDR) are not
            // the ones a plain conversion gives: none of them is kept.
            if (job.frame->color_trc == AVCOL_TRC_SMPTE2084 ||
                job.frame->color_trc == AVCOL_TRC_ARIB_STD_B67) {
                av.frame_unref(job.frame);
                last = true;
                return;
            }
            if (ts != AV_NOPTS_VALUE) {
                const double t = seconds(ts);
                // The first time not below t - tolerance is the only candidate. With times 2.00,
                // 2.04, 2.08 and tolerance 0.01, t = 2.041 finds 2.04, index 1; t = 2.02 finds it
                // too but is 0.02 off and is dropped.
                auto it = std::lower_bound(run.times.begin(), run.times.end(), t - tolerance);
                if (it != run.times.end() && std::abs(*it - t) <= tolerance) {
                    found = true;
                    // The clone shares the decoder's buffers by reference count, so the unref
                    // below leaves it intact. Keep takes it over.
                    if (AVFrame* kept = av.frame_clone(job.frame))
                        Keep(run.first + static_cast<uint32_t>(it - run.times.begin()), kept);
                }
                last = last || t >= run.times.back() - tolerance;
            }
            av.frame_unref(job.frame);
        }
    };
    while (!cancel_ && !last && av.read_frame(job.in, job.packet) >= 0) {
        if (job.packet->stream_index == run.stream) av.send_packet(job.codec, job.packet);
        av.packet_unref(job.packet);
        take();
    }
    if (!cancel_ && !last) {
        // At the end of the file the decoder may still hold pictures back for reordering; a null
        // packet makes it give them up.
        av.send_packet(job.codec, nullptr);
        take();
    }
    finish();
}

bool PictureStore::Render(uint32_t frame, int width, int height, std::vector<uint8_t>& out) {
    const AvLibs* av = LoadAvLibs();
    if (!av || width <= 0 || height <= 0) return false;
    AVFrame* f = nullptr;
    {
        // The clone keeps the pixels alive if the job evicts this picture meanwhile, and lets the
        // slow scaling run without the lock.
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = pictures_.find(frame);
        if (it == pictures_.end() || !(f = av->frame_clone(it->second))) return false;
    }
    bool full = false;
    const AVPixelFormat format = PlainFormat(f, full);
    scaler_ = av->scaler(scaler_, f->width, f->height, format, width, height, AV_PIX_FMT_BGRA,
                         SWS_BICUBIC, nullptr, nullptr, nullptr);
    bool ok = scaler_ != nullptr;
    if (ok) {
        // Set on each call, since two pictures of the same size and format may differ in matrix or
        // range. 1 << 16 is 1.0 in fixed point, leaving contrast and saturation unchanged.
        av->colorspace(scaler_, av->coefficients(ColourSpace(f)), full ? 1 : 0,
                       av->coefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        out.resize(static_cast<size_t>(width) * height * 4);
        uint8_t* planes[] = {out.data()};
        const int strides[] = {width * 4};
        ok = av->scale(scaler_, f->data, f->linesize, 0, f->height, planes, strides) == height;
    }
    av->frame_free(&f);
    return ok;
}

} // namespace zorv::media
