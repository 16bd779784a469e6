// Prints "figure<TAB>ours<TAB>reference<TAB>unit" lines: the player's CPU
// while stopped and while playing and its resident memory, each beside the
// mpv command line on the same clip with the same video output, and the
// time a second start takes to hand a file over, beside a first start.
#include "common/protocol.h"
#include "tests/support/peer.h"
#include "tests/support/support.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace zorv::test;
using Clock = std::chrono::steady_clock;

bool HaveDisplay() {
    return std::getenv("DISPLAY") != nullptr;
}

double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    size_t close = all.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double RssMiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

struct Load {
    double cpuPercent = 0, rssMiB = 0;
};

// CPU over `seconds` after a settling pause, and the largest resident set.
Load Measure(Process& p, double seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    double c0 = CpuSeconds(p.pid());
    auto t0 = Clock::now();
    double rss = 0;
    while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        rss = std::max(rss, RssMiB(p.pid()));
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    return {100.0 * (CpuSeconds(p.pid()) - c0) / elapsed, rss};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Bench {
    TempDir dir;
    std::string runtime = MakeRuntimeDir(dir);
    std::string bin = CopyPrograms(dir.path());
    std::map<std::string, std::string> env = ProgramEnv(runtime);

    Bench() { env["QT_QPA_PLATFORM"] = HaveDisplay() ? "xcb" : "offscreen"; }

    void Settings(const std::string& lines) {
        WriteFile(dir / "ZorvKP.cfg", "[Config]\nTopMost=0\n" + lines);
    }

    Process Player(const std::vector<std::string>& args) {
        return Process(bin + "/ZorvKP", args, env);
    }

    Process Mpv(const std::string& clip, bool paused) {
        std::vector<std::string> args = {"--no-config", "--really-quiet", "--ao=null",
                                         "--keep-open=yes", "--loop-file=inf"};
        args.push_back(HaveDisplay() ? "--vo=gpu,x11" : "--vo=null");
        if (paused) args.push_back("--pause");
        args.push_back(clip);
        return Process("/usr/bin/mpv", args, env);
    }
};

void Row(const char* figure, double ours, double ref, const char* unit) {
    std::printf("%s\t%.2f\t%.2f\t%s\n", figure, ours, ref, unit);
    std::fflush(stdout);
}

void CpuAndMemory(const std::string& clip) {
    Bench b;
    // Stopped: "Freeze" keeps the file on its first frame, so only the poll runs.
    b.Settings("Freeze=1\n");
    Load stoppedOurs, stoppedMpv, playOurs, playMpv;
    {
        Process p = b.Player({clip});
        stoppedOurs = Measure(p, 8);
    }
    {
        Process p = b.Mpv(clip, true);
        stoppedMpv = Measure(p, 8);
    }
    b.Settings("Freeze=0\nRepeat=1\n");
    std::vector<double> oc, orss, mc, mrss;
    for (int i = 0; i < 2; ++i) {
        {
            Process p = b.Player({clip});
            Load l = Measure(p, 8);
            oc.push_back(l.cpuPercent);
            orss.push_back(l.rssMiB);
        }
        {
            Process p = b.Mpv(clip, false);
            Load l = Measure(p, 8);
            mc.push_back(l.cpuPercent);
            mrss.push_back(l.rssMiB);
        }
    }
    Row("player CPU while stopped, poll alone vs paused mpv", stoppedOurs.cpuPercent,
        stoppedMpv.cpuPercent, "% of a core");
    Row("player CPU while playing vs mpv", Median(oc), Median(mc), "% of a core");
    Row("player resident memory while playing vs mpv", Median(orss), Median(mrss), "MiB");
}

// First start: an empty player, found, then asked to play. Second start:
// `ZorvKP clip` while a linked player runs. Both end at RC_OPENED.
void HandOff(const std::string& clip) {
    std::vector<double> first, second;
    for (int i = 0; i < 5; ++i) {
        Bench b;
        b.Settings("Freeze=1\n");
        Peer peer(b.runtime);
        uint64_t filer = peer.AddWindow("ZorvBenchPeer", "bench filer");
        auto t0 = Clock::now();
        Process running = b.Player({});
        uint64_t panel = peer.WaitFind(std::nullopt, PLAYER_TITLE, 15000);
        if (panel == 0) continue;
        peer.SetText(panel, IDC_PLAYER_MAILBOX, clip);
        peer.Post(panel, WM_REMOTE_CONTROL, RC_PLAY, static_cast<int64_t>(filer));
        if (!peer.WaitForRemote(RC_OPENED, 15000)) continue;
        first.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());

        peer.ClearPosts();
        t0 = Clock::now();
        Process again = b.Player({clip});
        if (!peer.WaitForRemote(RC_OPENED, 15000)) continue;
        second.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        again.Wait(5000);
        peer.Post(panel, 0x0010, 0, 0); // WM_CLOSE
        running.Wait(5000);
    }
    Row("second start to RC_OPENED vs a first start", Median(second), Median(first), "ms");
}

} // namespace

int main() {
    std::string clip = MakeClip("mpg", 500); // 20 s
    HandOff(clip);
    CpuAndMemory(clip);
    return 0;
}
