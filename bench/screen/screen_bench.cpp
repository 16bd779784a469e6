// Prints "figure<TAB>ours<TAB>reference<TAB>ratio<TAB>target<TAB>verdict"
// rows for what a person waits for on screen, the player beside mpv driven
// through its JSON IPC: start to the first picture, a step forward, a step
// back, an exact seek to a random frame, and the pictures a second while a
// step is held (Right, then Left, held on the panel with the keyboard's own
// repeat, against mpv's frame-step or frame-back-step sent again as each
// picture shows). One detector serves both sides: it
// reads a band of the movie window from the X server and waits for its
// pixels to change (or, at a start, to hold a picture), so neither side is
// timed by anything it reports itself.
//
// Each side runs pinned to the same cores (ZORV_BENCH_CORES, "1-4" unless
// told), sides alternating, ZORV_BENCH_RUNS runs (7 unless told); figures
// are medians with their spread (min-max). ZORV_BENCH_SCREEN_CLIP="240p"
// (or "1080p long-GOP", "2160p") measures one clip; ZORV_BENCH_VERBOSE=1
// prints every timed request on stderr.
#include "common/protocol.h"
#include "platform/mci.h"
#include "player/ids.h"
#include "tests/support/peer.h"
#include "tests/support/support.h"

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zorv::test;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kBmClick = 0x00F5;
constexpr uint32_t kWmClose = 0x0010;
// Long enough for anything a request left behind (a redraw, the engine
// settling) to be over before the next timed request.
constexpr auto kSettle = std::chrono::milliseconds(300);
constexpr int kTimeoutMs = 15000;

double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// --------------------------------------------------------------- the detector

// A band across the window, 78/100 down and 1/20 of its height: rows of
// testsrc's picture that differ between any two frames in a row (its
// moving gradient), read from the root window so that a window larger than
// the screen is read where it shows.
class Screen {
  public:
    Screen() : c_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        clientList_ = Atom("_NET_CLIENT_LIST");
        netName_ = Atom("_NET_WM_NAME");
        utf8_ = Atom("UTF8_STRING");
    }
    ~Screen() { xcb_disconnect(c_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // The managed window titled `title`, or 0.
    xcb_window_t Find(const std::string& title) {
        auto* r = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, root_->root, clientList_, XCB_ATOM_WINDOW, 0, 4096),
            nullptr);
        if (!r) return 0;
        auto* w = static_cast<xcb_window_t*>(xcb_get_property_value(r));
        int n = xcb_get_property_value_length(r) / 4;
        xcb_window_t found = 0;
        for (int i = 0; i < n && !found; ++i)
            if (Name(w[i]) == title) found = w[i];
        free(r);
        return found;
    }

    // The band's pixels now; empty while the window is not viewable.
    std::vector<uint32_t> Band(xcb_window_t w) {
        auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
        if (!g) return {};
        auto* t = xcb_translate_coordinates_reply(
            c_, xcb_translate_coordinates(c_, w, root_->root, 0, 0), nullptr);
        int x = t ? t->dst_x : 0, y = t ? t->dst_y : 0, width = g->width, height = g->height;
        free(t);
        free(g);
        int y0 = y + height * 78 / 100, bh = std::max(1, height / 20);
        int x0 = std::max(0, x), x1 = std::min<int>(root_->width_in_pixels, x + width);
        y0 = std::clamp(y0, 0, root_->height_in_pixels - bh);
        if (x1 <= x0) return {};
        auto* img = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_->root, x0, y0, x1 - x0, bh, ~0u),
            nullptr);
        if (!img) return {};
        auto* p = reinterpret_cast<uint32_t*>(xcb_get_image_data(img));
        std::vector<uint32_t> px(p, p + xcb_get_image_data_length(img) / 4);
        free(img);
        return px;
    }

    // A picture is up: the band holds many colours, as no blank window does.
    static bool HoldsPicture(const std::vector<uint32_t>& px) {
        std::set<uint32_t> colours;
        for (size_t i = 0; i < px.size() && colours.size() < 16; i += 7)
            colours.insert(px[i] & 0xFFFFFF);
        return colours.size() >= 16;
    }

  private:
    xcb_atom_t Atom(const char* name) {
        auto* r =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr);
        xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
        free(r);
        return a;
    }
    std::string Name(xcb_window_t w) {
        for (auto [atom, type] :
             {std::pair{netName_, utf8_}, {XCB_ATOM_WM_NAME, XCB_ATOM_STRING}}) {
            auto* r = xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, atom, type, 0, 1024),
                                             nullptr);
            if (!r) continue;
            std::string s(static_cast<char*>(xcb_get_property_value(r)),
                          xcb_get_property_value_length(r));
            free(r);
            if (!s.empty()) return s;
        }
        return {};
    }

    xcb_connection_t* c_;
    xcb_screen_t* root_;
    xcb_atom_t clientList_, netName_, utf8_;
};

// Milliseconds from t0 until pred holds, polled as fast as the X server
// answers; -1 when it never does.
double Until(Clock::time_point t0, const std::function<bool()>& pred) {
    while (MsSince(t0) < kTimeoutMs) {
        if (pred()) return MsSince(t0);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return -1;
}

// --------------------------------------------------------------- the two sides

// What both sides are asked to do, each in its own way.
class Side {
  public:
    virtual ~Side() = default;
    virtual bool Start(const std::string& clip) = 0;
    virtual void StepForward() = 0;
    virtual void StepBack() = 0;
    virtual void SeekTo(int frame) = 0;
    virtual void Quit() = 0;
    // A step held (back, or forward): begun, told of each new picture, let go.
    virtual void BeginHold(Screen& screen, bool back) = 0;
    virtual void Shown() {}
    virtual void EndHold() {}
    // The title of the window the movie shows in.
    virtual std::string Title(const std::string& clip) const = 0;
};

std::vector<std::string> Pinned(const std::string& exe, std::vector<std::string> args) {
    const char* cores = std::getenv("ZORV_BENCH_CORES");
    args.insert(args.begin(), {"-c", cores && *cores ? cores : "1-4", exe});
    return args;
}

class Ours : public Side {
  public:
    Ours(const std::string& runtime, const std::string& bin) : peer_(runtime), bin_(bin) {
        env_ = ProgramEnv(runtime);
        env_["QT_QPA_PLATFORM"] = "xcb";
    }
    bool Start(const std::string& clip) override {
        process_ = Process("/usr/bin/taskset", Pinned(bin_ + "/ZorvKP", {clip}), env_);
        panel_ = peer_.WaitFind(std::nullopt, PLAYER_TITLE, kTimeoutMs);
        return panel_ != 0;
    }
    std::string Title(const std::string& clip) const override { return clip; }
    void StepForward() override { Click(IDC_STEP_FORWARD); }
    void StepBack() override { Click(IDC_STEP_BACK); }
    void SeekTo(int frame) override { peer_.Post(panel_, WM_MEDIAREMOTE, MR_SEEK, frame); }
    // Right (Left) held down on the panel, as a person holds it: the X
    // server repeats the key at its own rate.
    void BeginHold(Screen& screen, bool back) override {
        panelX_ = screen.Find(PLAYER_TITLE);
        key_ = back ? "Left" : "Right";
        Xdotool("windowactivate --sync " + std::to_string(panelX_) + " keydown " + key_);
    }
    void EndHold() override { Xdotool("keyup " + key_); }
    void Quit() override {
        peer_.Post(panel_, kWmClose, 0, 0);
        if (!process_.Wait(5000)) process_.Kill();
    }

  private:
    void Click(int id) { peer_.Post(peer_.Item(panel_, id), kBmClick, 0, 0); }
    static void Xdotool(const std::string& args) {
        if (std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) != 0)
            std::fprintf(stderr, "bench_screen: xdotool %s failed\n", args.c_str());
    }
    Peer peer_;
    std::string bin_;
    std::map<std::string, std::string> env_;
    Process process_;
    uint64_t panel_ = 0;
    xcb_window_t panelX_ = 0;
    std::string key_ = "Right";
};

class Mpv : public Side {
  public:
    // Apart from the player's video window, which is titled with the path.
    std::string Title(const std::string& clip) const override { return clip + " (mpv)"; }
    Mpv(const std::string& dir, double fps) : socket_(dir + "/mpv.sock"), fps_(fps) {}
    ~Mpv() override {
        if (fd_ >= 0) close(fd_);
    }
    bool Start(const std::string& clip) override {
        unlink(socket_.c_str());
        process_ = Process("/usr/bin/taskset",
                           Pinned("/usr/bin/mpv", {"--no-config", "--really-quiet", "--vo=x11",
                                                   "--ao=null", "--pause", "--keep-open=yes",
                                                   "--hr-seek=yes", "--title=" + Title(clip),
                                                   "--input-ipc-server=" + socket_, clip}),
                           {});
        return Until(Clock::now(), [&] { return Connect(); }) >= 0;
    }
    void StepForward() override { Send(R"({"command":["frame-step"]})"); }
    void StepBack() override { Send(R"({"command":["frame-back-step"]})"); }
    // As fast as it answers: the next step once the last one's picture shows.
    void BeginHold(Screen&, bool back) override {
        back_ = back;
        Shown();
    }
    void Shown() override { back_ ? StepBack() : StepForward(); }
    void SeekTo(int frame) override {
        char line[128];
        std::snprintf(line, sizeof line, R"({"command":["seek","%.6f","absolute+exact"]})",
                      frame / fps_);
        Send(line);
    }
    void Quit() override {
        Send(R"({"command":["quit"]})");
        if (!process_.Wait(5000)) process_.Kill();
    }

  private:
    bool back_ = false;
    bool Connect() {
        if (fd_ < 0) fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socket_.c_str());
        return connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    // Replies and events are left unread: the socket's buffer holds the few
    // a run brings.
    void Send(const std::string& json) {
        std::string line = json + "\n";
        if (write(fd_, line.data(), line.size()) < 0) std::perror("mpv ipc");
    }
    std::string socket_;
    double fps_;
    int fd_ = -1;
    Process process_;
};

// --------------------------------------------------------------- runs and rows

struct Figures {
    std::vector<double> start, forward, firstBack, back, seek, held, heldBack;
};

// One request timed from the moment it is made to the new picture.
double Timed(Screen& screen, xcb_window_t w, const std::function<void()>& request,
             const char* what = "") {
    std::this_thread::sleep_for(kSettle);
    const std::vector<uint32_t> before = screen.Band(w);
    auto t0 = Clock::now();
    request();
    double ms = Until(t0, [&] {
        auto now = screen.Band(w);
        return !now.empty() && now != before;
    });
    if (ms < 0)
        std::fprintf(stderr, "bench_screen: %s: no new picture within %d ms\n", what, kTimeoutMs);
    else if (std::getenv("ZORV_BENCH_VERBOSE"))
        std::fprintf(stderr, "%s %.1f ms\n", what, ms);
    return ms;
}

// A held step is counted from past the keyboard's repeat delay (660 ms
// under X unless set otherwise) for a span of seconds.
constexpr auto kHoldSkip = std::chrono::milliseconds(1000);
constexpr auto kHoldSpan = std::chrono::milliseconds(3000);
// Left is held from here: the stepped clips' last group of pictures runs
// from 500 to 749, longer than a hold goes.
constexpr int kHeldBackFrom = 740;

// New pictures a second while a step is held; the verbose run also tells
// how many came after it was let go (steps that were still queued).
double HeldRate(Side& side, Screen& screen, xcb_window_t w, bool back) {
    std::this_thread::sleep_for(kSettle);
    std::vector<uint32_t> last = screen.Band(w);
    const auto t0 = Clock::now(), from = t0 + kHoldSkip, to = from + kHoldSpan;
    // The new pictures until `until` (those from `from` on), or until none
    // has come for `quiet`.
    auto watch = [&](Clock::time_point until, bool held, std::chrono::milliseconds quiet) {
        int n = 0;
        auto lastNew = Clock::now();
        while (Clock::now() < until && Clock::now() - lastNew < quiet) {
            auto now = screen.Band(w);
            if (now.empty() || now == last) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            last = std::move(now);
            lastNew = Clock::now();
            if (held) side.Shown();
            if (lastNew >= from) ++n;
        }
        return n;
    };
    side.BeginHold(screen, back);
    const int shown = watch(to, true, std::chrono::milliseconds(kTimeoutMs));
    side.EndHold();
    const int after =
        watch(Clock::now() + std::chrono::seconds(10), false, std::chrono::milliseconds(500));
    const double rate = shown / std::chrono::duration<double>(kHoldSpan).count();
    if (std::getenv("ZORV_BENCH_VERBOSE"))
        std::fprintf(stderr, "held step %.1f pictures/s, %d more after letting go\n", rate, after);
    return rate;
}

void Keep(std::vector<double>& to, double ms) {
    if (ms >= 0) to.push_back(ms);
}

// A start, then steps from mid-GOP (frame `from`) and exact seeks.
void Run(Side& side, Screen& screen, const std::string& clip, bool steps, int from,
         const std::vector<int>& seeks, Figures& out) {
    auto t0 = Clock::now();
    if (!side.Start(clip)) return;
    xcb_window_t w = 0;
    double ms = Until(t0, [&] {
        if (!w) w = screen.Find(side.Title(clip));
        return w && Screen::HoldsPicture(screen.Band(w));
    });
    Keep(out.start, ms);
    if (steps && ms >= 0) {
        Timed(
            screen, w, [&] { side.SeekTo(from); }, "seek to mid-GOP");
        for (int i = 0; i < 3; ++i)
            Keep(out.forward, Timed(
                                  screen, w, [&] { side.StepForward(); }, "step forward"));
        // The first step back of a run, then the ones after it.
        for (int i = 0; i < 6; ++i)
            Keep(i == 0 ? out.firstBack : out.back,
                 Timed(
                     screen, w, [&] { side.StepBack(); }, "step back"));
        for (int frame : seeks)
            Keep(out.seek, Timed(
                               screen, w, [&] { side.SeekTo(frame); }, "seek"));
        Timed(
            screen, w, [&] { side.SeekTo(from); }, "seek to mid-GOP");
        out.held.push_back(HeldRate(side, screen, w, false));
        // Back from late in the last group of pictures, which the hold does
        // not leave.
        Timed(
            screen, w, [&] { side.SeekTo(kHeldBackFrom); }, "seek to the last group");
        out.heldBack.push_back(HeldRate(side, screen, w, true));
    }
    side.Quit();
}

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string Spread(const std::vector<double>& v) {
    if (v.empty()) return "n/a";
    char s[96];
    std::snprintf(s, sizeof s, "%.1f (%.1f-%.1f)", Median(v), *std::min_element(v.begin(), v.end()),
                  *std::max_element(v.begin(), v.end()));
    return s;
}

// A time (lower is better), or with `rate` a count a second (higher is).
void Row(const std::string& figure, const std::vector<double>& ours, const std::vector<double>& ref,
         double target, bool rate = false) {
    double o = Median(ours), r = Median(ref);
    char ratio[32] = "n/a", goal[32];
    bool met = o >= 0 && r > 0 && (rate ? o / r >= target : o / r <= target);
    if (o >= 0 && r > 0) std::snprintf(ratio, sizeof ratio, "%.2f", o / r);
    std::snprintf(goal, sizeof goal, "ratio %s %.1f", rate ? ">=" : "<=", target);
    std::printf("%s (%s)\t%s\t%s\t%s\t%s\t%s\n", figure.c_str(), rate ? "per s" : "ms",
                Spread(ours).c_str(), Spread(ref).c_str(), ratio, goal, met ? "met" : "MISSED");
    std::fflush(stdout);
}

struct Clip {
    const char* label;
    std::string path;
    bool steps;
};

} // namespace

int main() {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_screen: no X display\n");
        return 1;
    }
    const char* r = std::getenv("ZORV_BENCH_RUNS");
    const int runs = std::max(5, r ? std::atoi(r) : 7);
    TempDir dir;
    std::string runtime = MakeRuntimeDir(dir);
    std::string bin = CopyPrograms(dir.path());
    // Frozen on its first frame after the open, as mpv is with --pause; the
    // video window at the picture's size, as mpv's.
    WriteFile(dir / "ZorvKP.cfg", "[Config]\nTopMost=0\nFreeze=1\nScrMode=1\n");

    // 25-60 s clips with sound; the steps on 1080p with a key frame every
    // 10 s, from mid-GOP.
    const Clip clips[] = {
        {"240p", MakeH264Clip("352x240", 750, 250), false},
        {"1080p long-GOP", MakeH264Clip("1920x1080", 750, 250), true},
        {"2160p", MakeH264Clip("3840x2160", 625, 250), false},
    };
    std::mt19937 random(23);
    std::vector<int> seeks;
    for (int i = 0; i < 3; ++i)
        seeks.push_back(std::uniform_int_distribution<int>(0, 749)(random));

    Screen screen;
    const char* only = std::getenv("ZORV_BENCH_SCREEN_CLIP");
    for (const Clip& clip : clips) {
        if (only && *only && std::string(only) != clip.label) continue;
        Figures ours, ref;
        for (int i = 0; i < runs; ++i) {
            Ours kp(runtime, bin);
            Mpv mpv(dir.path(), 25);
            Run(kp, screen, clip.path, clip.steps, 130, seeks, ours);
            Run(mpv, screen, clip.path, clip.steps, 130, seeks, ref);
            std::fprintf(stderr, "%s: run %d of %d\n", clip.label, i + 1, runs);
        }
        std::string on = std::string(" on a ") + clip.label + " H.264 clip with sound";
        Row("start to first picture on screen" + on + ", ZorvKP vs mpv --vo=x11", ours.start,
            ref.start, 1.1);
        if (!clip.steps) continue;
        Row("step forward to the new picture, mid-GOP" + on + ", vs mpv frame-step", ours.forward,
            ref.forward, 1.1);
        Row("first step back to the new picture, mid-GOP" + on + ", vs mpv frame-back-step",
            ours.firstBack, ref.firstBack, 1.0);
        Row("step back after the first, mid-GOP" + on + ", vs mpv frame-back-step", ours.back,
            ref.back, 1.0);
        Row("step back after the first beside a step forward, mid-GOP" + on + ", ZorvKP's own",
            ours.back, ours.forward, 2.0);
        Row("exact seek to a random frame" + on + ", vs mpv seek absolute+exact", ours.seek,
            ref.seek, 1.1);
        Row("pictures shown while Right is held on the panel (the X server's key repeat)" + on +
                ", vs mpv frame-step sent as each picture shows",
            ours.held, ref.held, 0.9, true);
        Row("pictures shown while Left is held on the panel (the X server's key repeat)" + on +
                ", vs mpv frame-back-step sent as each picture shows",
            ours.heldBack, ref.heldBack, 0.9, true);
    }
    return 0;
}
