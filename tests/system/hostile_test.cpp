// A hostile local peer on the programs' sockets: floods of posts, frames
// that break the rules, and a thousand connections that never send. Both
// programs keep playing and keep answering well-formed peers.
#include "common/protocol.h"
#include "filer/ids.h"
#include "platform/win32.h"
#include "player/ids.h"
#include "tests/system/kit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace zorv::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int START_MS = 10000;
constexpr int PLAYER_COUNTER = player::ids::IDC_COUNTER;
constexpr int PLAYER_FILE_NAME = player::ids::IDC_FILE_NAME;
// The filer's, where both programs have one.
using filer::ids::IDC_COUNTER;
using filer::ids::IDC_PLAY;
constexpr uint32_t WM_APP_UNUSED = 0x8123; // nothing in the programs handles it

void PutLe(std::string& s, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string Frame(const std::string& body) {
    std::string f;
    PutLe(f, body.size(), 4);
    return f + body;
}

std::string PostBody(uint64_t hwnd, uint32_t msg) {
    std::string b(1, 6);
    PutLe(b, hwnd, 8);
    PutLe(b, msg, 4);
    PutLe(b, 0, 8);
    PutLe(b, 0, 8);
    return b;
}

// A raw connection to pid's socket, or -1. Non-blocking when asked.
int RawConnect(const std::string& runtime, uint32_t pid, bool nonblocking = false) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), 0);
    if (fd < 0) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = runtime + "/zorv/" + std::to_string(pid) + ".sock";
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A peer posting to one process as fast as its socket takes the frames:
// batch, worth `posts` posts, sent over and over from a thread of its own
// until stopped.
class PostFlood {
  public:
    PostFlood(const std::string& runtime, uint32_t pid, std::string batch, long posts)
        : thread_([this, runtime, pid, batch = std::move(batch), posts] {
              int fd = RawConnect(runtime, pid);
              if (fd < 0) return;
              while (!stop_ && SendAll(fd, batch))
                  sent_ += posts;
              ::close(fd);
          }) {}
    ~PostFlood() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    long sent() const { return sent_; }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<long> sent_{0};
    std::thread thread_; // last: it starts once the counts are there
};

// True once the other end has closed the connection (within ms).
bool ClosedByServer(int fd, int ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    char buf[4096];
    do {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms > 0 ? 50 : 0) <= 0) continue;
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
    } while (Clock::now() < deadline);
    return false;
}

// How many of fds the other end has not closed by the deadline.
size_t StillOpen(std::vector<int> fds, int ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!fds.empty() && Clock::now() < deadline) {
        std::erase_if(fds, [](int fd) { return ClosedByServer(fd, 0); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return fds.size();
}

int OpenFds(uint32_t pid) {
    int n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

class Hostile : public ::testing::Test {
  protected:
    void SetUp() override {
        kit_ = std::make_unique<Kit>(dir_.path());
        clip_ = "loop.mpg";
        fs::copy_file(MakeClip("mpg", 125), dir_ / clip_);
        WriteFile(dir_ / "list.QRT", ":::LIST\r\n" + clip_ + "\r\n");
        filer_ = kit_->StartFiler({dir_ / "list.QRT"});
        dlg_ = kit_->WaitFilerDialog(START_MS);
        ASSERT_NE(dlg_, 0u);
        ASSERT_TRUE(WaitFor([&] { return P().Query(dlg_, IDC_LIST, -1).value == 1; }, START_MS));
        // LOOP is ticked on a fresh settings file: the one clip plays on and on.
        ASSERT_EQ(P().Query(dlg_, IDC_LOOP, -1).value, 1);
        P().Post(P().Item(dlg_, IDC_PLAY), BM_CLICK, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return (panel_ = kit_->WaitPlayer(200)) != 0; }, START_MS));
        ASSERT_TRUE(WaitFor([&] { return P().Query(panel_, PLAYER_FILE_NAME, -1).text == clip_; },
                            START_MS));
        ASSERT_TRUE(Advancing());
        targets_ = {{"player", static_cast<uint32_t>(panel_ >> 32), panel_},
                    {"filer", static_cast<uint32_t>(dlg_ >> 32), dlg_}};
    }

    void TearDown() override {
        filer_.Kill();
        if (panel_) ::kill(static_cast<pid_t>(panel_ >> 32), SIGKILL);
    }

    Peer& P() { return kit_->peer(); }

    // The player's counter moves within a few seconds.
    bool Advancing() {
        std::string first = P().Query(panel_, PLAYER_COUNTER, -1).text;
        return WaitFor([&] { return P().Query(panel_, PLAYER_COUNTER, -1).text != first; }, 5000,
                       50);
    }

    // A peer that connects now gets its answers from both programs.
    // A busy machine may leave one request waiting past the peer's time;
    // a peer that is locked out never gets its answers, asked again or not.
    std::string Answers() {
        std::string wrong;
        WaitFor(
            [&] {
                wrong.clear();
                Peer fresh(kit_->runtime());
                if (fresh.Query(dlg_, IDC_LIST, -1).value != 1) wrong += " filer list";
                if (fresh.Query(dlg_, IDC_COUNTER, -1).text != "001 / 001")
                    wrong += " filer counter";
                // Between two rounds of the loop the player shows no file for a moment.
                PeerAnswer file = fresh.Query(panel_, PLAYER_FILE_NAME, -1);
                if (!file.ok || (file.text != clip_ && file.text != "File Empty"))
                    wrong += " player file";
                if (fresh.Find(std::nullopt, std::string(PLAYER_TITLE)) != panel_)
                    wrong += " player find";
                return wrong.empty();
            },
            8000, 200);
        return wrong;
    }

    struct Target {
        const char* name;
        uint32_t pid;
        uint64_t window;
    };

    TempDir dir_;
    std::unique_ptr<Kit> kit_;
    std::string clip_;
    Process filer_;
    uint64_t dlg_ = 0, panel_ = 0;
    std::vector<Target> targets_;
};

TEST_F(Hostile, FloodsOfPostsLeaveBothPlayingAndAnswering) {
    for (const Target& t : targets_) {
        SCOPED_TRACE(t.name);
        // Posts to a real window and to one that does not exist, as fast
        // as the socket takes them, while the programs are watched.
        std::string batch;
        for (int i = 0; i < 500; ++i) {
            batch += Frame(PostBody(t.window, WM_APP_UNUSED));
            batch += Frame(PostBody((uint64_t{t.pid} << 32) | 0xFFFFFF, WM_APP_UNUSED));
        }
        PostFlood flood(kit_->runtime(), t.pid, batch, 1000);
        EXPECT_TRUE(WaitFor([&] { return flood.sent() > 20000; }, 10000)) << "the flood gets in";
        EXPECT_TRUE(Advancing());
        EXPECT_EQ(Answers(), "");
        flood.Stop();
        EXPECT_TRUE(Advancing());
    }
}

TEST_F(Hostile, FramesThatBreakTheRulesCloseOnlyTheirConnection) {
    auto Header = [](uint32_t n) {
        std::string h;
        PutLe(h, n, 4);
        return h;
    };
    // FIND whose class length runs past the end of the body.
    std::string shortFind = std::string(1, 1) + std::string(1, 1);
    PutLe(shortFind, 60000, 2);
    shortFind += "ZorvKP";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"length 0", Header(0) + "x"},
        {"length 2^32-1", Header(0xFFFFFFFF) + std::string(1000, 'x')},
        {"length one past the limit", Header(65537) + std::string(65537, 1)},
        {"largest frame, unknown op", Header(65536) + std::string(65536, '\xEE')},
        {"query cut short", Frame(std::string(1, 5) + "abcd")},
        {"find with a length past its end", Frame(shortFind)},
    };
    for (const Target& t : targets_) {
        SCOPED_TRACE(t.name);
        for (const auto& [name, bytes] : cases) {
            int fd = RawConnect(kit_->runtime(), t.pid);
            ASSERT_GE(fd, 0);
            SendAll(fd, bytes);
            EXPECT_TRUE(ClosedByServer(fd, 5000)) << name;
            ::close(fd);
        }
        // The largest well-formed frame is answered, and so is the next.
        {
            std::string set(1, 4);
            PutLe(set, t.window, 8);
            PutLe(set, 9999, 4); // no such control
            PutLe(set, 65536 - 17, 4);
            set += std::string(65536 - 17, 'a');
            std::string query(1, 5);
            PutLe(query, t.window, 8);
            PutLe(query, 0, 4);
            PutLe(query, 0xFFFFFFFF, 4);
            int fd = RawConnect(kit_->runtime(), t.pid);
            ASSERT_GE(fd, 0);
            ASSERT_TRUE(SendAll(fd, Frame(set) + Frame(query)));
            std::string got;
            char buf[4096];
            WaitFor(
                [&] {
                    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
                    if (n > 0) got.append(buf, static_cast<size_t>(n));
                    return got.size() >= 6 + 4 + 9;
                },
                5000);
            EXPECT_EQ(got.substr(0, 6), std::string("\x02\x00\x00\x00\x84\x00", 6));
            EXPECT_EQ(got.size() > 10 ? static_cast<uint8_t>(got[10]) : 0, 0x85);
            ::close(fd);
        }
        // Frames that stop halfway: each is closed after its stall, and
        // meanwhile everyone else is served.
        std::vector<int> stalled;
        for (int i = 0; i < 50; ++i) {
            int fd = RawConnect(kit_->runtime(), t.pid);
            ASSERT_GE(fd, 0);
            SendAll(fd, i % 2 ? Header(100) + "0123456789" : std::string("\x10\x00", 2));
            stalled.push_back(fd);
        }
        EXPECT_EQ(Answers(), "");
        EXPECT_TRUE(Advancing());
        for (int fd : stalled) {
            EXPECT_TRUE(ClosedByServer(fd, 10000));
            ::close(fd);
        }
    }
    EXPECT_EQ(Answers(), "");
    EXPECT_TRUE(Advancing());
}

TEST_F(Hostile, AThousandSilentConnectionsLockNobodyOut) {
    constexpr size_t SILENT = 1000;
    rlimit lim{};
    ::getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, 8192);
    ::setrlimit(RLIMIT_NOFILE, &lim);
    ASSERT_GE(lim.rlim_cur, static_cast<rlim_t>(2 * SILENT + 200)) << "too few file descriptors";

    // Both programs at once, so their silent connections age together.
    std::map<uint32_t, int> before;
    std::map<uint32_t, std::vector<int>> silent;
    for (const Target& t : targets_) {
        before[t.pid] = OpenFds(t.pid);
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (silent[t.pid].size() < SILENT && Clock::now() < deadline) {
            int fd = RawConnect(kit_->runtime(), t.pid, true);
            if (fd >= 0)
                silent[t.pid].push_back(fd);
            else // a full backlog: the server takes them as it can
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(silent[t.pid].size(), SILENT) << t.name;
    }
    EXPECT_EQ(Answers(), "");
    EXPECT_TRUE(Advancing());
    for (const Target& t : targets_)
        EXPECT_LT(OpenFds(t.pid), before[t.pid] + 200) << t.name << " keeps them all";

    // Held open but never used, they are let go of by the programs.
    for (const Target& t : targets_) {
        EXPECT_EQ(StillOpen(silent[t.pid], 15000), 0u) << t.name;
        EXPECT_LE(OpenFds(t.pid), before[t.pid] + 5) << t.name;
        for (int fd : silent[t.pid])
            ::close(fd);
    }
    EXPECT_EQ(Answers(), "");
    EXPECT_TRUE(Advancing());
}

// A hundred peers that each hold half a frame and add a byte every few
// hundred milliseconds, reconnecting when dropped, for as long as the
// object lives.
class Tricklers {
  public:
    Tricklers(const std::string& runtime, uint32_t pid, size_t count) {
        thread_ = std::thread([=, this] {
            std::vector<int> fds;
            while (!stop_) {
                std::erase_if(fds, [](int fd) {
                    if (!ClosedByServer(fd, 0)) return false;
                    ::close(fd);
                    return true;
                });
                while (fds.size() < count && !stop_) {
                    int fd = RawConnect(runtime, pid, true);
                    if (fd < 0) break;
                    // A frame of 1000 bytes, of which two come now.
                    std::string head;
                    PutLe(head, 1000, 4);
                    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    ::send(fd, "ab", 2, MSG_NOSIGNAL | MSG_DONTWAIT);
                    fds.push_back(fd);
                    ++connects_;
                }
                for (int fd : fds)
                    ::send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            for (int fd : fds)
                ::close(fd);
        });
    }
    ~Tricklers() {
        stop_ = true;
        thread_.join();
    }
    long connects() const { return connects_; }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<long> connects_{0};
    std::thread thread_;
};

TEST_F(Hostile, TricklingPeersLockNobodyOut) {
    for (const Target& t : targets_) {
        SCOPED_TRACE(t.name);
        Tricklers tricklers(kit_->runtime(), t.pid, 100);
        ASSERT_TRUE(WaitFor([&] { return tricklers.connects() >= 100; }, 10000));
        // Over several stall times, while they keep their places or take
        // them back, a newcomer is answered every time.
        for (int round = 0; round < 4; ++round) {
            EXPECT_EQ(Answers(), "") << "round " << round;
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
        EXPECT_TRUE(Advancing());
    }
    // The programs' own search: a second filer start finds the running one
    // and hands it its list, then ends.
    Tricklers tricklers(kit_->runtime(), targets_[1].pid, 100);
    ASSERT_TRUE(WaitFor([&] { return tricklers.connects() >= 100; }, 10000));
    WriteFile(dir_ / "two.QRT", ":::LIST\r\n" + clip_ + "\r\n" + clip_ + "\r\n");
    Process second = kit_->StartFiler({dir_ / "two.QRT"});
    EXPECT_EQ(second.Wait(15000), 0) << "the second start found the first";
    EXPECT_TRUE(WaitFor([&] { return P().Query(dlg_, IDC_LIST, -1).value == 2; }, START_MS));
}

// A good request and a bad frame in one write: the good one is answered,
// then the connection goes.
TEST_F(Hostile, WhatCameBeforeABadFrameIsAnswered) {
    for (const Target& t : targets_) {
        SCOPED_TRACE(t.name);
        std::string set(1, 4);
        PutLe(set, t.window, 8);
        PutLe(set, 9999, 4); // no such control
        PutLe(set, 3, 4);
        set += "abc";
        std::string bad;
        PutLe(bad, 0, 4);
        int fd = RawConnect(kit_->runtime(), t.pid);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendAll(fd, Frame(set) + bad));
        std::string got;
        char buf[64];
        bool closed = WaitFor(
            [&] {
                ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n > 0) got.append(buf, static_cast<size_t>(n));
                return n == 0;
            },
            5000);
        EXPECT_EQ(got, std::string("\x02\x00\x00\x00\x84\x00", 6));
        EXPECT_TRUE(closed);
        ::close(fd);
    }
}

long RssKb(uint32_t pid) {
    std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

// QUERY after QUERY of a 64 KiB text, none of the replies read: what one
// connection may have waiting for it stays small.
TEST_F(Hostile, RepliesNobodyReadsDoNotPileUp) {
    const Target& t = targets_[0];
    ASSERT_TRUE(P().SetText(t.window, IDC_PLAYER_MAILBOX, std::string(65000, 'm')));
    long before = RssKb(t.pid);
    std::string query(1, 5);
    PutLe(query, t.window, 8);
    PutLe(query, IDC_PLAYER_MAILBOX, 4);
    PutLe(query, 0xFFFFFFFF, 4);
    std::string batch;
    while (batch.size() < 64 * 1024)
        batch += Frame(query);
    std::vector<int> fds;
    for (int i = 0; i < 8; ++i) {
        int fd = RawConnect(kit_->runtime(), t.pid, true);
        ASSERT_GE(fd, 0);
        ::send(fd, batch.data(), batch.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        fds.push_back(fd);
    }
    // Every connection has had its chance to be answered.
    EXPECT_EQ(Answers(), "");
    long peak = 0;
    WaitFor([&] { return (peak = std::max(peak, RssKb(t.pid))), false; }, 1500, 50);
    for (int fd : fds)
        ::close(fd);
    // Eight connections of 3000 queries each would hold 1.5 GB of replies.
    EXPECT_LT(peak - before, 64 * 1024) << "kB grown: " << peak - before;
    EXPECT_TRUE(Advancing());
}

// One peer posting as fast as its socket takes it, for seconds: the player
// holds at most its bounded queue, another peer's minimise gets through
// during the flood, one posted after it takes effect at once, and the
// memory goes back once the queue is drained.
TEST_F(Hostile, APostFloodHasAFloorAndLetsOthersIn) {
    const Target& t = targets_[0];
    const long before = RssKb(t.pid);
    std::string batch;
    for (int i = 0; i < 1000; ++i)
        batch += Frame(PostBody(t.window, WM_APP_UNUSED));
    PostFlood flood(kit_->runtime(), t.pid, batch, 1000);
    auto Minimised = [&] { return P().Query(t.window, 0, -1).value == 1; };
    long peak = 0;
    auto Watch = [&] { return (peak = std::max(peak, RssKb(t.pid))), false; };
    // Enough to fill the queue several times over, however fast the
    // machine takes it.
    ASSERT_TRUE(WaitFor(
        [&] {
            Watch();
            return flood.sent() > 50000;
        },
        30000, 50))
        << "the flood gets in";
    Peer other(kit_->runtime());
    other.Post(t.window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(WaitFor(Minimised, 5000)) << "a minimise waits behind the flood";
    other.Post(t.window, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(WaitFor([&] { return !Minimised(); }, 5000));
    WaitFor(Watch, 2000, 50);
    flood.Stop();
    other.Post(t.window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(WaitFor(Minimised, 5000)) << "a minimise after the flood waits";
    // Ten thousand queued posts are well under a megabyte.
    EXPECT_LT(peak - before, 64 * 1024) << "kB grown: " << peak - before;
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer keeps what is freed in quarantine: nothing to see.)
    EXPECT_TRUE(WaitFor([&] { return RssKb(t.pid) - before < 16 * 1024; }, 5000))
        << "kB kept: " << RssKb(t.pid) - before;
#endif
    EXPECT_EQ(Answers(), "");
    EXPECT_TRUE(Advancing());
}

} // namespace
} // namespace zorv::test
