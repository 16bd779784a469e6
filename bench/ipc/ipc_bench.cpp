// bench_ipc: round trips of the window protocol between two processes.
// It starts a copy of itself as the receiver (a dialog on our layer) and
// measures FIND, SETTEXT and POST from this side, then posts per second.
// A table goes to stderr; one "figure<TAB>value<TAB>unit" line per figure
// to stdout for bench/harness.sh.
#include "platform/ipc/remote.h"
#include "platform/testing.h"
#include "platform/win32.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Measures what messages between two processes cost, with one binary playing both parts. Started
// without arguments it is the sender: it spawns itself with "--receive", polls until the
// receiver's frame can be found, and then addresses the dialog inside that frame. The receiver
// counts the posts it handles and writes the count into a label only when asked; the sender keeps
// its own tally and reads the label back to learn that its posts were handled. The two counts must
// stay in step from the first post to the last, so an extra kMsgCount post has to be added to the
// tally too. A quit post ends the receiver, and the figures are printed after it has exited.
extern char** environ;

namespace {

// The receiver gives its frame this title and the sender searches for it, so both sides depend on
// the one constant.
constexpr const char* kTitle = "ZorvIpcBench";
constexpr int kMailbox = 100;
constexpr int kCount = 101;
constexpr UINT kMsgCount = WM_USER + 1; // lParam 1: show the count
constexpr UINT kMsgQuit = WM_USER + 2;

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- receiver

const DialogItemTemplate kItems[] = {
    {kMailbox, "STATIC", "", 0, 0, 8, 8, SS_LEFT, 0},
    {kCount, "STATIC", "0", 0, 10, 60, 8, SS_LEFT | WS_VISIBLE, 0},
};
const DialogTemplate kDialog = {"ipc_bench_dialog",
                                0,
                                0,
                                80,
                                20,
                                WS_CHILD | WS_VISIBLE,
                                0,
                                "Terminal",
                                14,
                                kItems,
                                static_cast<int>(std::size(kItems))};

// Lives in the receiver process; the sender sees it only as the text of kCount.
unsigned g_count = 0;

// Counting is kept apart from showing: with lParam 0 a post costs just the increment, so a long
// run of posts isn't slowed by label updates.
INT_PTR DialogProc(HWND dlg, UINT msg, WPARAM, LPARAM lParam) {
    if (msg == kMsgCount) {
        ++g_count;
        if (lParam == 1) SetDlgItemInt(dlg, kCount, g_count, FALSE);
        return TRUE;
    }
    if (msg == kMsgQuit) {
        PostQuitMessage(0);
        return TRUE;
    }
    return msg == WM_INITDIALOG;
}

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

int Receive(int argc, char** argv) {
    zorv::testing::InitApplication(argc, argv);
    if (!zorv::ipc::StartServer()) return 3;
    RegisterDialogTemplate(&kDialog);
    WNDCLASSA wc{};
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = "ZorvIpcBench_class";
    RegisterClassA(&wc);
    HWND frame = CreateWindowExA(0, wc.lpszClassName, kTitle, WS_POPUP | WS_VISIBLE, 0, 0, 200, 60,
                                 0, nullptr, nullptr, nullptr);
    CreateDialogParamA(nullptr, "ipc_bench_dialog", frame, DialogProc, 0);
    MSG m;
    // GetMessageA returns 0 once the quit message's PostQuitMessage is reached, which lets the
    // server be stopped before the process leaves.
    while (GetMessageA(&m, 0, 0, 0))
        DispatchMessageA(&m);
    zorv::ipc::StopServer();
    return 0;
}

// ---------------------------------------------------------------- sender

struct Spread {
    double median = 0, p10 = 0, p90 = 0;
};

// Picks samples by rank, rounding down, without interpolation: for 500 samples p90 is index 449
// (0.9 * 499 = 449.1) and the median index 249. The vector must not be empty, or size() - 1 wraps
// around.
Spread Of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[static_cast<size_t>(q * (v.size() - 1))]; };
    return {at(0.5), at(0.1), at(0.9)};
}

double Us(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// The clock is read again before the sample is stored, so the vector's own work stays out of the
// timing.
template <class F> Spread Time(int n, F&& f) {
    std::vector<double> samples;
    samples.reserve(n);
    for (int i = 0; i < n; ++i) {
        auto t = Clock::now();
        f(i);
        samples.push_back(Us(Clock::now() - t));
    }
    return Of(std::move(samples));
}

std::string CountText(HWND dlg) {
    return zorv::ipc::RemoteQuery(dlg, kCount, -1).text;
}

// Each poll is a remote query, so a wait costs at least one query on top of the post. The test is
// for equality: a label that has passed the wanted count never matches, and the wait runs to its
// timeout.
bool WaitCount(HWND dlg, unsigned want, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        if (CountText(dlg) == std::to_string(want)) return true;
        std::this_thread::yield();
    }
    return false;
}

int Send(const char* self) {
    // A private runtime folder, unless the harness gave one.
    std::string dir;
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        char tmpl[] = "/tmp/zorv-ipc-bench-XXXXXX";
        if (!mkdtemp(tmpl)) return 1;
        dir = tmpl;
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char serve[] = "--receive";
    char* argv[] = {const_cast<char*>(self), serve, nullptr};
    pid_t pid = -1;
    // The child gets this process's environment, so both variables must be set before the spawn
    // for the two sides to share a runtime folder.
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0) return 1;

    HWND frame = 0;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!(frame = zorv::ipc::FindRemote(std::nullopt, std::string(kTitle))) &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    HWND dlg = frame ? zorv::ipc::RemoteChild(frame) : 0;
    if (!dlg) {
        std::fprintf(stderr, "bench_ipc: receiver did not come up\n");
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return 1;
    }

    Spread find = Time(500, [](int) { zorv::ipc::FindRemote(std::nullopt, std::string(kTitle)); });
    Spread settext = Time(5000, [&](int i) {
        zorv::ipc::RemoteSetText(dlg, kMailbox, "/movies/clip " + std::to_string(i) + ".mpg");
    });
    // A post, handled: until the receiver shows the count it reached.
    unsigned sent = 0;
    Spread post = Time(2000, [&](int) {
        zorv::ipc::RemotePost(dlg, kMsgCount, 0, 1);
        WaitCount(dlg, ++sent, 2000);
    });
    // Times the call alone; lParam 0 leaves the label as it was while the tally still goes up.
    Spread postCall = Time(20000, [&](int) {
        zorv::ipc::RemotePost(dlg, kMsgCount, 0, 0);
        ++sent;
    });
    // Settle before the throughput run: one more post that shows the count.
    zorv::ipc::RemotePost(dlg, kMsgCount, 0, 1);
    WaitCount(dlg, ++sent, 10000);

    constexpr int kFlood = 200000;
    auto t0 = Clock::now();
    // Only the last post asks for the label, which then goes from 22001 (2000 + 20000 + 1) to
    // 222001.
    for (int i = 0; i < kFlood; ++i)
        zorv::ipc::RemotePost(dlg, kMsgCount, 0, i == kFlood - 1 ? 1 : 0);
    sent += kFlood;
    bool all = WaitCount(dlg, sent, 60000);
    // The time includes the wait for the last post to be handled, so this is a handled rate, not a
    // sending rate; a timeout gives 0.
    double perSecond = all ? kFlood / std::chrono::duration<double>(Clock::now() - t0).count() : 0;

    zorv::ipc::RemotePost(dlg, kMsgQuit, 0, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    // dir is set only when the folder was made here, so one supplied by the caller is left alone.
    // rmdir removes empty directories only, hence the inner one first and both after the receiver
    // has exited.
    if (!dir.empty()) {
        std::string rm = dir + "/zorv";
        rmdir(rm.c_str());
        rmdir(dir.c_str());
    }

    std::fprintf(stderr, "%-28s %10s %10s %10s\n", "round trip (us)", "median", "p10", "p90");
    const struct {
        const char* name;
        Spread s;
    } rows[] = {{"FIND (all peers)", find},
                {"SETTEXT", settext},
                {"POST until handled", post},
                {"POST call", postCall}};
    for (const auto& r : rows)
        std::fprintf(stderr, "%-28s %10.1f %10.1f %10.1f\n", r.name, r.s.median, r.s.p10, r.s.p90);
    std::fprintf(stderr, "%-28s %10.0f\n", "posts per second", perSecond);

    std::printf("ipc FIND round trip median\t%.1f\tus\n", find.median);
    std::printf("ipc FIND round trip p90\t%.1f\tus\n", find.p90);
    std::printf("ipc SETTEXT round trip median\t%.1f\tus\n", settext.median);
    std::printf("ipc SETTEXT round trip p90\t%.1f\tus\n", settext.p90);
    std::printf("ipc POST handled round trip median\t%.1f\tus\n", post.median);
    std::printf("ipc POST handled round trip p90\t%.1f\tus\n", post.p90);
    std::printf("ipc POST call median\t%.2f\tus\n", postCall.median);
    std::printf("ipc posts per second\t%.0f\tposts/s\n", perSecond);
    return all ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--receive") == 0) return Receive(argc, argv);
    // The link is resolved in the spawned child before it execs, while it still runs this same
    // binary.
    return Send("/proc/self/exe");
}
