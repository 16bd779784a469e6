// Prints "figure<TAB>ours<TAB>reference<TAB>unit" lines for the hand-off of
// a second start: the time to RC_OPENED beside an open of the same file in
// the running player, and the forwarding process alone beside a bare
// client (forward_client) that makes the same three requests.
#include "common/protocol.h"
#include "tests/support/peer.h"
#include "tests/support/support.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using namespace zorv::test;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Row(const char* figure, double ours, double ref, const char* unit) {
    std::printf("%s\t%.2f\t%.2f\t%s\n", figure, ours, ref, unit);
    std::fflush(stdout);
}

// Spawns a process and times it to its exit with a blocking wait: the
// figures are a few milliseconds, finer than a polled wait.
double TimedRun(const std::string& exe, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env) {
    SpawnStrings argv = SpawnArgv(exe, args);
    SpawnStrings envp = SpawnEnv(env);
    auto t0 = Clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0 ? MsSince(t0) : -1;
}

void HandOff(const std::string& clip, const std::string& forward, int runs) {
    TempDir dir;
    std::string runtime = MakeRuntimeDir(dir);
    std::string bin = CopyPrograms(dir.path());
    std::map<std::string, std::string> env = ProgramEnv(runtime);
    if (std::getenv("DISPLAY")) env["QT_QPA_PLATFORM"] = "xcb";
    WriteFile(dir / "ZorvKP.cfg", "[Config]\nTopMost=0\nFreeze=1\n");

    Peer peer(runtime);
    uint64_t filer = peer.AddWindow("ZorvBenchPeer", "bench filer");
    Process running(bin + "/ZorvKP", {}, env);
    uint64_t panel = peer.WaitFind(std::nullopt, PLAYER_TITLE, 15000);
    if (panel == 0) return;
    // The first open links the player to this peer, which then hears RC_OPENED.
    peer.SetText(panel, IDC_PLAYER_MAILBOX, clip);
    peer.Post(panel, WM_REMOTE_CONTROL, RC_PLAY, static_cast<int64_t>(filer));
    if (!peer.WaitForRemote(RC_OPENED, 15000)) return;

    // Each timed step starts once the player has settled from the open
    // before it (placing the video window, the first frames drawn).
    auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); };
    std::vector<double> inPlayer, second, process, bare;
    for (int i = 0; i < runs; ++i) {
        settle();
        // What a second start asks for, asked by the peer itself.
        peer.ClearPosts();
        auto t0 = Clock::now();
        peer.SetText(panel, IDC_PLAYER_MAILBOX, clip);
        peer.Post(panel, WM_DEFERRED_ACTION, ACT_REOPEN, static_cast<int64_t>(panel));
        if (peer.WaitForRemote(RC_OPENED, 15000)) inPlayer.push_back(MsSince(t0));

        settle();
        peer.ClearPosts();
        t0 = Clock::now();
        double ms = TimedRun(bin + "/ZorvKP", {clip}, env);
        if (ms >= 0) process.push_back(ms);
        if (peer.WaitForRemote(RC_OPENED, 15000)) second.push_back(MsSince(t0));

        settle();
        peer.ClearPosts();
        ms = TimedRun(forward, {clip}, env);
        if (ms >= 0) bare.push_back(ms);
        peer.WaitForRemote(RC_OPENED, 15000);
    }
    peer.Post(panel, 0x0010, 0, 0); // WM_CLOSE
    running.Wait(5000);
    Row("second start to RC_OPENED vs an open in the running player", Median(second),
        Median(inPlayer), "ms");
    Row("second start, the forwarding process alone vs a bare client", Median(process),
        Median(bare), "ms");
}

} // namespace

int main() {
    std::string clip = MakeClip("mpg", 500); // 20 s
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    int runs = std::getenv("ZORV_BENCH_RUNS") ? std::atoi(std::getenv("ZORV_BENCH_RUNS")) : 7;
    HandOff(clip, (self.parent_path() / "forward_client").string(), std::max(runs, 5));
    return 0;
}
