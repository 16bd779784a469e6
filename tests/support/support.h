// Helpers for tests that run real processes on real files.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zorv::test {

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// A private runtime folder (mode 0700) for the socket protocol, so that a
// test never meets a person's running programs; sets XDG_RUNTIME_DIR in
// this process too.
std::string MakeRuntimeDir(const TempDir& dir);

// Copies ZorvKP and ZorvQRT from the build folder into dir, with an empty
// settings file beside them unless one is there, so that the copy is a
// portable one and its settings lie in dir. Returns dir.
std::string CopyPrograms(const std::string& dir);

// A child process started with posix_spawn, killed at the end if still running.
class Process {
  public:
    Process() = default;
    Process(const std::string& exe, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env = {});
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    pid_t pid() const { return pid_; }
    bool running();
    // The exit code, or nullopt when it did not end within timeoutMs
    // (128 + signal for a killed process).
    std::optional<int> Wait(int timeoutMs);
    void Kill(int sig = 9);

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The environment a program under test gets: this process's environment
// with XDG_RUNTIME_DIR, XDG_CONFIG_HOME beneath it, QT_QPA_PLATFORM (offscreen unless the test runs
// under a display) and silent audio.
std::map<std::string, std::string> ProgramEnv(const std::string& runtimeDir);

// Test clips made with ffmpeg (testsrc with burnt-in time stamps, sine
// audio): 352 x 240 at 25 fps. kind is "mpg" (MPEG-1, MP2), "avi"
// (MPEG-4, PCM) or "mp4" (H.264, AAC). Clips are cached in a shared folder
// by kind and frame count, so a test run makes each one once.
std::string MakeClip(const std::string& kind, int frames = 100);

// Clips cut by time, as cameras and editors cut them: sound starts before
// the picture and goes on after it. kind is "mpg" (MPEG-1, MP2, program
// stream), "mkv" or "mp4" (H.264, AAC) or "webm" (VP9, Opus).
std::string MakeSoundClip(const std::string& kind, int frames = 100);

// Clips whose pictures show their own number, with sound: "vfr.mp4"
// (24 then 30 fps), "gaps.avi" (MJPEG, 13 empty slots), "mjpeg.avi" (15
// fps), "untimed.mpg" (MPEG-2 without picture times), "onekey.m2ts" (one
// key picture), constant-rate "cfr.mpg", "cfr.mkv", "cfr.mp4",
// "cfr.webm", "keys.mkv" (a key picture every 12, reordered pictures,
// sound from before the first picture), "subtitled.mkv" (keys.mkv with a
// subtitle track that is off), "rotated.mp4" (shown turned a quarter) and
// "pq.mkv" (tagged HDR, no sound). 320 x 240.
std::string MakeNumberedClip(const std::string& kind);
// A clip kind as a test's name: "keys.mkv" is "keys_mkv".
std::string KindAsTestName(std::string kind);
// The pictures ffprobe counts by decoding (-count_frames); -1 on failure.
int CountPictures(const std::string& path);
// Every picture of the clip as ffmpeg numbers them, as dir/ref-0000.png on;
// the path of picture n.
bool ExtractPictures(const std::string& clip, const std::string& dir);
std::string PicturePath(const std::string& dir, long n);
// How far apart two pictures are, b scaled to a's size (ImageMagick's
// RMSE, 0..1; 2 when they cannot be compared).
double PictureDistance(const std::string& a, const std::string& b);

// H.264 with AAC sound at a chosen picture size ("3840x2160") and key-frame
// distance, the picture numbered by testsrc's time stamp.
std::string MakeH264Clip(const std::string& size, int frames, int keyFrameDistance);

// A clip whose pictures show their own numbers (drawtext), 352 x 240 at
// fps (25 unless told), H.264 in Matroska, with sound from 0.2 s before
// the first picture to 0.3 s after the last.
std::string MakeCutNumberedClip(int frames = 50, int fps = 25);

// A Matroska clip with two sound tracks (eng "Main", fra "Commentary")
// and one subtitle track (deu, not a default one) that reads "INSIDE".
std::string MakeTracksClip(int frames = 100);

// The presentation time of each picture of a movie's video, in order, as
// ffprobe gives it (seconds).
std::vector<double> PictureTimes(const std::string& movie);

// The NUL-terminated pointer array posix_spawn takes, over strings it owns.
class SpawnStrings {
  public:
    explicit SpawnStrings(std::vector<std::string> items);
    SpawnStrings(const SpawnStrings&) = delete;
    SpawnStrings& operator=(const SpawnStrings&) = delete;
    char** data() { return ptrs_.data(); }

  private:
    std::vector<std::string> items_;
    std::vector<char*> ptrs_;
};
// exe and its arguments, as argv.
SpawnStrings SpawnArgv(const std::string& exe, const std::vector<std::string>& args);
// "KEY=value" for each entry, as envp.
SpawnStrings SpawnEnv(const std::map<std::string, std::string>& env);

// What a shell command prints on stdout. Only for commands a test builds
// from fixed words and window ids, never from outside input.
std::string CommandOutput(const std::string& command);

bool WaitFor(const std::function<bool()>& pred, int timeoutMs, int stepMs = 10);

// The account that stands for another local user: $ZORV_TEST_USER (which
// ./zorv test makes when it runs as root), else "nobody".
struct OtherUser {
    uid_t uid;
    gid_t gid;
};
std::optional<OtherUser> AnotherUser();

// Runs check as an unprivileged user: as this process's own when it is
// not root, else in a child process as AnotherUser(), to whom folder (and
// everything in it) is given first. True when check returned true.
bool AsUnprivileged(const std::string& folder, const std::function<bool()>& check);

} // namespace zorv::test
