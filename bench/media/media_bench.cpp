// Prints "figure<TAB>ours<TAB>reference<TAB>unit" lines for the movie
// device: open to first frame beside the mpv command line, the cost of a
// status request, exact-seek latency on long clips, and how long the
// device takes to refuse a file it cannot play. (CPU and memory while
// playing are whole-process figures of bench/harness.sh.)
//
// Run without arguments. It re-runs itself as a child for the figures that
// compare whole processes (--open-once FILE); --scan FILE prints only the
// picture index scan's figures for FILE.
#include "platform/mci.h"
#include "platform/media/picture_scan.h"
#include "platform/media/testing.h"
#include "platform/testing.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Figure(const std::string& name, double ours, const std::string& ref, const char* unit) {
    std::printf("%s\t%.3f\t%s\t%s\n", name.c_str(), ours, ref.c_str(), unit);
    std::fflush(stdout);
}

std::string Num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

int Wait(pid_t pid) {
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Wall time of a whole process, in milliseconds.
double RunMs(const std::vector<std::string>& args) {
    auto t0 = Clock::now();
    pid_t pid = Spawn(args);
    if (pid < 0) return 0;
    Wait(pid);
    return Ms(Clock::now() - t0);
}

std::string MakeClip(const fs::path& dir, const std::string& kind, double seconds) {
    static const char* const kCodecs[][2] = {
        {"mpg", "-c:v mpeg1video -b:v 800k -c:a mp2 -f mpeg"},
        {"mp4", "-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac"},
    };
    std::string codec;
    for (const auto& c : kCodecs)
        if (kind == c[0]) codec = c[1];
    fs::path out = dir / ("clip" + std::to_string(static_cast<int>(seconds * 100)) + "." + kind);
    std::ostringstream cmd;
    cmd << "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=352x240:rate=25:decimals=2"
        << " -f lavfi -i sine=frequency=440:sample_rate=44100 -t " << seconds << " " << codec
        << " '" << out.string() << "'";
    if (std::system(cmd.str().c_str()) != 0) return {};
    return out.string();
}

MCIDEVICEID Open(const std::string& path) {
    MCI_OPEN_PARMS p{};
    p.lpstrDeviceType = "MPEGVideo";
    p.lpstrElementName = path.c_str();
    if (mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT,
                        reinterpret_cast<DWORD_PTR>(&p)) != 0)
        return 0;
    MCI_SET_PARMS set{};
    set.dwTimeFormat = MCI_FORMAT_FRAMES;
    mciSendCommandA(p.wDeviceID, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set));
    return p.wDeviceID;
}

void Close(MCIDEVICEID id) {
    MCI_GENERIC_PARMS g{};
    mciSendCommandA(id, MCI_CLOSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&g));
}

DWORD Length(MCIDEVICEID id) {
    MCI_STATUS_PARMS s{};
    s.dwItem = MCI_STATUS_LENGTH;
    mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_TRACK, reinterpret_cast<DWORD_PTR>(&s));
    return static_cast<DWORD>(s.dwReturn);
}

// Child: start, open to the first frame, leave.
int OpenOnce(int argc, char** argv, const char* file) {
    zorv::testing::InitApplication(argc, argv);
    MCIDEVICEID id = Open(file);
    if (!id) return 1;
    Close(id);
    return 0;
}

void BenchOpen(const std::string& self, const std::string& clip, int runs) {
    // mpv --frames=1 with audio waits for its audio buffer before it quits;
    // without audio it is the closer match to an open that stands paused.
    std::vector<double> ours, ref, refSilent, inproc;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(RunMs({self, "--open-once", clip}));
        ref.push_back(RunMs({"mpv", "--no-config", "--vo=null", "--ao=null", "--frames=1", clip}));
        refSilent.push_back(RunMs(
            {"mpv", "--no-config", "--vo=null", "--ao=null", "--audio=no", "--frames=1", clip}));
    }
    Figure("open to first frame, whole process, vo=null", Median(ours), Num(Median(ref)), "ms");
    Figure("open to first frame, whole process, vo=null, mpv without audio", Median(ours),
           Num(Median(refSilent)), "ms");
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        MCIDEVICEID id = Open(clip);
        inproc.push_back(Ms(Clock::now() - t0));
        Close(id);
    }
    Figure("open to first frame, in process (MCI_OPEN)", Median(inproc), "-", "ms");
}

void BenchStatus(const std::string& clip) {
    MCIDEVICEID id = Open(clip);
    if (!id) return;
    MCI_STATUS_PARMS s{};
    s.dwItem = MCI_STATUS_POSITION;
    std::vector<double> perCall;
    constexpr int kBatch = 10000;
    for (int b = 0; b < 21; ++b) {
        auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&s));
        perCall.push_back(Ms(Clock::now() - t0) * 1000.0 / kBatch);
    }
    Figure("MCI status position request", Median(perCall), "-", "us");
    Close(id);
}

// The device refuses such files without blocking on them, within 2 s; the
// slowest of the kinds is the figure.
void BenchRefusal(const fs::path& dir) {
    std::ofstream(dir / "garbage.mpg") << std::string(65536, '\x5a');
    ::mkfifo((dir / "pipe.mpg").c_str(), 0600);
    const std::string paths[] = {dir / "garbage.mpg", dir / "pipe.mpg", "/dev/null",
                                 dir / "missing.mpg"};
    std::vector<double> slowest;
    for (int run = 0; run < 5; ++run) {
        double worst = 0;
        for (const std::string& path : paths) {
            auto t0 = Clock::now();
            MCIDEVICEID id = Open(path);
            worst = std::max(worst, Ms(Clock::now() - t0));
            if (id) Close(id);
        }
        slowest.push_back(worst);
    }
    Figure("refusing a file it cannot play, slowest kind", Median(slowest), "-", "ms");
}

void BenchSeek(const std::string& clip, const char* kind) {
    MCIDEVICEID id = Open(clip);
    if (!id) return;
    DWORD length = Length(id);
    std::vector<double> lat;
    uint32_t x = 12345;
    for (int i = 0; i < 30; ++i) {
        x = x * 1664525u + 1013904223u;
        MCI_SEEK_PARMS seek{};
        seek.dwTo = (x >> 8) % length;
        auto t0 = Clock::now();
        mciSendCommandA(id, MCI_SEEK, MCI_TO, reinterpret_cast<DWORD_PTR>(&seek));
        zorv::testing::PumpUntil(
            [&] {
                zorv::media::Facts f;
                return zorv::media::ReadFacts(id, f) && f.settled;
            },
            5000);
        lat.push_back(Ms(Clock::now() - t0));
    }
    Figure(std::string("exact seek to a random frame, 60 s ") + kind, Median(lat), "-", "ms");
    Close(id);
}

// A file of its own kind made by ffmpeg from ARGS ({out} is the file).
std::string MakeFile(const fs::path& dir, const std::string& name, const std::string& args) {
    fs::path out = dir / name;
    std::string cmd = "ffmpeg -nostdin -loglevel error -y " + args + " '" + out.string() + "'";
    return std::system(cmd.c_str()) == 0 ? out.string() : std::string();
}

// The whole process to the first picture on a real display (x11 output),
// beside mpv on the same output (without audio, which mpv --frames=1 would
// wait for), for a constant- and a variable-rate file: the variable one is
// numbered by a scan that runs beside the open.
void BenchOpenUnderX(const std::string& self, const std::string& clip, const char* kind, int runs) {
    if (!std::getenv("DISPLAY")) return;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("ZORV_MPV_VO", "x11", 1);
    std::vector<double> ours, ref;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(RunMs({self, "--open-once", clip}));
        ref.push_back(RunMs(
            {"mpv", "--no-config", "--vo=x11", "--ao=null", "--audio=no", "--frames=1", clip}));
    }
    unsetenv("ZORV_MPV_VO");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Figure(std::string("open to first frame, whole process, vo=x11, ") + kind +
               ", mpv --vo=x11 without audio",
           Median(ours), Num(Median(ref)), "ms");
}

// The demux-only scan that numbers a file without a complete index, from
// the page cache: pictures and bytes a second, beside FFMS2's indexer
// (ffmsindex) on the same file when it is installed.
void BenchScan(const std::string& clip, const char* kind) {
    std::atomic<bool> cancel{false};
    zorv::media::ReadPictures(clip, true, cancel); // into the page cache
    std::vector<double> ms, ffms;
    uint32_t pictures = 0;
    std::error_code ec;
    const double mb = fs::file_size(clip, ec) / 1e6;
    const bool haveFfms = std::system("command -v ffmsindex >/dev/null 2>&1") == 0;
    const std::string ffmsOut = clip + ".ffindex";
    for (int i = 0; i < 5; ++i) {
        auto t0 = Clock::now();
        zorv::media::ScanResult r = zorv::media::ReadPictures(clip, true, cancel);
        ms.push_back(Ms(Clock::now() - t0));
        pictures = r.index.Length();
        if (haveFfms) ffms.push_back(RunMs({"ffmsindex", "-f", clip, ffmsOut}));
    }
    fs::remove(ffmsOut, ec);
    const double s = Median(ms) / 1000, f = Median(ffms) / 1000;
    std::string name =
        std::string("picture index scan, ") + kind + ", " + std::to_string(pictures) + " pictures";
    Figure(name + ", pictures per second", pictures / s, haveFfms ? Num(pictures / f) : "-",
           "pictures/s");
    Figure(name + ", MB per second", mb / s, haveFfms ? Num(mb / f) : "-", "MB/s");
}

} // namespace

int main(int argc, char** argv) {
    setenv("ZORV_MPV_AO", "null", 1);
    if (argc >= 3 && std::string(argv[1]) == "--open-once") return OpenOnce(1, argv, argv[2]);
    // The scan figures for a file of one's own (a 2-hour film, say).
    if (argc >= 3 && std::string(argv[1]) == "--scan") {
        BenchScan(argv[2], fs::path(argv[2]).filename().c_str());
        return 0;
    }

    std::string self = fs::read_symlink("/proc/self/exe").string();
    char tmpl[] = "/tmp/zorv-bench-media-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    fs::path dir = tmpl;
    std::string shortMpg = MakeClip(dir, "mpg", 4);
    std::string longMpg = MakeClip(dir, "mpg", 60);
    std::string longMp4 = MakeClip(dir, "mp4", 60);
    if (shortMpg.empty() || longMpg.empty() || longMp4.empty()) {
        std::fprintf(stderr, "ffmpeg could not make the clips\n");
        return 1;
    }

    // The in-process figures run offscreen, as the tests do.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    zorv::testing::InitApplication(1, argv);
    BenchOpen(self, shortMpg, 7);
    BenchStatus(shortMpg);
    BenchSeek(longMpg, "mpg");
    BenchSeek(longMp4, "mp4");
    BenchRefusal(dir);

    // 24 then 30 fps, with reordered pictures: no container index serves.
    std::string vfrMp4 = MakeFile(
        dir, "vfr.mp4",
        "-f lavfi -i testsrc=size=352x240:rate=24:duration=30 -f lavfi -i "
        "testsrc=size=352x240:rate=30:duration=30 -f lavfi -i sine=frequency=440:duration=60 "
        "-filter_complex \"[0:v][1:v]concat=n=2:v=1:a=0[v]\" -map \"[v]\" -map 2:a "
        "-fps_mode passthrough -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac");
    BenchOpenUnderX(self, longMp4, "constant-rate H.264 .mp4, 60 s", 7);
    if (!vfrMp4.empty()) BenchOpenUnderX(self, vfrMp4, "variable-rate H.264 .mp4, 60 s", 7);
    // A low-resolution clip serves: the scan reads packets, it decodes none.
    std::string scanMkv = MakeFile(dir, "scan.mkv",
                                   "-f lavfi -i testsrc=size=96x64:rate=24:duration=600 -c:v "
                                   "libx264 -preset ultrafast");
    if (!scanMkv.empty()) BenchScan(scanMkv, "96x64 H.264 .mkv");

    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
