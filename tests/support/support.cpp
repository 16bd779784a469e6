/*
 * Gives the tests their common tools: private folders, child programs, test movies and pictures to
 * compare. Movies come from ffmpeg command lines that the Make functions build and CachedClip runs
 * once, after which the finished file is shared by its name through a folder in the system's
 * temporary directory. A Process owns one child: running() collects its exit status, and Wait,
 * Kill and the destructor depend on that saved status. Helpers that run shell commands put paths
 * in single quotes, so a path must not hold one itself.
 */
#include "tests/support/support.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <dirent.h>
#include <sanitizer/common_interface_defs.h>
#endif

extern char** environ;

namespace fs = std::filesystem;

namespace zorv::test {

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "zorv-test-XXXXXX").string();
    // mkdtemp writes the chosen letters over the X's in tmpl itself, so the string holds the real
    // path afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form does not throw for a file that cannot be removed, which in a destructor
    // would end the program.
    fs::remove_all(path_, ec);
}

// A missing file gives an empty string, the same as an empty one; ask FileExists where the
// difference counts.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string MakeRuntimeDir(const TempDir& dir) {
    // chmod follows mkdir because the umask can take bits from mkdir's mode and a folder already
    // there keeps its old one. The variable is set for this whole process, and the folder lives
    // only as long as dir.
    std::string run = dir / "run";
    ::mkdir(run.c_str(), 0700);
    ::chmod(run.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    return run;
}

std::string CopyPrograms(const std::string& dir) {
    for (const char* name : {"ZorvKP", "ZorvQRT"}) {
        fs::path from = fs::path(ZORV_BIN_DIR) / name;
        if (!fs::exists(from)) continue;
        fs::copy_file(from, fs::path(dir) / name, fs::copy_options::overwrite_existing);
    }
    // A settings file beside them makes the copy a portable one.
    std::string settings = dir + "/ZorvKP.cfg";
    if (!FileExists(settings)) WriteFile(settings, "");
    return dir;
}

#if defined(__SANITIZE_ADDRESS__)
namespace {
// The programs started from pid and from them, each killed before its own.
void KillDescendants(pid_t pid) {
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir) return;
    // The kernel lists children by the thread that started them, so the list of each thread is
    // read.
    while (dirent* t = ::readdir(dir)) {
        if (t->d_name[0] == '.') continue;
        std::ifstream children(tasks + "/" + t->d_name + "/children");
        for (pid_t child; children >> child;) {
            KillDescendants(child);
            ::kill(child, SIGKILL);
        }
    }
    ::closedir(dir);
}
} // namespace
#endif

// An empty env passes on this process's whole environment; a filled one replaces it, so it must be
// complete, as ProgramEnv's is.
Process::Process(const std::string& exe, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env) {
#if defined(__SANITIZE_ADDRESS__)
    // A test that dies of a sanitizer report takes its programs along: left
    // running, they hold its output open and the report waits for the timeout.
    static std::once_flag hooked;
    std::call_once(hooked,
                   [] { __sanitizer_set_death_callback([] { KillDescendants(::getpid()); }); });
#endif
    SpawnStrings argv = SpawnArgv(exe, args);
    std::vector<std::string> inherited;
    if (env.empty())
        for (char** e = environ; *e; ++e)
            inherited.emplace_back(*e);
    SpawnStrings envp = env.empty() ? SpawnStrings(std::move(inherited)) : SpawnEnv(env);
    // posix_spawn does not search PATH, so exe must be a path. It returns the error instead of
    // setting errno, and pid_ = -1 then makes running, Wait and Kill do nothing.
    if (posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
}

Process::~Process() {
    if (pid_ > 0 && !status_) {
        // Wait after the kill collects the child, which would otherwise stay as a zombie until the
        // tests end.
        Kill(SIGKILL);
        Wait(2000);
    }
}

Process::Process(Process&& other) noexcept : pid_(other.pid_), status_(other.status_) {
    // Takes the child away from other, whose destructor would otherwise kill it.
    other.pid_ = -1;
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        if (pid_ > 0 && !status_) {
            Kill(SIGKILL);
            Wait(2000);
        }
        pid_ = other.pid_;
        status_ = other.status_;
        other.pid_ = -1;
    }
    return *this;
}

static std::optional<int> DecodeStatus(int st) {
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    // Counts as a shell does: a child ended by SIGKILL, 9, gives 137, the same as one that exits
    // with 137.
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return std::nullopt;
}

bool Process::running() {
    if (pid_ <= 0 || status_) return false;
    int st = 0;
    // waitpid hands out a status only once, so it is kept in status_ and later calls answer from
    // there. WNOHANG returns 0 while the child still runs; an error gives false with status_ left
    // empty.
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        status_ = DecodeStatus(st);
        return false;
    }
    return r == 0;
}

// Asks every 5 ms. On a timeout the result is nullopt and the child goes on running; with a
// timeout of 0 it is still asked once.
std::optional<int> Process::Wait(int timeoutMs) {
    if (pid_ <= 0) return std::nullopt;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!status_) {
        if (!running() && status_) break;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
}

void Process::Kill(int sig) {
    // Once the status is collected the system may give the number to another process, so no signal
    // is sent any more.
    if (pid_ > 0 && !status_) ::kill(pid_, sig);
}

std::map<std::string, std::string> ProgramEnv(const std::string& runtimeDir) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv(*e);
        auto eq = kv.find('=');
        // Only the first = divides name from value, so A=b=c gives A the value b=c.
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    env["XDG_RUNTIME_DIR"] = runtimeDir;
    // Whatever a test does with the settings beside the programs, a
    // person's own settings stay out of reach.
    env["XDG_CONFIG_HOME"] = runtimeDir + "/config";
    env["XDG_CACHE_HOME"] = runtimeDir + "/cache";
    // The only setting here that gives way to the caller's environment, so the tests can be run on
    // a real screen.
    if (env.find("QT_QPA_PLATFORM") == env.end()) env["QT_QPA_PLATFORM"] = "offscreen";
    env["ZORV_MPV_AO"] = "null";
    // No test meets a person's session bus; the media remote's tests give
    // a private one.
    env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:";
    return env;
}

// Clips are shared between the tests of one run through a folder keyed by
// the user, guarded by a lock so parallel tests make each clip once. make
// runs ffmpeg writing to the path it is given.
namespace {
std::string CachedClip(const std::string& name,
                       const std::function<std::string(const std::string&)>& make) {
    static std::mutex mu;
    std::lock_guard<std::mutex> guard(mu);
    fs::path dir = fs::temp_directory_path() / ("zorv-clips-" + std::to_string(::getuid()));
    fs::create_directories(dir);
    fs::path out = dir / name;
    // Returned without the file lock: rename below puts a clip in place only when it is complete.
    // A clip already there is used as it is, so name must carry all that shapes the clip, and a
    // changed recipe needs a new name.
    if (fs::exists(out) && fs::file_size(out) > 0) return out.string();

    std::string lock = (dir / "lock").string();
    int lfd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
    // The mutex covers the threads of this process, this lock the other test processes. The test
    // for the file comes again after it, as another process may have made the clip during the
    // wait.
    if (lfd >= 0) ::flock(lfd, LOCK_EX);
    if (!(fs::exists(out) && fs::file_size(out) > 0)) {
        // In the same folder, so rename puts it in place in one step on one file system. The pid
        // keeps processes apart, and name stands last so that ffmpeg sees the extension:
        // tmp-4242-clip50.avi.
        fs::path tmp = dir / ("tmp-" + std::to_string(::getpid()) + "-" + name);
        if (std::system(make(tmp.string()).c_str()) == 0) fs::rename(tmp, out);
    }
    if (lfd >= 0) ::close(lfd);
    if (!fs::exists(out)) throw std::runtime_error("ffmpeg could not make " + out.string());
    return out.string();
}
} // namespace

std::string MakeClip(const std::string& kind, int frames) {
    static const std::map<std::string, std::string> codecs = {
        {"mpg", "-c:v mpeg1video -b:v 800k -c:a mp2 -f mpeg"},
        {"avi", "-c:v mpeg4 -q:v 5 -c:a pcm_s16le"},
        {"mp4", "-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac"},
    };
    auto it = codecs.find(kind);
    if (it == codecs.end()) throw std::runtime_error("unknown clip kind " + kind);
    // At 25 pictures a second, 50 frames make -t 2 and the file clip50.avi; the kind is both the
    // key into codecs and the extension.
    return CachedClip("clip" + std::to_string(frames) + "." + kind, [&](const std::string& tmp) {
        std::ostringstream cmd;
        cmd << "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
            << "testsrc=size=352x240:rate=25:decimals=2 -f lavfi -i "
            << "sine=frequency=440:sample_rate=44100 -t " << frames / 25.0 << " -frames:v "
            << frames << " " << it->second << " '" << tmp << "'";
        return cmd.str();
    });
}

std::string MakeSoundClip(const std::string& kind, int frames) {
    static const std::map<std::string, std::string> codecs = {
        {"mpg", "-c:v mpeg1video -b:v 800k -c:a mp2 -f mpeg"},
        {"mkv", "-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac"},
        {"mp4", "-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac"},
        {"webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 400k -c:a libopus"},
    };
    auto it = codecs.find(kind);
    if (it == codecs.end()) throw std::runtime_error("unknown clip kind " + kind);
    return CachedClip("sound" + std::to_string(frames) + "." + kind, [&](const std::string& tmp) {
        // The picture starts 0.2 s into the sound, and the cut by time
        // leaves 0.3 s of sound after it; frames are passed as they come.
        std::ostringstream cmd;
        // For 50 frames the picture lasts 2 s and -t is 2.5: picture from 0.2 to 2.2, sound from 0
        // to 2.5.
        cmd << "ffmpeg -nostdin -loglevel error -y -itsoffset 0.2 -f lavfi -i "
            << "testsrc=size=352x240:rate=25:decimals=2:duration=" << frames / 25.0
            << " -f lavfi -i sine=frequency=440:sample_rate=48000 -t " << frames / 25.0 + 0.5
            << " -map 0:v -map 1:a -fps_mode:v passthrough " << it->second << " '" << tmp << "'";
        return cmd.str();
    });
}

namespace {

// Each picture shows its own number, large, over testsrc's pattern.
constexpr const char* kNumbered =
    "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf:text=%{n}:"
    "fontsize=72:fontcolor=white:box=1:boxcolor=black:x=24:y=24";

// make is the part of a shell line after ffmpeg's common options, so it may go on with && and
// further commands. {out} is put in as a quoted path, and the shell joins {out}.srt into one name.
struct NumberedKind {
    const char* name;
    const char* make; // {out} is the file, {n} the numbering filter
};

// Sound starts with the picture and runs on after it, as in a recording.
const NumberedKind kNumberedKinds[] = {
    // 2 s at 24 fps, then 2 s at 30 fps, as a phone's variable rate.
    {"vfr.mp4",
     "-f lavfi -i testsrc=size=320x240:rate=24:duration=2 -f lavfi -i "
     "testsrc=size=320x240:rate=30:duration=2 -f lavfi -i "
     "sine=frequency=440:sample_rate=48000:duration=4.4 -filter_complex "
     "\"[0:v][1:v]concat=n=2:v=1:a=0,{n}[v]\" -map \"[v]\" -map 2:a -fps_mode passthrough "
     "-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac {out}"},
    // 25 fps MJPEG with 13 slots left empty after picture 39.
    {"gaps.avi", "-f lavfi -i testsrc=size=320x240:rate=25:duration=4 -f lavfi -i "
                 "sine=frequency=440:sample_rate=48000:duration=4.3 -filter_complex "
                 "\"[0:v]select='not(between(n\\,40\\,52))',{n}[v]\" -map \"[v]\" -map 1:a "
                 "-fps_mode passthrough -c:v mjpeg -q:v 5 -c:a pcm_s16le {out}"},
    {"mjpeg.avi", "-f lavfi -i testsrc=size=320x240:rate=15:duration=2 -f lavfi -i "
                  "sine=frequency=440:sample_rate=48000:duration=2.2 -vf {n} -c:v mjpeg -q:v 5 "
                  "-c:a pcm_s16le -shortest {out}"},
    // A raw MPEG-2 stream copied into a program stream: no picture times.
    {"untimed.mpg",
     "-f lavfi -i testsrc=size=320x240:rate=25:duration=3 -vf {n} -c:v mpeg2video -f mpeg2video "
     "{out}.m2v && ffmpeg -nostdin -loglevel error -y -i {out}.m2v -f lavfi -i "
     "sine=frequency=440:sample_rate=48000:duration=5 -map 0:v -map 1:a -c:v copy -c:a mp2 -f "
     "mpeg {out} && rm -f {out}.m2v"},
    // H.264 in a transport stream with one key picture at the start.
    {"onekey.m2ts", "-f lavfi -i testsrc=size=320x240:rate=25:duration=4 -f lavfi -i "
                    "sine=frequency=440:sample_rate=48000:duration=4.3 -vf {n} -c:v libx264 "
                    "-preset veryfast -pix_fmt yuv420p -x264-params keyint=10000:scenecut=0 "
                    "-c:a aac -f mpegts {out}"},
    {"cfr.mpg", "-f lavfi -i testsrc=size=320x240:rate=25:duration=3 -f lavfi -i "
                "sine=frequency=440:sample_rate=48000:duration=3.3 -vf {n} -c:v mpeg1video -b:v "
                "800k -c:a mp2 -f mpeg {out}"},
    {"cfr.mkv", "-f lavfi -i testsrc=size=320x240:rate=25:duration=3 -f lavfi -i "
                "sine=frequency=440:sample_rate=48000:duration=3.3 -vf {n} -c:v libx264 -preset "
                "veryfast -pix_fmt yuv420p -c:a aac {out}"},
    {"cfr.mp4", "-f lavfi -i testsrc=size=320x240:rate=25:duration=3 -f lavfi -i "
                "sine=frequency=440:sample_rate=48000:duration=3.3 -vf {n} -c:v libx264 -preset "
                "veryfast -pix_fmt yuv420p -bf 0 -c:a aac {out}"},
    // A key picture every 12, reordered pictures between; the sound starts
    // 0.2 s before the first picture and ends after the last.
    {"keys.mkv", "-itsoffset 0.2 -f lavfi -i testsrc=size=320x240:rate=25:duration=3 -f lavfi -i "
                 "sine=frequency=440:sample_rate=48000:duration=3.6 -vf {n} -c:v libx264 -preset "
                 "veryfast -g 12 -keyint_min 12 -sc_threshold 0 -pix_fmt yuv420p -c:a aac {out}"},
    // As keys.mkv, with a subtitle track that is not shown until chosen.
    {"subtitled.mkv",
     "-itsoffset 0.2 -f lavfi -i testsrc=size=320x240:rate=25:duration=3 -f lavfi -i "
     "sine=frequency=440:sample_rate=48000:duration=3.6 -vf {n} -c:v libx264 -preset veryfast "
     "-g 12 -keyint_min 12 -sc_threshold 0 -pix_fmt yuv420p -c:a aac {out}.plain.mkv && printf "
     "'1\\n00:00:00,000 --> 00:00:10,000\\nSUBTITLE\\n' > {out}.srt && ffmpeg -nostdin "
     "-loglevel error -y -i {out}.plain.mkv -i {out}.srt -map 0 -map 1 -c copy -c:s srt "
     "-disposition:s:0 0 {out} && rm {out}.plain.mkv {out}.srt"},
    // Shown turned a quarter, as a phone's movie held upright (the turn is
    // kept only by a copy).
    {"rotated.mp4", "-f lavfi -i testsrc=size=320x240:rate=25:duration=3 -f lavfi -i "
                    "sine=frequency=440:sample_rate=48000:duration=3.3 -vf {n} -c:v libx264 "
                    "-preset veryfast -g 12 -pix_fmt yuv420p -c:a aac {out}.plain.mp4 && "
                    "ffmpeg -nostdin -loglevel error -y -i {out}.plain.mp4 -c copy "
                    "-metadata:s:v:0 rotate=90 {out} && rm {out}.plain.mp4"},
    // Tagged as HDR (PQ), which a player maps to the screen's range.
    {"pq.mkv", "-f lavfi -i testsrc=size=320x240:rate=25:duration=3 -vf {n} -c:v libx264 "
               "-preset veryfast -g 12 -pix_fmt yuv420p -color_trc smpte2084 -color_primaries "
               "bt2020 -colorspace bt2020nc {out}"},
    {"cfr.webm", "-f lavfi -i testsrc=size=320x240:rate=25:duration=3 -f lavfi -i "
                 "sine=frequency=440:sample_rate=48000:duration=3.3 -vf {n} -c:v libvpx-vp9 "
                 "-deadline realtime -cpu-used 8 -b:v 400k -c:a libopus {out}"},
};

// The search goes on behind the inserted text. That matters for kNumbered, which itself holds {n}
// in text=%{n}: searching it again would never end.
std::string Substitute(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

} // namespace

std::string MakeNumberedClip(const std::string& kind) {
    for (const NumberedKind& k : kNumberedKinds) {
        if (kind != k.name) continue;
        return CachedClip(std::string("numbered-") + k.name, [&](const std::string& tmp) {
            // The %{n} left in args is drawtext's own picture number and must reach ffmpeg.
            std::string args = Substitute(k.make, "{n}", kNumbered);
            // The temporary name keeps the kind's extension, which picks the muxer.
            return "ffmpeg -nostdin -loglevel error -y " +
                   Substitute(args, "{out}", "'" + tmp + "'");
        });
    }
    throw std::runtime_error("unknown numbered clip " + kind);
}

std::string KindAsTestName(std::string kind) {
    // Google Test allows only letters, digits and underscores in the names of parameterised tests:
    // cfr.mp4 becomes cfr_mp4.
    std::replace(kind.begin(), kind.end(), '.', '_');
    return kind;
}

int CountPictures(const std::string& path) {
    // -count_frames decodes the whole stream instead of trusting the header, so the time grows
    // with the movie. -1 stands for no output.
    std::string cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                      "stream=nb_read_frames -of csv=p=0 '" +
                      path + "'";
    FILE* f = ::popen(cmd.c_str(), "r");
    if (!f) return -1;
    char buf[64] = {};
    bool got = std::fgets(buf, sizeof buf, f) != nullptr;
    ::pclose(f);
    return got ? std::atoi(buf) : -1;
}

std::string MakeH264Clip(const std::string& size, int frames, int keyFrameDistance) {
    // All three arguments are in the name, since each changes the clip: 640x480, 100 and 12 give
    // h264-640x480-100-g12.mp4.
    std::string name =
        "h264-" + size + "-" + std::to_string(frames) + "-g" + std::to_string(keyFrameDistance);
    return CachedClip(name + ".mp4", [&](const std::string& tmp) {
        std::ostringstream cmd;
        cmd << "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=" << size
            << ":rate=25:decimals=2 -f lavfi -i sine=frequency=440:sample_rate=48000 -frames:v "
            << frames << " -t " << frames / 25.0 << " -c:v libx264 -preset ultrafast -g "
            << keyFrameDistance << " -pix_fmt yuv420p -c:a aac '" << tmp << "'";
        return cmd.str();
    });
}

bool ExtractPictures(const std::string& clip, const std::string& dir) {
    // Numbering from 0 makes ref-0007.png picture 7, as PicturePath expects, and passthrough
    // writes each decoded picture once without filling or thinning to a fixed rate. dir must exist
    // already.
    std::string cmd = "ffmpeg -nostdin -loglevel error -i '" + clip +
                      "' -map 0:v:0 -fps_mode passthrough -start_number 0 '" + dir +
                      "/ref-%04d.png'";
    return std::system(cmd.c_str()) == 0;
}

std::string PicturePath(const std::string& dir, long n) {
    char name[32];
    std::snprintf(name, sizeof name, "/ref-%04ld.png", n);
    return dir + name;
}

double PictureDistance(const std::string& a, const std::string& b) {
    // b at a's size: a window may show the picture scaled.
    std::string scaled = a + ".ref.png";
    std::string scale =
        "convert '" + b + "' -resize \"$(identify -format %wx%h '" + a + "')!\" '" + scaled + "'";
    if (std::system(scale.c_str()) != 0) return 2;
    std::string out = a + ".rmse";
    std::string cmd = "compare -metric RMSE '" + a + "' '" + scaled + "' null: 2>'" + out + "'";
    // compare exits with 1 merely because the pictures differ, so only a failed launch counts
    // here.
    if (std::system(cmd.c_str()) == -1) return 2;
    std::string text = ReadFile(out);
    auto open = text.find('(');
    // compare writes text such as 655.35 (0.01), and the part in brackets runs from 0 for equal to
    // 1. The failure value 2 lies above that, so a test for a small distance fails.
    return open == std::string::npos ? 2 : std::atof(text.c_str() + open + 1);
}

std::string MakeCutNumberedClip(int frames, int fps) {
    // 50 frames at 25 give cut-numbered50.mkv and at 30 cut-numbered50-30.mkv.
    return CachedClip(
        "cut-numbered" + std::to_string(frames) + (fps == 25 ? "" : "-" + std::to_string(fps)) +
            ".mkv",
        [&](const std::string& tmp) {
            // Each picture shows its number, large; the sound starts 0.2 s
            // before the first picture and ends 0.3 s after the last.
            std::ostringstream cmd;
            // The cast to double keeps 50 / 30 from becoming 1. At 25 it is 2 s, so the picture
            // runs from 0.2 to 2.2 and the cut is at 2.5.
            cmd << "ffmpeg -nostdin -loglevel error -y -itsoffset 0.2 -f lavfi -i "
                << "\"testsrc=size=352x240:rate=" << fps << ":duration=" << double(frames) / fps
                << ",drawtext=fontfile=/usr/share/fonts/truetype/dejavu/"
                   "DejaVuSans-Bold.ttf:text=%{n}:fontsize=120:fontcolor=white:box=1:boxcolor="
                   "black:x=20:y=60\""
                << " -f lavfi -i sine=frequency=440:sample_rate=48000 -t "
                << double(frames) / fps + 0.5
                << " -map 0:v -map 1:a -fps_mode:v passthrough -c:v libx264 -preset veryfast"
                << " -pix_fmt yuv420p -c:a aac '" << tmp << "'";
            return cmd.str();
        });
}

std::string MakeTracksClip(int frames) {
    return CachedClip("tracks" + std::to_string(frames) + ".mkv", [&](const std::string& tmp) {
        const std::string srt = tmp + ".srt";
        // Written inside the callback, so only when the clip is really made, and before ffmpeg
        // starts, which reads it as input 3. The one line of text lasts a minute, and the 440 and
        // 880 Hz tones tell the sound tracks apart.
        WriteFile(srt, "1\n00:00:00,000 --> 00:01:00,000\nINSIDE\n\n");
        std::ostringstream cmd;
        cmd << "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
            << "testsrc=size=352x240:rate=25:decimals=2 -f lavfi -i sine=frequency=440"
            << " -f lavfi -i sine=frequency=880 -i '" << srt << "' -t " << frames / 25.0
            << " -frames:v " << frames << " -map 0:v -map 1:a -map 2:a -map 3:s"
            << " -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -c:s srt"
            << " -metadata:s:a:0 language=eng -metadata:s:a:0 title=Main"
            << " -metadata:s:a:1 language=fra -metadata:s:a:1 title=Commentary"
            << " -metadata:s:s:0 language=deu -disposition:s:0 0 '" << tmp << "'"
            << " && rm -f '" << srt << "'";
        return cmd.str();
    });
}

std::vector<double> PictureTimes(const std::string& movie) {
    std::istringstream lines(CommandOutput(
        "ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time "
        "-of csv=p=0 '" +
        movie + "'"));
    std::vector<double> times;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line != ",") times.push_back(std::atof(line.c_str()));
    std::sort(times.begin(), times.end());
    return times;
}

bool WaitFor(const std::function<bool()>& pred, int timeoutMs, int stepMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // pred comes before the clock, so it runs at least once with a timeout of 0 and once more
        // after the last sleep.
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
}

SpawnStrings::SpawnStrings(std::vector<std::string> items) : items_(std::move(items)) {
    // The pointers lead into items_, so it must be in its final place and not change after this.
    // The closing null pointer is how posix_spawn finds the end of the list.
    for (std::string& item : items_)
        ptrs_.push_back(item.data());
    ptrs_.push_back(nullptr);
}

SpawnStrings SpawnArgv(const std::string& exe, const std::vector<std::string>& args) {
    std::vector<std::string> items{exe};
    items.insert(items.end(), args.begin(), args.end());
    return SpawnStrings(std::move(items));
}

SpawnStrings SpawnEnv(const std::map<std::string, std::string>& env) {
    std::vector<std::string> items;
    for (const auto& [k, v] : env)
        items.push_back(k + "=" + v);
    return SpawnStrings(std::move(items));
}

// Only standard output is caught and the exit status is dropped, so an empty string may mean a
// failure or no output.
std::string CommandOutput(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

std::optional<OtherUser> AnotherUser() {
    const char* name = std::getenv("ZORV_TEST_USER");
    const passwd* pw = ::getpwnam(name && *name ? name : "nobody");
    if (!pw) return std::nullopt;
    return OtherUser{pw->pw_uid, pw->pw_gid};
}

bool AsUnprivileged(const std::string& folder, const std::function<bool()>& check) {
    // Without root the check runs right here. As root it runs in a child, so only its true or
    // false comes back and changes it makes to variables are lost.
    if (::geteuid() != 0) return check();
    std::optional<OtherUser> user = AnotherUser();
    if (!user) return false;
    std::error_code ec;
    ::chown(folder.c_str(), user->uid, user->gid);
    // lchown changes a link itself and not the file it leads to, which may lie outside the folder.
    // The new owner stays after the check.
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
        ::lchown(e.path().c_str(), user->uid, user->gid);
    // Output still buffered would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        // The order is fixed: after setuid the process may no longer change its groups. If a step
        // fails the check is not run. _exit skips the destructors of static objects, where a
        // TempDir would remove a folder the parent still uses.
        bool dropped =
            ::setgroups(0, nullptr) == 0 && ::setgid(user->gid) == 0 && ::setuid(user->uid) == 0;
        ::_exit(dropped && check() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace zorv::test
