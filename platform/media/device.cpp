#include "platform/media/device.h"

#include "platform/media/engine.h"
#include "platform/media/output.h"
#include "platform/media/testing.h"
#include "platform/registry.h"

#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <map>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv::media {
namespace {

// A file mpv has not recognised this long after the load began is refused;
// a good local file loads in far less.
constexpr auto kOpenDeadline = std::chrono::milliseconds(1800);
// Once mpv has found a picture track the file is a movie: its first picture
// may take this long (a large picture on a busy machine) before the open
// gives up.
constexpr auto kPictureDeadline = std::chrono::seconds(20);

// About one GOP: MPEG program streams index coarsely, and without it an
// exact seek can start decoding after the frame it should land on.
constexpr const char* kDemuxerOffset = "0.6";

// mpv's own speed range, in thousandths.
constexpr DWORD kMinSpeed = 10, kMaxSpeed = 100000;

// Observed property ids.
enum : uint64_t { kTimePos = 1, kEofReached = 2, kProbe = 3, kPause = 4, kOsdSize = 5 };

// The reply id of a frame step (seeks count up from 1).
constexpr uint64_t kStepReply = UINT64_MAX;

// A target this many pictures ahead at most is reached by frame steps, one
// decode each; further ahead an exact seek from the key frame is quicker.
constexpr DWORD kStepRun = 4;

// A frame step that shows no new picture for this long is given up for an
// exact seek (checked by the next request or status).
constexpr auto kStepPatience = std::chrono::milliseconds(1000);

struct Registry {
    std::map<MCIDEVICEID, std::unique_ptr<Device>> open;
    MCIDEVICEID next = 1;
};

Registry& Reg() {
    static Registry r;
    return r;
}

const char* const kDeviceTypes[] = {"MPEGVideo", "AVIVideo", "digitalvideo"};

bool KnownType(const char* type) {
    return std::any_of(std::begin(kDeviceTypes), std::end(kDeviceTypes),
                       [&](const char* t) { return strcasecmp(t, type) == 0; });
}

// mpv reads a path that starts with '/' as a file, never as a URL, an
// option or standard input.
std::string AbsolutePath(const std::string& path) {
    if (path.front() == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return {};
    return std::string(cwd) + "/" + path;
}

// Only a regular, readable, non-empty file reaches mpv: a FIFO or a device
// node is refused from its stat alone, so opening it can neither block nor
// have side effects.
MCIERROR CheckFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return MCIERR_FILE_NOT_FOUND;
    if (!S_ISREG(st.st_mode) || st.st_size == 0) return MCIERR_INVALID_FILE;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return MCIERR_INVALID_FILE;
    struct stat opened {};
    bool same = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                opened.st_ino == st.st_ino && opened.st_dev == st.st_dev;
    ::close(fd);
    return same ? 0 : MCIERR_INVALID_FILE;
}

double GetDouble(mpv_handle* h, const char* name, double fallback) {
    double v = 0;
    return Mpv().get_property(h, name, MPV_FORMAT_DOUBLE, &v) >= 0 ? v : fallback;
}

int64_t GetInt(mpv_handle* h, const char* name, int64_t fallback) {
    int64_t v = 0;
    return Mpv().get_property(h, name, MPV_FORMAT_INT64, &v) >= 0 ? v : fallback;
}

bool SetFlag(mpv_handle* h, const char* name, bool value) {
    int flag = value ? 1 : 0;
    return Mpv().set_property(h, name, MPV_FORMAT_FLAG, &flag) >= 0;
}

bool SetDouble(mpv_handle* h, const char* name, double value) {
    return Mpv().set_property(h, name, MPV_FORMAT_DOUBLE, &value) >= 0;
}

// mpv's volume is cubic; the wave-out level is linear in amplitude.
double MpvVolume(DWORD level) {
    DWORD loud = std::max(level & 0xFFFF, level >> 16);
    return 100.0 * std::cbrt(loud / 65535.0);
}

struct Option {
    const char* name;
    const char* value;
};

// No configuration, scripts, input, on-screen display or terminal output:
// the device is driven only through its commands. access-references=no
// keeps a playlist or reference file from opening other files.
constexpr Option kOptions[] = {
    {"config", "no"},
    {"terminal", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"input-cursor", "no"},
    {"osc", "no"},
    {"osd-level", "0"},
    {"load-scripts", "no"},
    // The engine's built-in scripts (stats, console, auto-profiles) run in a
    // Lua state and a thread each, and see every event, though nothing here
    // can show or drive them.
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"ytdl", "no"},
    {"access-references", "no"},
    {"ordered-chapters", "no"},
    {"sub-auto", "no"},
    {"audio-file-auto", "no"},
    {"resume-playback", "no"},
    {"idle", "yes"},
    {"keep-open", "yes"},
    {"pause", "yes"},
    {"hr-seek", "yes"},
    {"hr-seek-demuxer-offset", kDemuxerOffset},
    // OpenGL contexts only, probed as mpv itself does (a software renderer
    // is passed over for the plain X11 output): probing the Vulkan contexts
    // at an open broke the X connection at the next one under Xvfb.
    {"gpu-api", "opengl"},
    {"audio-client-name", "ZorvKP"},
};

// The quick part of the index (the cache, the container's own) comes
// while the engine loads; the open waits for it no longer than this.
constexpr int kQuickIndexMs = 250;

// Where the container seeks only roughly (MPEG streams), the demuxer starts
// a seek at least this long before its target's key picture, so that it
// never lands after it. Other containers seek exactly: a start just after
// the key picture lands on it, where one before it would decode the whole
// group of pictures before as well.
constexpr double kKeyMargin = 0.1;
constexpr double kJustAfterKey = 0.0005;

double FrameTime(const Device& d, DWORD frame) {
    return TimeOfFrame(d, frame);
}

DWORD FrameAt(const Device& d, double t) {
    return FrameOfTime(d, t);
}

void SetIndex(Device& d, PictureIndex index) {
    d.index = std::move(index);
    d.length = d.index.Length();
}

// Runs on the GUI thread once a job knows its file's pictures.
void IndexPosted(void* arg) {
    const auto token = reinterpret_cast<uintptr_t>(arg);
    for (auto& [id, d] : Reg().open) {
        if (d->indexToken != token || !d->indexJob) continue;
        if (auto r = d->indexJob->Take()) AdoptIndex(*d, std::move(r->index));
        return;
    }
}

// From the key picture before the target when the index knows it: a file
// with few key pictures decodes forward to the picture asked for, and a
// target just after its key picture decodes from that one, not from the
// key picture a fixed offset would reach before it.
void SetDemuxerOffset(Device& d, DWORD frame) {
    double offset = std::atof(kDemuxerOffset);
    if (d.index.IsExact()) {
        const double key = d.index.KeyDistance(frame);
        offset = d.roughSeeks ? std::max(offset, key + kKeyMargin) : key - kJustAfterKey;
    }
    if (std::abs(offset - d.demuxerOffset) < 1e-6) return;
    std::string text = std::to_string(offset);
    Mpv().set_property_string(d.mpv, "hr-seek-demuxer-offset", text.c_str());
    d.demuxerOffset = offset;
}

bool GetFlag(mpv_handle* h, const char* name) {
    int flag = 0;
    return Mpv().get_property(h, name, MPV_FORMAT_FLAG, &flag) >= 0 && flag != 0;
}

void ReachEnd(Device& d) {
    d.atEnd = true;
    d.playing = false;
    PostNotify(d.playNotify, MCI_NOTIFY_SUCCESSFUL, d.id);
    d.playNotify = 0;
}

bool SendSeek(Device& d, DWORD frame) {
    // A stream without picture times cannot be sought in: the engine's seek
    // would fail and leave it at the end of the media. Its frame steps can.
    if (d.index.IsExact() && !d.index.HasTimes()) return false;
    // The end of the media lies past the last frame: mpv shows that frame.
    SetDemuxerOffset(d, std::min<DWORD>(frame, d.length ? d.length - 1 : 0));
    std::string to = std::to_string(FrameTime(d, frame));
    uint64_t n = d.seeksSent + 1;
    const char* cmd[] = {"seek", to.c_str(), "absolute+exact", nullptr};
    if (Mpv().command_async(d.mpv, n, cmd) < 0) return false;
    d.seeksSent = n;
    d.sought = frame;
    d.move = Device::Move::Seek;
    // Reported afresh once the seek is done (see Arrive).
    d.mpvEof = false;
    return true;
}

bool SendStep(Device& d) {
    const char* cmd[] = {"frame-step", nullptr};
    if (Mpv().command_async(d.mpv, kStepReply, cmd) < 0) return false;
    d.move = Device::Move::Step;
    d.stepSent = std::chrono::steady_clock::now();
    return true;
}

void DrainPosted(void* arg);

// How long the position rests on a stored picture before the engine is
// sent after it: steps back one after another go through the store without
// the engine decoding a group of pictures for each (and the engine, busy
// decoding, would draw the next still late).
int catchUpMs = 1000;

// Subtitles are drawn by the engine over its own picture, never over a
// still.
bool SubtitlesShow(const Device& d) {
    return GetInt(d.mpv, "current-tracks/sub/id", -1) > 0 && GetFlag(d.mpv, "sub-visibility");
}

// The store serves files whose pictures are known by their times, where the
// engine's exact seek lands on the picture asked for, and a window to show
// its pictures in. A picture the engine turns (a phone's movie held upright)
// it would show as stored, so not those; nor while subtitles show, which a
// still would hide.
bool StoreServes(const Device& d) {
    return d.window && zorv::native::HasDisplay() && d.index.IsExact() && d.index.HasTimes() &&
           !d.roughSeeks && d.length > 1 && GetInt(d.mpv, "video-params/rotate", 0) == 0 &&
           !SubtitlesShow(d);
}

// A run longer than this (a movie with key pictures minutes apart) is not
// decoded a second time beside the engine: its steps back stay seeks.
constexpr DWORD kLongestRun = 1000;

// Decodes from the key picture before frame `last` up to it.
void FillStore(Device& d, DWORD last) {
    if (!d.store) d.store = std::make_unique<PictureStore>();
    const auto& pictures = d.index.Pictures();
    last = std::min<DWORD>(last, d.length - 1);
    DWORD first = last;
    while (first > 0 && !pictures[first].key)
        --first;
    if (last - first >= kLongestRun) return;
    StoreRun run;
    run.path = d.file;
    run.stream = static_cast<int>(GetInt(d.mpv, "current-tracks/video/ff-index", -1));
    run.first = first;
    for (DWORD n = first; n <= last; ++n)
        run.times.push_back(pictures[n].time);
    d.store->SetCurrent(d.target ? *d.target : d.frame);
    d.store->Fill(std::move(run), DrainPosted, reinterpret_cast<void*>(uintptr_t{d.id}));
}

// Once few pictures are left behind the position, the ones before them.
void Refill(Device& d, DWORD at) {
    const DWORD low = d.store->Lowest();
    if (d.store->Busy() || low == 0 || low > at) return;
    if (at - low > std::max<size_t>(8, d.store->Count() / 2)) return;
    FillStore(d, low - 1);
}

void ForgetStore(Device& d) {
    if (d.store) d.store->Forget();
    d.fillAfter.reset();
}

// The stored picture, scaled into the picture's place in the window as the
// engine scales it (its black bars stay), over the engine's picture.
bool ShowStill(Device& d, DWORD frame) {
    auto get = [&](const char* key) { return GetInt(d.mpv, key, 0); };
    const int64_t x = get("osd-dimensions/ml"), y = get("osd-dimensions/mt");
    const int64_t w = get("osd-dimensions/w") - x - get("osd-dimensions/mr");
    const int64_t h = get("osd-dimensions/h") - y - get("osd-dimensions/mb");
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
    // The engine may read the pixels until the next overlay replaces them.
    std::vector<uint8_t>& pixels = d.stillPixels[d.stills % 2];
    if (!d.store->Render(frame, static_cast<int>(w), static_cast<int>(h), pixels)) return false;
    char address[32];
    std::snprintf(address, sizeof address, "&%ju",
                  static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(pixels.data())));
    const std::string xs = std::to_string(x), ys = std::to_string(y), ws = std::to_string(w),
                      hs = std::to_string(h), stride = std::to_string(w * 4);
    const char* cmd[] = {"overlay-add", "0",        xs.c_str(), ys.c_str(),     address, "0",
                         "bgra",        ws.c_str(), hs.c_str(), stride.c_str(), nullptr};
    if (Mpv().command(d.mpv, cmd) < 0) return false;
    d.still = frame;
    ++d.stills;
    return true;
}

void HideStill(Device& d) {
    if (!d.still) return;
    const char* cmd[] = {"overlay-remove", "0", nullptr};
    Mpv().command(d.mpv, cmd);
    d.still.reset();
    // A window's worth of pixels each, not kept while nothing shows them.
    for (auto& pixels : d.stillPixels)
        std::vector<uint8_t>().swap(pixels);
}

// Sends the engine after the still, unless a seek is under way: its
// landing goes on to the still (see CaughtUp).
void CatchUp(Device& d) {
    if (!d.still || d.move != Device::Move::None || d.target) return;
    SendSeek(d, *d.still);
}

void CatchUpLater(Device& d) {
    if (d.playAfterMove) return CatchUp(d);
    QTimer::singleShot(catchUpMs, [id = d.id, n = d.stills] {
        if (Device* dev = FindOpen(id); dev && dev->stills == n) CatchUp(*dev);
    });
}

// The target from the store: shown at once, the move done.
bool ServeStored(Device& d, DWORD to) {
    if (!d.store || d.playing || !d.store->Has(to) || !ShowStill(d, to)) return false;
    d.frame = to;
    d.atEnd = false;
    d.target.reset();
    if (d.move == Device::Move::Store) d.move = Device::Move::None;
    d.store->SetCurrent(to);
    PostNotify(d.seekNotify, MCI_NOTIFY_SUCCESSFUL, d.id);
    d.seekNotify = 0;
    CatchUpLater(d);
    Refill(d, to);
    return true;
}

bool MoveOn(Device& d, bool mayWait = true);

// A wait for the store's job that lasts this long (a busy machine) goes on
// by an exact seek.
constexpr int kStorePatienceMs = 300;

void WaitForStore(Device& d) {
    d.move = Device::Move::Store;
    QTimer::singleShot(kStorePatienceMs, [id = d.id, n = ++d.waits] {
        Device* dev = FindOpen(id);
        if (!dev || dev->waits != n || dev->move != Device::Move::Store) return;
        dev->move = Device::Move::None;
        if (dev->target) MoveOn(*dev, false);
    });
}

// Starts the move towards the target: from the store when it holds the
// picture (or is about to), the next pictures from the one on screen by
// the engine's frame step, anything else by an exact seek. false when the
// move is refused (notified as a failure).
bool MoveOn(Device& d, bool mayWait) {
    const DWORD to = *d.target;
    if (ServeStored(d, to)) return true;
    // A few steps back are worth a wait for the store's job; a seek
    // elsewhere in its run is the engine's.
    const bool near = to < d.frame && d.frame - to <= kStepRun;
    if (mayWait && near && d.move == Device::Move::None && d.store && d.store->Pending(to)) {
        WaitForStore(d);
        return true;
    }
    // mpv's frame step does not reach the last picture: it pauses short of
    // it in the sound that follows. Under a still the engine stands elsewhere.
    const bool ahead = d.move == Device::Move::None && !d.playing && !d.atEnd && !d.mpvEof &&
                       !d.still && to > d.frame && to - d.frame <= kStepRun && to + 1 < d.length;
    if (ahead ? SendStep(d) : SendSeek(d, to)) return true;
    d.target.reset();
    d.move = Device::Move::None;
    PostNotify(d.seekNotify, MCI_NOTIFY_FAILURE, d.id);
    d.seekNotify = 0;
    return false;
}

// The picture on screen is d.frame: done, or on towards a newer target.
void Arrive(Device& d) {
    d.move = Device::Move::None;
    if (d.target && *d.target != (d.atEnd ? d.length : d.frame)) {
        MoveOn(d);
        return;
    }
    d.target.reset();
    if (d.fillAfter) FillStore(d, *d.fillAfter);
    d.fillAfter.reset();
    // Observing anew reports eof-reached as it stands now: a change that
    // mpv reported while a seek was under way was ignored.
    Mpv().unobserve_property(d.mpv, kEofReached);
    Mpv().observe_property(d.mpv, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
    if (d.playAfterMove) {
        d.playAfterMove = false;
        if (SetFlag(d.mpv, "pause", false)) {
            d.timePos = FrameTime(d, d.frame);
            d.playing = true;
        }
    }
    PostNotify(d.seekNotify, MCI_NOTIFY_SUCCESSFUL, d.id);
    d.seekNotify = 0;
}

// A frame step has arrived once time-pos names a new picture (or the media
// ended) and mpv has paused again after it.
void CheckStep(Device& d) {
    if (d.move != Device::Move::Step) return;
    if (FrameAt(d, d.timePos) == d.frame && !d.mpvEof) return;
    if (!GetFlag(d.mpv, "pause")) return;
    d.frame = FrameAt(d, d.timePos);
    Arrive(d);
}

// A frame step that came to nothing: an exact seek gets there instead.
void GiveUpStaleStep(Device& d) {
    if (d.move != Device::Move::Step ||
        std::chrono::steady_clock::now() - d.stepSent < kStepPatience)
        return;
    d.move = Device::Move::None;
    MoveOn(d);
}

// An exact seek shows the frame it asked for, whatever time mpv's clock
// reads on the last picture (the sound may run on). With the pictures
// known, a seek that landed elsewhere names the picture it stands on; one
// the engine could not make at all (a stream without picture times, where
// the clock then reads the end of the media) leaves the picture that was
// shown: the position never names a picture that is not on screen.
DWORD LandedOn(const Device& d, DWORD target) {
    if (!d.index.IsExact() || target + 1 >= d.length) return target;
    double t = GetDouble(d.mpv, "time-pos", -1);
    if (t < 0) return target;
    if (t > TimeOfFrame(d, d.length)) return std::min<DWORD>(d.frame, d.length - 1);
    return FrameOfTime(d, t);
}

// The still again at the window's new size; without its picture, the
// engine goes there now.
void Reshow(Device& d) {
    if (d.store && ShowStill(d, *d.still)) return CatchUpLater(d);
    CatchUp(d);
}

// A seek without a target is the engine going after the still: once it
// shows the still's picture the still goes.
void CaughtUp(Device& d) {
    d.move = Device::Move::None;
    if (d.still && d.sought != *d.still) return CatchUpLater(d);
    if (d.still) {
        d.frame = LandedOn(d, d.sought);
        d.timePos = FrameTime(d, d.frame);
        HideStill(d);
    }
    Arrive(d);
}

// A wait for the store ends once its job no longer brings the target.
void AwaitStore(Device& d) {
    if (d.move != Device::Move::Store || (d.target && d.store->Pending(*d.target))) return;
    d.move = Device::Move::None;
    if (d.target) MoveOn(d);
}

void HandleEvent(Device& d, const mpv_event& ev) {
    switch (ev.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        auto* prop = static_cast<mpv_event_property*>(ev.data);
        // The window or the picture's shape changed under the still.
        if (ev.reply_userdata == kOsdSize) return d.still ? Reshow(d) : void();
        // While a seek is under way, what mpv reports is older than the seek.
        if (d.move == Device::Move::Seek) return;
        if (ev.reply_userdata == kTimePos && prop->format == MPV_FORMAT_DOUBLE) {
            d.timePos = *static_cast<double*>(prop->data);
        } else if (ev.reply_userdata == kEofReached && prop->format == MPV_FORMAT_FLAG) {
            d.mpvEof = *static_cast<int*>(prop->data) != 0;
            if (d.mpvEof && d.playing) ReachEnd(d);
        }
        // pause is observed for this alone: mpv pausing after a step.
        CheckStep(d);
        return;
    }
    case MPV_EVENT_COMMAND_REPLY:
        if (ev.reply_userdata == kStepReply) {
            // A refused step: an exact seek gets there instead.
            if (ev.error < 0 && d.move == Device::Move::Step) {
                d.move = Device::Move::None;
                if (d.target && !SendSeek(d, *d.target)) Arrive(d);
            }
            return;
        }
        d.seeksAcked = std::max(d.seeksAcked, ev.reply_userdata);
        // A refused seek brings no restart: the device stays where it was.
        if (ev.error < 0 && ev.reply_userdata == d.seeksSent && d.move == Device::Move::Seek) {
            d.move = Device::Move::None;
            d.target.reset();
            PostNotify(d.seekNotify, MCI_NOTIFY_FAILURE, d.id);
            d.seekNotify = 0;
        }
        return;
    case MPV_EVENT_PLAYBACK_RESTART: {
        if (d.move != Device::Move::Seek || d.seeksAcked < d.seeksSent) return;
        if (!d.target) return CaughtUp(d);
        HideStill(d);
        d.frame = LandedOn(d, *d.target);
        // Landed elsewhere: that is where the move ends, not one more seek.
        if (d.frame != *d.target && *d.target < d.length) d.target = d.frame;
        d.timePos = FrameTime(d, d.frame);
        d.atEnd = d.frame >= d.length;
        Arrive(d);
        return;
    }
    default: return;
    }
}

void Drain(Device& d) {
    for (;;) {
        mpv_event* ev = Mpv().wait_event(d.mpv, 0);
        if (ev->event_id == MPV_EVENT_NONE) return AwaitStore(d);
        HandleEvent(d, *ev);
    }
}

// Runs on the GUI thread; the device may have been closed since the post.
void DrainPosted(void* arg) {
    if (Device* d = FindOpen(static_cast<MCIDEVICEID>(reinterpret_cast<uintptr_t>(arg)))) Drain(*d);
}

// Called by mpv on any of its threads: it may only post.
void Wakeup(void* arg) {
    zorv::native::PostToGuiThread(DrainPosted, arg);
}

using Clock = std::chrono::steady_clock;

// The open waits for mpv in slices this long, and answers other processes'
// questions in between: a file that is slow to open must not make the
// player look absent to a window search.
constexpr double kServeSlice = 0.05;

mpv_event* WaitEvent(mpv_handle* h, double seconds) {
    mpv_event* ev = Mpv().wait_event(h, std::min(seconds, kServeSlice));
    if (ev->event_id == MPV_EVENT_NONE) zorv::ipc::ServeWaiting();
    return ev;
}

// Waits during the open for the first frame (needLoad), or for the restart
// that follows the reply to the seek numbered `seek`: a restart before that
// reply belongs to something earlier.
MCIERROR WaitRestart(Device& d, Clock::time_point& deadline, bool needLoad, uint64_t seek = 0) {
    bool ready = !needLoad && seek == 0;
    for (;;) {
        auto left = std::chrono::duration<double>(deadline - Clock::now());
        if (left.count() <= 0) return MCIERR_INVALID_FILE;
        mpv_event* ev = WaitEvent(d.mpv, left.count());
        switch (ev->event_id) {
        case MPV_EVENT_FILE_LOADED:
            if (!needLoad) break;
            // Without a picture track the file is no movie, however long
            // the wait; with one, only its decoding is left.
            if (GetInt(d.mpv, "current-tracks/video/id", -1) < 0) return MCIERR_INVALID_FILE;
            deadline = std::max(deadline, Clock::now() + kPictureDeadline);
            ready = true;
            break;
        case MPV_EVENT_COMMAND_REPLY:
            if (seek && ev->reply_userdata == seek) {
                if (ev->error < 0) return MCIERR_INVALID_FILE;
                ready = true;
            }
            break;
        case MPV_EVENT_END_FILE: return MCIERR_INVALID_FILE;
        case MPV_EVENT_SHUTDOWN: return MCIERR_HARDWARE;
        case MPV_EVENT_PLAYBACK_RESTART:
            if (ready) return 0;
            break;
        default: break;
        }
    }
}

MCIERROR SeekDuringOpen(Device& d, double to, Clock::time_point& deadline) {
    std::string t = std::to_string(to);
    const char* cmd[] = {"seek", t.c_str(), "absolute+exact", nullptr};
    uint64_t n = ++d.seeksSent;
    if (Mpv().command_async(d.mpv, n, cmd) < 0) return MCIERR_INVALID_FILE;
    MCIERROR e = WaitRestart(d, deadline, false, n);
    d.seeksAcked = n;
    return e;
}

// MPEG streams are indexed by byte position, so a seek lands only roughly
// near its time; the seek that looks for the last picture reaches further
// back there.
bool SeeksRoughly(mpv_handle* h) {
    char* fmt = Mpv().get_property_string(h, "file-format");
    std::string f = fmt ? fmt : "";
    Mpv().free(fmt);
    return f == "mpeg" || f == "mpegts" || f == "mpegvideo";
}

// The number of the last picture, found by an exact seek past the end of
// the media: mpv then shows the last picture it decoded, and once settled
// time-pos is that picture's time. The container's duration cannot say
// this: it runs to the end of the longest stream, and sound that goes on
// after the picture (as in any clip cut by time) would count frames no
// decoder produces.
std::optional<int64_t> LastPicture(Device& d, double duration, Clock::time_point& deadline) {
    const bool mpeg = SeeksRoughly(d.mpv);
    // mpv's times run from the start of the media, which is 0; the first
    // picture may come later (d.start).
    const double target = duration + 0.5 / d.fps;
    // A picture's time lies a frame's span before the end of the media,
    // except in MPEG streams, whose duration lavf takes from the last time
    // stamp.
    const double latest = mpeg ? duration + 0.1 / d.fps : duration - 0.5 / d.fps;
    auto picture = [&](double t) -> std::optional<int64_t> {
        double frame = (t - d.start) * d.fps;
        if (t < d.start || t > latest || std::abs(frame - std::round(frame)) > 0.1)
            return std::nullopt;
        return std::llround(frame);
    };
    auto same = [](double a, double b) { return std::abs(a - b) < 1e-6; };
    // How far before the target the demuxer starts: far enough that it
    // lands before the last picture even with seconds of sound after it. A
    // rough index can still overshoot and find no picture; then once more
    // from further back.
    const char* const offsets[] = {mpeg ? "3" : kDemuxerOffset, "10"};
    std::optional<int64_t> last;
    Mpv().observe_property(d.mpv, kProbe, "time-pos", MPV_FORMAT_DOUBLE);
    for (const char* offset : offsets) {
        Mpv().set_property_string(d.mpv, "hr-seek-demuxer-offset", offset);
        if (SeekDuringOpen(d, target, deadline)) break;
        // While seeking time-pos reads the target, and right after the
        // restart it may still read the end of the media: then the next
        // report mpv makes is the picture's time.
        double t = GetDouble(d.mpv, "time-pos", -1);
        auto settle = std::min(deadline, Clock::now() + std::chrono::milliseconds(500));
        bool reported = false;
        while ((same(t, target) || (same(t, duration) && !reported)) && Clock::now() < settle) {
            auto left = std::chrono::duration<double>(settle - Clock::now());
            mpv_event* ev = WaitEvent(d.mpv, left.count());
            if (ev->event_id != MPV_EVENT_PROPERTY_CHANGE || ev->reply_userdata != kProbe) continue;
            auto* prop = static_cast<mpv_event_property*>(ev->data);
            if (prop->format != MPV_FORMAT_DOUBLE) continue;
            t = *static_cast<double*>(prop->data);
            reported = !same(t, target);
        }
        if ((last = picture(t)) || Clock::now() >= deadline) break;
    }
    Mpv().unobserve_property(d.mpv, kProbe);
    Mpv().set_property_string(d.mpv, "hr-seek-demuxer-offset", kDemuxerOffset);
    d.demuxerOffset = std::atof(kDemuxerOffset);
    return last;
}

// Frame rate, length and picture size, or a refusal: a file without a
// picture or a frame rate is no movie.
MCIERROR ReadMovieFacts(Device& d, Clock::time_point& deadline) {
    d.fps = GetDouble(d.mpv, "container-fps", 0);
    if (!(d.fps > 0)) d.fps = GetDouble(d.mpv, "estimated-vf-fps", 0);
    d.width = static_cast<LONG>(GetInt(d.mpv, "dwidth", 0));
    d.height = static_cast<LONG>(GetInt(d.mpv, "dheight", 0));
    if (!(d.fps > 0) || d.width <= 0 || d.height <= 0) return MCIERR_INVALID_FILE;
    // Frame 0 is shown: time-pos is its time, whether the sound starts
    // before it or not.
    d.start = GetDouble(d.mpv, "time-pos", 0);
    d.timePos = d.start;
    d.roughSeeks = SeeksRoughly(d.mpv);
    // A file whose pictures are known at once (cached, or listed by its
    // container) needs no search for its last picture, nor a seek back.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (d.indexJob->WaitQuick(
            static_cast<int>(std::clamp<long long>(left.count(), 0, kQuickIndexMs)))) {
        if (auto r = d.indexJob->Take()) SetIndex(d, std::move(r->index));
    }
    if (!d.index.IsExact()) {
        double duration = GetDouble(d.mpv, "duration", 0);
        int64_t frames = GetInt(d.mpv, "estimated-frame-count", -1);
        if (frames < 0) frames = std::llround(duration * d.fps);
        if (auto last = LastPicture(d, duration, deadline)) frames = *last + 1;
        SetIndex(d, PictureIndex::ConstantRate(
                        d.fps, static_cast<uint32_t>(std::clamp<int64_t>(frames, 0, 0x7FFFFFFF))));
        // Back to frame 0 from the last picture.
        if (MCIERROR e = SeekDuringOpen(d, d.start, deadline)) return e;
    }
    return 0;
}

MCIERROR StartEngine(Device& d, const std::string& file) {
    // Loading the engine (the first open only) is no part of the file's time.
    if (!LoadEngine()) return MCIERR_DEVICE_NOT_INSTALLED;
    // libmpv refuses to start unless numbers are written the C way.
    std::setlocale(LC_NUMERIC, "C");
    d.mpv = Mpv().create();
    if (!d.mpv) return MCIERR_CANNOT_LOAD_DRIVER;
    for (const auto& o : kOptions)
        Mpv().set_option_string(d.mpv, o.name, o.value);
    d.demuxerOffset = std::atof(kDemuxerOffset);
    // Tests and benchmarks ask for silence; otherwise mpv picks the output.
    if (const char* ao = std::getenv("ZORV_MPV_AO"); ao && *ao)
        Mpv().set_option_string(d.mpv, "ao", ao);
    std::string volume = std::to_string(MpvVolume(CurrentVolume()));
    Mpv().set_option_string(d.mpv, "volume", volume.c_str());
    uintptr_t wid = zorv::native::HasDisplay() ? zorv::native::NativeWindowId(d.window) : 0;
    if (wid) {
        int64_t id = static_cast<int64_t>(wid);
        Mpv().set_option(d.mpv, "wid", MPV_FORMAT_INT64, &id);
        Mpv().set_option_string(d.mpv, "vo", VideoOutput().c_str());
    } else {
        Mpv().set_option_string(d.mpv, "vo", "null");
    }
    if (const char* level = std::getenv("ZORV_MPV_LOG")) {
        Mpv().set_option_string(d.mpv, "terminal", "yes");
        Mpv().set_option_string(d.mpv, "msg-level", level);
    }
    if (Mpv().initialize(d.mpv) < 0) return MCIERR_CANNOT_LOAD_DRIVER;
    // The pictures are read beside the engine's own open.
    static uintptr_t tokens = 0;
    d.indexToken = ++tokens;
    d.indexJob =
        std::make_unique<IndexJob>(file, IndexPosted, reinterpret_cast<void*>(d.indexToken));
    auto deadline = Clock::now() + kOpenDeadline;
    const char* cmd[] = {"loadfile", file.c_str(), nullptr};
    if (Mpv().command(d.mpv, cmd) < 0) return MCIERR_INVALID_FILE;
    if (MCIERROR e = WaitRestart(d, deadline, true)) return e;
    if (wid) {
        char* vo = Mpv().get_property_string(d.mpv, "current-vo");
        NoteVideoOutput(vo ? vo : "");
        Mpv().free(vo);
    }
    if (MCIERROR e = ReadMovieFacts(d, deadline)) return e;
    // Observed from here on: the first reports are the state as it stands.
    Mpv().observe_property(d.mpv, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    Mpv().observe_property(d.mpv, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
    Mpv().observe_property(d.mpv, kPause, "pause", MPV_FORMAT_FLAG);
    Mpv().observe_property(d.mpv, kOsdSize, "osd-dimensions", MPV_FORMAT_NONE);
    return 0;
}

void CutPlay(Device& d, WPARAM code) {
    d.playing = false;
    d.playAfterMove = false;
    PostNotify(d.playNotify, code, d.id);
    d.playNotify = 0;
}

} // namespace

double TimeOfFrame(const Device& d, DWORD frame) {
    return d.start + d.index.TimeOfFrame(frame);
}

// The frame on screen at time t: the last picture whose time has come. Past
// the last picture (sound can go on after it) that is the last picture.
DWORD FrameOfTime(const Device& d, double t) {
    return d.index.FrameOfTime(t - d.start);
}

void AdoptIndex(Device& d, PictureIndex index) {
    if (!index.IsExact() || index.Length() == 0) return;
    // A pending seek lands where the engine was sent: the first picture at
    // or after that time. A stopped device stands on the picture at the
    // engine's clock; a playing one reads its clock anyway.
    // During a move the picture on screen is renumbered by its time.
    if (d.target) {
        double to = d.index.TimeOfFrame(*d.target);
        d.target = *d.target >= d.length ? index.Length() : index.FrameFromTime(to);
    }
    if (d.move != Device::Move::None) {
        d.frame = index.FrameFromTime(d.index.TimeOfFrame(d.frame));
    } else if (!d.playing && !d.atEnd) {
        double t = GetDouble(d.mpv, "time-pos", TimeOfFrame(d, d.frame));
        d.frame = index.FrameOfTime(t - d.start);
    }
    SetIndex(d, std::move(index));
    d.frame = std::min<DWORD>(d.frame, d.length - 1);
    ForgetStore(d);
}

Device::~Device() {
    // The jobs reading the file end before the engine: FFmpeg's messages go
    // to the engine's log while an engine is there, and to stderr after.
    indexJob.reset();
    store.reset();
    // mpv next: its picture lives in a child of the window.
    if (mpv) Mpv().terminate_destroy(mpv);
    if (window) DestroyWindow(window);
    // Each engine's threads leave their freed memory in malloc's arenas;
    // hand it back, or a player that goes through a long list keeps growing.
    malloc_trim(0);
}

Device* FindOpen(MCIDEVICEID id) {
    auto it = Reg().open.find(id);
    return it == Reg().open.end() ? nullptr : it->second.get();
}

bool WasClosed(MCIDEVICEID id) {
    return id >= 1 && id < Reg().next && !FindOpen(id);
}

void PostNotify(HWND window, WPARAM code, MCIDEVICEID id) {
    if (window) PostMessageA(window, MM_MCINOTIFY, code, static_cast<LPARAM>(id));
}

MCIERROR OpenDevice(DWORD_PTR flags, MCI_OPEN_PARMS* p) {
    if (!p || !(flags & MCI_OPEN_ELEMENT) || !p->lpstrElementName) return MCIERR_MISSING_PARAMETER;
    if (!(flags & MCI_OPEN_TYPE) || !p->lpstrDeviceType) return MCIERR_DEVICE_TYPE_REQUIRED;
    if (!KnownType(p->lpstrDeviceType)) return MCIERR_INVALID_DEVICE_NAME;
    std::string path = p->lpstrElementName;
    if (path.empty()) return MCIERR_FILE_NOT_FOUND;
    std::string file = AbsolutePath(path);
    if (file.empty()) return MCIERR_FILE_NOT_FOUND;
    if (MCIERROR e = CheckFile(file)) return e;

    auto d = std::make_unique<Device>();
    d->path = path;
    d->file = file;
    // The window comes first: mpv draws into it from its first frame on.
    d->window = CreateVideoWindow(path, 352, 240);
    if (!d->window) return MCIERR_HARDWARE;
    if (MCIERROR e = StartEngine(*d, file)) return e;
    AddSubtitleFiles(*d, file);

    d->id = Reg().next++;
    SizeVideoWindow(d->window, d->width, d->height);
    ShowWindow(d->window, SW_SHOWNORMAL);
    Device& dev = *d;
    Reg().open[dev.id] = std::move(d);
    Mpv().set_wakeup_callback(dev.mpv, Wakeup, reinterpret_cast<void*>(uintptr_t{dev.id}));
    Drain(dev);
    // The open's seeks (to the last picture and back) decoded frames that
    // are freed by now; hand that memory back rather than play on with it.
    malloc_trim(0);
    p->wDeviceID = dev.id;
    if (flags & MCI_NOTIFY)
        PostNotify(static_cast<HWND>(p->dwCallback), MCI_NOTIFY_SUCCESSFUL, dev.id);
    return 0;
}

MCIERROR CloseDevice(MCIDEVICEID id) {
    auto it = Reg().open.find(id);
    if (it == Reg().open.end()) return MCIERR_INVALID_DEVICE_ID;
    Device& d = *it->second;
    CutPlay(d, MCI_NOTIFY_ABORTED);
    PostNotify(d.seekNotify, MCI_NOTIFY_ABORTED, d.id);
    Reg().open.erase(it);
    return 0;
}

void Tend(Device& d) {
    GiveUpStaleStep(d);
}

DWORD PositionOf(const Device& d) {
    if (d.atEnd) return d.length;
    return d.playing ? FrameAt(d, d.timePos) : d.frame;
}

DWORD TargetOf(const Device& d) {
    return d.target ? *d.target : PositionOf(d);
}

// Seeking while stopped until a step or seek has shown its picture.
DWORD ModeOf(const Device& d) {
    if (d.playing || d.playAfterMove) return MCI_MODE_PLAY;
    return d.target ? MCI_MODE_SEEK : MCI_MODE_STOP;
}

MCIERROR Seek(Device& d, DWORD frame, HWND notify) {
    if (frame > d.length) return MCIERR_OUTOFRANGE;
    const bool wasPlaying = d.playing;
    const bool back = frame + 1 == TargetOf(d);
    CutPlay(d, MCI_NOTIFY_ABORTED);
    if (wasPlaying) {
        SetFlag(d.mpv, "pause", true);
        d.frame = FrameAt(d, GetDouble(d.mpv, "time-pos", d.timePos));
    }
    PostNotify(d.seekNotify, MCI_NOTIFY_SUPERSEDED, d.id);
    d.seekNotify = notify;
    d.target = frame;
    // A step back keeps the pictures before it; a move elsewhere drops them.
    // The first step back is the engine's, and the store's job starts once
    // it is done: it decodes the same pictures and more, more slowly than
    // the engine's seek, which skips what it does not show.
    const bool stored = d.store && (d.store->Has(frame) || d.store->Pending(frame));
    if (!stored) {
        ForgetStore(d);
        if (back && StoreServes(d)) d.fillAfter = frame + 1;
    }
    switch (d.move) {
    // The picture being decoded comes first; its arrival moves on.
    case Device::Move::Step: GiveUpStaleStep(d); return 0;
    case Device::Move::Seek:
    case Device::Move::Store: break;
    // Already standing there: nothing to decode.
    case Device::Move::None:
        if (!wasPlaying && frame == PositionOf(d)) {
            Arrive(d);
            return 0;
        }
        break;
    }
    // Refused (notified as a failure) where the stream cannot be sought in.
    return MoveOn(d) || !d.index.HasTimes() ? 0 : MCIERR_HARDWARE;
}

MCIERROR Play(Device& d, HWND notify) {
    CutPlay(d, MCI_NOTIFY_SUPERSEDED);
    ForgetStore(d);
    // Standing at the end, or on the last frame with nothing after it.
    if (TargetOf(d) >= d.length || (d.mpvEof && !d.target && !d.still)) {
        d.atEnd = true;
        PostNotify(notify, MCI_NOTIFY_SUCCESSFUL, d.id);
        return 0;
    }
    d.playNotify = notify;
    // mpv pauses again after the picture it steps to: play from there. A
    // still's picture plays once the engine shows it.
    if (d.move == Device::Move::Step || d.move == Device::Move::Store || d.still) {
        d.playAfterMove = true;
        CatchUp(d);
        return 0;
    }
    if (!SetFlag(d.mpv, "pause", false)) {
        d.playNotify = 0;
        return MCIERR_HARDWARE;
    }
    d.timePos = FrameTime(d, d.frame);
    d.playing = true;
    return 0;
}

MCIERROR Stop(Device& d) {
    bool wasPlaying = d.playing;
    CutPlay(d, MCI_NOTIFY_ABORTED);
    // A frame step pauses by itself on its picture; a pause now could cut
    // it short of that picture.
    if (d.move == Device::Move::Step) return 0;
    if (!SetFlag(d.mpv, "pause", true)) return MCIERR_HARDWARE;
    // Paused, mpv's clock stands on the picture shown (or in the sound
    // after the last one).
    if (wasPlaying) d.frame = FrameAt(d, GetDouble(d.mpv, "time-pos", d.timePos));
    return 0;
}

MCIERROR SetSpeed(Device& d, DWORD speed) {
    if (speed < kMinSpeed || speed > kMaxSpeed) return MCIERR_OUTOFRANGE;
    if (!SetDouble(d.mpv, "speed", speed / 1000.0)) return MCIERR_OUTOFRANGE;
    d.speed = speed;
    return 0;
}

void SetPictureAspect(Device& d, double aspect) {
    std::string value = aspect > 0 ? std::to_string(aspect) : "-1";
    Mpv().set_property_string(d.mpv, "video-aspect-override", value.c_str());
}

void ApplyVolume(Device& d, DWORD level) {
    SetDouble(d.mpv, "volume", MpvVolume(level));
}

void WaitSettled(Device& d) {
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    Drain(d);
    // What reads the engine's picture waits for it to show the still's.
    CatchUp(d);
    while ((d.target || d.move != Device::Move::None) && Clock::now() < deadline) {
        ::usleep(2000);
        Drain(d);
    }
}

void LeaveStore(Device& d) {
    ForgetStore(d);
}

void ApplyVolumeToAll(DWORD level) {
    for (auto& [id, d] : Reg().open)
        ApplyVolume(*d, level);
}

bool ReadFacts(MCIDEVICEID id, Facts& out) {
    Device* d = FindOpen(id);
    if (!d) return false;
    Drain(*d);
    Tend(*d);
    out.settled = !d->target;
    out.timePos = GetDouble(d->mpv, "time-pos", -1);
    out.speed = GetDouble(d->mpv, "speed", 0);
    out.volume = GetDouble(d->mpv, "volume", -1);
    char* vo = Mpv().get_property_string(d->mpv, "current-vo");
    out.vo = vo ? vo : "";
    Mpv().free(vo);
    char* ao = Mpv().get_property_string(d->mpv, "current-ao");
    out.sound = ao && *ao && GetInt(d->mpv, "current-tracks/audio/id", 0) > 0;
    Mpv().free(ao);
    out.window = d->window;
    out.still = d->still ? static_cast<long>(*d->still) : -1;
    out.stored = d->store ? d->store->Count() : 0;
    out.storing = d->store && d->store->Busy();
    return true;
}

void SetStillRestForTesting(int ms) {
    catchUpMs = ms;
}

} // namespace zorv::media
