// Real processes over real sockets: the target program (ipc_target) serves
// its windows through our layer; this process drives it with our client,
// with the independent test peer and with raw sockets.
#include "platform/ipc/protocol.h"
#include "platform/ipc/remote.h"
#include "platform/ipc/transport.h"
#include "platform/testing.h"
#include "tests/ipc/target_ids.h"
#include "tests/support/peer.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace zorv;
using namespace zorv::ipctest;
using zorv::test::Process;
using zorv::test::TempDir;
using zorv::test::WaitFor;

namespace {

const std::string kTarget = std::string(ZORV_BIN_DIR) + "/ipc_target";

// The layer keeps its sockets in the zorv folder under the runtime folder, so tests that plant
// sockets or change modes must build their paths through here.
std::string SocketDir(const std::string& run) {
    return run + "/zorv";
}
// A socket is named after the pid of the process that owns it: pid 812 under /tmp/r gives
// /tmp/r/zorv/812.sock. Tests rely on this to place a socket under a pid of their choice, such as
// 1 or 2.
std::string SocketOf(const std::string& run, pid_t pid) {
    return SocketDir(run) + "/" + std::to_string(pid) + ".sock";
}

// Lower-case hex without prefix or padding, so 255 gives "ff". It has to match the form in which
// the target logs the handles it finds, and the form in which --client takes one.
std::string Hex(uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
    return buf;
}

// Writes the low n bytes of v, lowest first, so Le(65537, 4) gives 01 00 01 00. Keep n at 8 or
// less, as shifting a 64-bit value by 64 bits is undefined.
std::string Le(uint64_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

// The length in front counts the body alone, not its own four bytes. Cases that need a false
// length put Le in front of the body themselves.
std::string Framed(const std::string& body) {
    return Le(body.size(), 4) + body;
}

// Builds the body of a set-text request by hand: op byte 4, handle, control id, text length, text.
// With "evil" that is 1 + 8 + 4 + 4 + 4 = 21 bytes, a size the truncated cases cut into.
// std::string(1, 4) is a single character of value 4.
std::string SetTextBody(uint64_t hwnd, int id, const std::string& text) {
    return std::string(1, 4) + Le(hwnd, 8) + Le(static_cast<uint32_t>(id), 4) + Le(text.size(), 4) +
           text;
}

// A raw connection to a socket, for what a well-behaved client never sends.
class Raw {
  public:
    // The outcome of connect is stored, not asserted, because gtest's ASSERT macros cannot be used
    // in a constructor; a test checks connected() before it goes on. The zeroed address ends the
    // copied path, as strncpy is held one byte short of the field.
    explicit Raw(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Raw() { ::close(fd_); }
    bool connected() const { return connected_; }
    bool Send(const std::string& bytes) {
        // MSG_NOSIGNAL turns writing to a closed connection into a plain error; without it SIGPIPE
        // would end the whole test process. A partial send counts as failure.
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // True when the other side closed within ms, without a byte for us.
    bool ClosedUnanswered(int ms) {
        pollfd p{fd_, POLLIN, 0};
        // Running out of time counts as still open, hence false.
        if (::poll(&p, 1, ms) <= 0) return false;
        char c;
        ssize_t n = ::recv(fd_, &c, 1, 0);
        // A read of 0 is an orderly end. On a Unix socket ECONNRESET also means the other side
        // closed, but with bytes of ours still unread, which is usual after a bad frame. One
        // received byte makes this false, since that is an answer.
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

// One target process with its own runtime folder.
class TargetTest : public ::testing::Test {
  protected:
    // Starting the target comes last because its environment is built from run_. If Start fails an
    // assertion, gtest skips the test body, so tests may rely on frame_ and dlg_ being set.
    void SetUp() override {
        run_ = test::MakeRuntimeDir(tmp_);
        // Our client in this process reads the same folder.
        Start(kTitle);
    }

    void Start(const std::string& title, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{title};
        args.insert(args.end(), extra.begin(), extra.end());
        target_ = Process(kTarget, args, test::ProgramEnv(run_));
        // The assignment inside the lambda does two jobs: it keeps the handle and, being nonzero
        // once found, ends the wait. The search goes by class, so it does not depend on the title
        // passed in.
        ASSERT_TRUE(WaitFor([&] { return frame_ = ipc::FindRemote(kClass, std::nullopt); }, 10000))
            << "target did not come up";
        dlg_ = ipc::RemoteChild(frame_);
        ASSERT_NE(dlg_, 0u);
    }

    // An item of -1 asks about the control as a whole, giving its text and, for a list, the number
    // of entries; 0 and up asks for one entry.
    local::QueryAnswer Q(int id, int32_t item) { return ipc::RemoteQuery(dlg_, id, item); }
    std::string Text(int id) { return Q(id, -1).text; }
    int Ticks() { return std::atoi(Text(kTicks).c_str()); }
    int LogCount() { return Q(kLog, -1).value; }
    // The count and the entries come from separate requests, so this is no snapshot. Wait until
    // LogCount() has reached the expected number first, or entries logged after the count was
    // taken are left out.
    std::vector<std::string> LogEntries() {
        std::vector<std::string> out;
        int n = LogCount();
        for (int i = 0; i < n; ++i)
            out.push_back(Q(kLog, i).text);
        return out;
    }
    std::string SocketPath() { return SocketOf(run_, target_.pid()); }

    static constexpr const char* kTitle = "IpcTarget window";
    // Members are destroyed in reverse order, so target_ goes before tmp_, the folder its socket
    // lives in. Keep tmp_ declared first.
    TempDir tmp_;
    std::string run_;
    Process target_;
    HWND frame_ = 0;
    HWND dlg_ = 0;
};

// ---------------------------------------------------------------- FIND

TEST_F(TargetTest, FindMatchesExactlyWhatIsGiven) {
    // nullopt sets no condition, and where both fields are given both must match. The near misses,
    // a mere beginning of the title and the title with a blank added, show that titles are
    // compared whole.
    const struct {
        std::optional<std::string> cls, title;
        bool found;
    } cases[] = {
        {std::nullopt, std::string(kTitle), true},
        {std::string(kClass), std::nullopt, true},
        {std::string(kClass), std::string(kTitle), true},
        {std::nullopt, std::string("IpcTarget"), false},
        {std::nullopt, std::string("IpcTarget window "), false},
        {std::string("Other_class"), std::nullopt, false},
        {std::string(kClass), std::string("Other title"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls.value_or("(any)") + " / " + c.title.value_or("(any)"));
        EXPECT_EQ(ipc::FindRemote(c.cls, c.title), c.found ? frame_ : 0);
    }
    EXPECT_EQ(ipc::HandlePid(frame_), static_cast<uint32_t>(target_.pid()));
}

TEST_F(TargetTest, WindowIsFoundByTitleOnlyOnceTitled) {
    // The target keeps its window untitled until this file appears, which lets the test look at
    // the window both before and after it gets its title.
    std::string trigger = tmp_ / "title-now";
    Process late(kTarget, {"Late title", trigger}, test::ProgramEnv(run_));
    // Asks the late process alone, so that the other target cannot answer.
    ipc::transport::Client client;
    auto findThere = [&](const std::optional<std::string>& cls,
                         const std::optional<std::string>& title) -> HWND {
        auto body = ipc::proto::EncodeRequest(ipc::proto::FindRequest{cls, title});
        auto reply = client.Call(static_cast<uint32_t>(late.pid()), *body, true, 1000);
        // No reply and a reply that cannot be decoded both become 0, the same as not found, so the
        // wait below simply asks again while the process is starting.
        return reply ? ipc::proto::DecodeHandleReply(ipc::proto::Op::Find, *reply).value_or(0) : 0;
    };
    HWND lateFrame = 0;
    // Found by class while still without a title, which proves that the window exists; the failed
    // title searches that follow are therefore not just a matter of asking too early.
    ASSERT_TRUE(WaitFor([&] { return lateFrame = findThere(kClass, std::nullopt); }, 10000));
    EXPECT_EQ(findThere(std::nullopt, std::string("Late title")), 0u);
    EXPECT_EQ(findThere(std::nullopt, std::string("")), 0u);
    EXPECT_EQ(ipc::FindRemote(std::nullopt, std::string("Late title")), 0u);
    test::WriteFile(trigger, "");
    EXPECT_TRUE(WaitFor(
        [&] { return ipc::FindRemote(std::nullopt, std::string("Late title")) == lateFrame; },
        5000));
    EXPECT_EQ(ipc::HandlePid(lateFrame), static_cast<uint32_t>(late.pid()));
}

TEST_F(TargetTest, DeadSocketsAreRemovedAndSilentProcessesSkipped) {
    // A socket left by a process that has gone: nobody listens on it.
    Process gone("/bin/true", {});
    // The process must have ended before its pid is used, or the socket would carry the name of a
    // live one.
    ASSERT_TRUE(gone.Wait(5000));
    std::string dead = SocketOf(run_, gone.pid());
    int dfd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, dead.c_str(), sizeof addr.sun_path - 1);
    // bind creates the socket file and close leaves it on disk, so after the next line the path is
    // there with nobody behind it.
    ASSERT_EQ(::bind(dfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(dfd);

    // A live process that never answers, asked first (lowest pid).
    std::string silent = SocketOf(run_, 1);
    int sfd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    std::strncpy(addr.sun_path, silent.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(sfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // listen without accept is what makes this process silent: the kernel still completes incoming
    // connections, so a client gets through and then waits for an answer that does not come.
    ASSERT_EQ(::listen(sfd, 4), 0);

    EXPECT_EQ(ipc::FindRemote(std::nullopt, std::string(kTitle)), frame_);
    // A search without a match cannot stop early at the right window, so it has gone past the dead
    // socket by the time the files are checked. The dead one must be gone, while the silent one
    // must stay, being slow but still listening.
    EXPECT_EQ(ipc::FindRemote(std::nullopt, std::string("nobody has this")), 0u);
    EXPECT_FALSE(test::FileExists(dead));
    EXPECT_TRUE(test::FileExists(silent));
    EXPECT_TRUE(test::FileExists(SocketPath()));
    ::close(sfd);
}

TEST_F(TargetTest, TwoProcessesSearchingEachOtherAtOnceBothFind) {
    Process second(kTarget, {"Second target"}, test::ProgramEnv(run_));
    HWND secondFrame = 0;
    // Searches by title because both targets have the same class; by class the first target could
    // be the answer.
    ASSERT_TRUE(WaitFor(
        [&] { return secondFrame = ipc::FindRemote(std::nullopt, std::string("Second target")); },
        10000));
    HWND secondDlg = ipc::RemoteChild(secondFrame);
    // A process that never answers holds both searches for a second, so
    // that each then asks the other while the other is still waiting.
    std::string silent = SocketOf(run_, 1);
    int sfd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, silent.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(sfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(sfd, 8), 0);

    // The mailbox of each target holds the title it is to look for, and kMsgFind makes it search
    // and log "find:" with the handle in hex. A target that stopped serving requests during its
    // own search would leave the other without an answer.
    ASSERT_TRUE(ipc::RemoteSetText(dlg_, kMailbox, "Second target"));
    ASSERT_TRUE(ipc::RemoteSetText(secondDlg, kMailbox, kTitle));
    ASSERT_TRUE(ipc::RemotePost(dlg_, kMsgFind, 0, 0));
    ASSERT_TRUE(ipc::RemotePost(secondDlg, kMsgFind, 0, 0));
    ASSERT_TRUE(WaitFor([&] { return LogCount() == 1; }, 10000));
    EXPECT_EQ(Q(kLog, 0).text, "find:" + Hex(secondFrame));
    // The text stays empty until the second target has a first log entry, so an empty answer
    // serves as "not yet". LogCount() and Q() ask the first target's dialog and are no use here.
    auto secondLog = [&] { return ipc::RemoteQuery(secondDlg, kLog, 0); };
    ASSERT_TRUE(WaitFor([&] { return !secondLog().text.empty(); }, 10000));
    EXPECT_EQ(secondLog().text, "find:" + Hex(frame_));
    ::close(sfd);
}

TEST_F(TargetTest, SocketIsPrivateAndGoesWithTheProcess) {
    struct stat st {};
    // lstat does not follow links, so the type and mode are those of the entry in the folder
    // itself.
    ASSERT_EQ(::lstat(SocketPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // The mask keeps the nine permission bits alone; 0600 leaves the socket to its owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ipc::RemotePost(frame_, WM_CLOSE, 0, 0);
    ASSERT_TRUE(target_.Wait(5000));
    EXPECT_FALSE(test::FileExists(SocketPath()));
    // Posts to a window that has gone are lost without a fuss.
    ipc::RemotePost(dlg_, kMsgNothing, 0, 0);
    EXPECT_EQ(ipc::RemoteChild(frame_), 0u);
}

// ---------------------------------------------------------------- mailbox and posts

std::string MailboxText(int i) {
    // The number stands right after "clip " and is followed by a blank or a dot, so the burst test
    // can read it back with atoi. Odd numbers add non-ASCII text: 3 gives "/movies/clip 3 日本.mpg",
    // 4 gives "/movies/clip 4.avi".
    return "/movies/clip " + std::to_string(i) + (i % 2 ? " 日本.mpg" : ".avi");
}

TEST_F(TargetTest, PostHandlerReadsTheTextWrittenJustBefore) {
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(ipc::RemoteSetText(dlg_, kMailbox, MailboxText(i)));
        // The number travels as wParam, and the handler logs it in front of the mailbox text it
        // finds, as in "4:/movies/clip 4.avi".
        ASSERT_TRUE(ipc::RemotePost(dlg_, kMsgMailbox, i, static_cast<LPARAM>(dlg_)));
        // Waiting for the entry before the next write is what allows an exact comparison; without
        // it a later text could already be in the mailbox.
        ASSERT_TRUE(WaitFor([&] { return LogCount() == i + 1; }, 5000));
        EXPECT_EQ(Q(kLog, i).text, std::to_string(i) + ":" + MailboxText(i));
    }
}

TEST_F(TargetTest, BurstOfWritesAndPostsNeverReadsAnOlderText) {
    // Without waiting in between, a handler may see a later write, never an earlier one.
    constexpr int kRounds = 300;
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_TRUE(ipc::RemoteSetText(dlg_, kMailbox, MailboxText(i)));
        ASSERT_TRUE(ipc::RemotePost(dlg_, kMsgMailbox, i, static_cast<LPARAM>(dlg_)));
    }
    ASSERT_TRUE(WaitFor([&] { return LogCount() == kRounds; }, 10000)) << LogCount();
    std::vector<std::string> log = LogEntries();
    int lastRead = 0;
    for (int i = 0; i < kRounds; ++i) {
        SCOPED_TRACE(log[i]);
        std::string prefix = std::to_string(i) + ":/movies/clip ";
        // rfind with position 0 tests the start of the string alone. It has to be an ASSERT,
        // because the next step reads from behind the prefix and needs it to be there.
        ASSERT_EQ(log[i].rfind(prefix, 0), 0u);
        int read = std::atoi(log[i].c_str() + prefix.size());
        // Rebuilds the whole text from the number read, so a mix of two writes is caught as well.
        // Entry "5:/movies/clip 7 日本.mpg" passes: 7 is a later write than 5, and the rest belongs
        // to 7.
        EXPECT_EQ(log[i], std::to_string(i) + ":" + MailboxText(read));
        EXPECT_GE(read, i);
        // Reads may skip forward but not go back from one handler call to the next.
        EXPECT_GE(read, lastRead);
        lastRead = read;
    }
}

TEST_F(TargetTest, TenThousandPostsArriveCompleteAndInOrder) {
    for (int i = 0; i < 10000; ++i)
        ASSERT_TRUE(ipc::RemotePost(dlg_, kMsgSequence, i, 0));
    // This control reads "0 1" before any post, as the query test shows. After the run the first
    // number must be 10000 and the second still 1.
    EXPECT_TRUE(WaitFor([&] { return Text(kSequence) == "10000 1"; }, 20000)) << Text(kSequence);
}

TEST_F(TargetTest, SetTextReportsWhetherTheControlExists) {
    EXPECT_TRUE(ipc::RemoteSetText(dlg_, kMailbox, "x"));
    EXPECT_FALSE(ipc::RemoteSetText(dlg_, 999, "x"));
    // A handle carries its process in the upper 32 bits, so adding 1000 still leads to the same
    // target, which has no such window and must say so.
    EXPECT_FALSE(ipc::RemoteSetText(dlg_ + 1000, kMailbox, "x"));
    // Control id 0 means the window itself, so this changes the frame's title. The searches below
    // must go by the new title at once, and no longer by the old one.
    EXPECT_TRUE(ipc::RemoteSetText(frame_, 0, "Renamed"));
    EXPECT_EQ(ipc::FindRemote(std::nullopt, std::string("Renamed")), frame_);
    EXPECT_EQ(ipc::FindRemote(std::nullopt, std::string(kTitle)), 0u);
}

// ---------------------------------------------------------------- QUERY, DROP, clicks

TEST_F(TargetTest, QueryReadsTextsChecksAndListEntries) {
    EXPECT_EQ(ipc::RemoteQuery(frame_, 0, -1).text, kTitle);
    // A control's handle: a window of the target's own, not its dialog, the
    // same at every ask, and one that reaches the control.
    const HWND mailbox = ipc::RemoteItem(dlg_, kMailbox);
    EXPECT_NE(mailbox, 0u);
    // The upper half of a handle names the owning process; equal halves mean that the control
    // belongs to the same target as its dialog.
    EXPECT_EQ(mailbox >> 32, dlg_ >> 32);
    EXPECT_NE(mailbox, dlg_);
    EXPECT_EQ(ipc::RemoteItem(dlg_, kMailbox), mailbox);
    ASSERT_TRUE(ipc::RemoteSetText(mailbox, 0, "through its handle"));
    EXPECT_EQ(Text(kMailbox), "through its handle");
    EXPECT_NE(ipc::RemoteItem(dlg_, kCheck), 0u);
    EXPECT_EQ(ipc::RemoteItem(dlg_, 999), 0u);

    // An entry past the end is still an answered query: item 3 of the three-entry list gives ok
    // with value -1 and no text. ok turns false further down, where the control or the window does
    // not exist.
    const struct {
        int id;
        int32_t item;
        int32_t value;
        std::string text;
    } cases[] = {
        {kCheck, -1, 0, "Check"},    {kFixedList, -1, 3, ""},     {kFixedList, -2, 1, ""},
        {kFixedList, 0, 0, "alpha"}, {kFixedList, 2, 0, "gamma"}, {kFixedList, 3, -1, ""},
        {kSequence, -1, 0, "0 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " item " + std::to_string(c.item));
        local::QueryAnswer a = Q(c.id, c.item);
        EXPECT_TRUE(a.ok);
        EXPECT_EQ(a.value, c.value);
        EXPECT_EQ(a.text, c.text);
    }
    EXPECT_FALSE(Q(999, -1).ok);
    EXPECT_FALSE(ipc::RemoteQuery(dlg_ + 1000, 0, -1).ok);
}

TEST_F(TargetTest, DropDeliversThePathsInOrder) {
    // A blank, non-ASCII letters and shell characters: the paths must come through byte for byte,
    // unsplit and uninterpreted. The target logs one entry for each path, hence three.
    std::vector<std::string> paths{"/a/first clip.mpg", "/b/日本語.avi", "/c/$(rm -rf x);.mp4"};
    ASSERT_TRUE(ipc::RemoteDrop(dlg_, paths));
    ASSERT_TRUE(WaitFor([&] { return LogCount() == 3; }, 5000));
    std::vector<std::string> log = LogEntries();
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(log[i], "drop:" + paths[i]);
}

TEST_F(TargetTest, PostedPointerMessagesAreDropped) {
    // A drop handle or a text pointer from another address space means nothing here.
    ipc::RemotePost(dlg_, WM_DROPFILES, 0xdeadbeef, 0);
    ipc::RemotePost(ipc::RemoteItem(dlg_, kFixedList), LB_ADDSTRING, 0, 0x1234);
    // A harmless post sent last serves as a marker. Posts are handled in order, so once it is
    // logged the two before it have been dealt with, and a log of one entry and a list still at 3
    // show that they had no effect.
    ipc::RemotePost(dlg_, kMsgMailbox, 1, 0);
    ASSERT_TRUE(WaitFor([&] { return LogCount() == 1; }, 5000));
    EXPECT_EQ(Q(kFixedList, -1).value, 3);
    EXPECT_TRUE(target_.running());
}

TEST_F(TargetTest, ClickTogglesCheckBoxAndNotifiesTheDialog) {
    HWND check = ipc::RemoteItem(dlg_, kCheck);
    ASSERT_TRUE(ipc::RemotePost(check, BM_CLICK, 0, 0));
    ASSERT_TRUE(WaitFor([&] { return Q(kCheck, -1).value == 1; }, 5000));
    ASSERT_TRUE(WaitFor([&] { return LogCount() == 1; }, 5000));
    // The click has to reach the dialog as a command too, carrying the control's id and
    // BN_CLICKED, besides changing the check mark.
    EXPECT_EQ(Q(kLog, 0).text, "cmd:" + std::to_string(kCheck) + ":" + std::to_string(BN_CLICKED));
    ASSERT_TRUE(ipc::RemotePost(check, BM_CLICK, 0, 0));
    EXPECT_TRUE(WaitFor([&] { return Q(kCheck, -1).value == 0; }, 5000));
}

TEST_F(TargetTest, MinimiseAndRestoreAnotherProcessWindow) {
    // For a frame, the value of a query on the window itself tells its state: 1 while minimised, 0
    // otherwise. A post returns before the window has changed, so the new state is waited for.
    EXPECT_EQ(ipc::RemoteQuery(frame_, 0, -1).value, 0);
    ASSERT_TRUE(ipc::RemotePost(frame_, WM_SYSCOMMAND, SC_MINIMIZE, 0));
    EXPECT_TRUE(WaitFor([&] { return ipc::RemoteQuery(frame_, 0, -1).value == 1; }, 5000));
    ASSERT_TRUE(ipc::RemotePost(frame_, WM_SYSCOMMAND, SC_RESTORE, 0));
    EXPECT_TRUE(WaitFor([&] { return ipc::RemoteQuery(frame_, 0, -1).value == 0; }, 5000));
}

TEST_F(TargetTest, Win32CallsReachAnotherProcessWindows) {
    // The programs' own calls, through the layer in this process.
    zorv::testing::InitApplication(0, nullptr);
    HWND frame = FindWindowA(kClass, nullptr);
    ASSERT_EQ(frame, frame_);
    EXPECT_EQ(FindWindowA(nullptr, kTitle), frame_);
    HWND dlg = GetWindow(frame, GW_CHILD);
    ASSERT_EQ(dlg, dlg_);
    ASSERT_TRUE(SetDlgItemTextA(dlg, kMailbox, "/from/win32 call.mpg"));
    ASSERT_TRUE(PostMessageA(dlg, kMsgMailbox, 3, static_cast<LPARAM>(dlg)));
    ASSERT_TRUE(WaitFor([&] { return LogCount() == 1; }, 5000));
    EXPECT_EQ(Q(kLog, 0).text, "3:/from/win32 call.mpg");
    EXPECT_FALSE(IsIconic(frame));
    // In Win32 CloseWindow minimises a window and does not destroy it; the WM_CLOSE further down
    // is what ends the target.
    ASSERT_TRUE(CloseWindow(frame));
    EXPECT_TRUE(WaitFor([&] { return IsIconic(frame) == TRUE; }, 5000));
    ASSERT_TRUE(OpenIcon(frame));
    EXPECT_TRUE(WaitFor([&] { return IsIconic(frame) == FALSE; }, 5000));
    // A close asked of another process's window ends it.
    SendMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(target_.Wait(5000));
    EXPECT_FALSE(IsWindow(frame));
}

// ---------------------------------------------------------------- the independent peer

TEST_F(TargetTest, IndependentPeerDrivesOurServer) {
    // The peer works in the same runtime folder but speaks the protocol on its own, so an error
    // shared by our client and server cannot cancel itself out here.
    test::Peer peer(run_);
    EXPECT_EQ(peer.Find(std::nullopt, std::string(kTitle)), frame_);
    EXPECT_EQ(peer.Child(frame_), dlg_);
    ASSERT_TRUE(peer.SetText(dlg_, kMailbox, "/via peer"));
    ASSERT_TRUE(peer.Post(dlg_, kMsgMailbox, 5, 0));
    ASSERT_TRUE(WaitFor([&] { return LogCount() == 1; }, 5000));
    EXPECT_EQ(peer.Query(dlg_, kLog, 0).text, "5:/via peer");
    EXPECT_EQ(peer.Query(dlg_, kFixedList, -2).value, 1);
}

TEST_F(TargetTest, OurClientDrivesTheIndependentPeer) {
    test::Peer peer(run_);
    uint64_t w = peer.AddWindow("PeerClass", "Peer title");
    peer.AddControl(w, 3000);
    // Run with --drive, the target program acts as a client on the peer's window: it sets the text
    // of control 3000, posts kMsgMailbox with 7 and drops two paths. Exit code 0 is awaited before
    // the peer's records are looked at.
    Process driver(kTarget, {"--drive", "Peer title"}, test::ProgramEnv(run_));
    EXPECT_EQ(driver.Wait(10000), 0);
    EXPECT_EQ(peer.ControlText(w, 3000), "from ipc");
    auto post =
        peer.WaitForPost([](const test::PeerPost& p) { return p.msg == kMsgMailbox; }, 5000);
    ASSERT_TRUE(post);
    EXPECT_EQ(post->wParam, 7u);
    ASSERT_EQ(peer.drops().size(), 1u);
    EXPECT_EQ(peer.drops()[0], (std::vector<std::string>{"/one", "/two words"}));
}

// ---------------------------------------------------------------- other users, bad input

TEST_F(TargetTest, PeerOfAnotherUserGetsNoAnswerAndChangesNothing) {
    // Changing to another user id takes root, so under an ordinary account the test is skipped and
    // proves nothing.
    if (::getuid() != 0) GTEST_SKIP() << "needs root to run a peer as nobody";
    ASSERT_TRUE(ipc::RemoteSetText(dlg_, kMailbox, "mine"));
    // Open the way on purpose, so that only the peer check stands.
    ASSERT_EQ(::chmod(run_.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(tmp_.path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(SocketDir(run_).c_str(), 0711), 0);
    ASSERT_EQ(::chmod(SocketPath().c_str(), 0666), 0);
    std::optional<test::OtherUser> other = test::AnotherUser();
    ASSERT_TRUE(other) << "no account of another user";
    // setpriv gives up the user, the group and the extra groups, then runs the target program as a
    // client with the socket path and the dialog's handle in hex. Exit code 1 is the wanted
    // outcome: connected, but left without an answer.
    Process intruder("/usr/bin/setpriv",
                     {"--reuid=" + std::to_string(other->uid),
                      "--regid=" + std::to_string(other->gid), "--clear-groups", kTarget,
                      "--client", SocketPath(), Hex(dlg_)},
                     test::ProgramEnv(run_));
    // The result is only stored here and asserted after the modes are put back, since a failing
    // ASSERT would leave the test at once with the folder still open.
    std::optional<int> rc = intruder.Wait(10000);
    ::chmod(SocketDir(run_).c_str(), 0700);
    ::chmod(SocketPath().c_str(), 0600);
    ASSERT_TRUE(rc);
    EXPECT_EQ(*rc, 1) << "0: answered, 2: could not connect";
    EXPECT_EQ(Text(kMailbox), "mine");
}

// A process that answers every request on its socket with these bytes.
class FixedAnswer {
  public:
    // Listening starts before the thread does, so a client may connect as soon as the constructor
    // returns, even if Serve has not run yet. A failed bind or listen starts no thread;
    // listening() reports it.
    FixedAnswer(const std::string& path, std::string answer) : answer_(std::move(answer)) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                     ::listen(fd_, 4) == 0;
        if (listening_) thread_ = std::thread([this] { Serve(); });
    }
    // Serve must have ended before the socket is closed, or it could poll a closed descriptor. It
    // looks at stop_ at least every 20 ms while idle, so the join is short.
    ~FixedAnswer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    bool listening() const { return listening_; }

  private:
    void Serve() {
        std::vector<int> open;
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            // Accepted connections stay open until Serve ends. A client is therefore not helped by
            // a hang-up and has to judge the answer by its length field.
            open.push_back(c);
            char request[256];
            // The arrival of a request is what counts; its bytes are not looked at. Should the
            // client hang up during a large answer, MSG_NOSIGNAL makes send fail without ending
            // the test process.
            if (::recv(c, request, sizeof request, 0) > 0)
                ::send(c, answer_.data(), answer_.size(), MSG_NOSIGNAL);
        }
        for (int c : open)
            ::close(c);
    }
    std::string answer_;
    int fd_ = -1;
    bool listening_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(ClientReply, OnlyAFrameOfAllowedLengthIsTakenAsTheReply) {
    TempDir tmp;
    const std::string run = test::MakeRuntimeDir(tmp);
    ASSERT_TRUE(ipc::transport::RuntimeDir());
    // The limit is tested from both sides: a body of 65536 bytes is taken, one of 65537 is not,
    // although its length is true. A length of 0 is refused as well, even with a byte following.
    const struct {
        const char* name;
        std::string answer;
        std::optional<std::string> reply;
    } cases[] = {
        {"one byte", Le(1, 4) + "\x81", std::string("\x81")},
        {"the largest body", Le(65536, 4) + std::string(65536, 'r'), std::string(65536, 'r')},
        {"length 0", Le(0, 4) + "\x81", std::nullopt},
        {"length above 64 KiB", Le(65537, 4) + std::string(65537, 'r'), std::nullopt},
        {"length of 4 GiB", Le(0xFFFFFFFF, 4) + "\x81", std::nullopt},
    };
    uint32_t pid = 2; // a socket's name only: nothing runs behind it but the thread
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixedAnswer peer(SocketOf(run, static_cast<pid_t>(pid)), c.answer);
        ASSERT_TRUE(peer.listening());
        ipc::transport::Client client;
        const std::optional<std::string> got = client.Call(pid, "\x05", true, 1000);
        ASSERT_EQ(got.has_value(), c.reply.has_value());
        if (got) {
            // Compared with == inside EXPECT_TRUE so that a mismatch prints a size and not 64 KiB
            // of text.
            EXPECT_TRUE(*got == *c.reply) << got->size() << " bytes";
        }
        // A fresh name for the next case: closing a socket leaves its file behind, and bind fails
        // on a path that exists.
        ++pid;
    }
}

TEST(RuntimeFolder, TargetRefusesFolderOpenToOthers) {
    TempDir tmp;
    std::string run = test::MakeRuntimeDir(tmp);
    std::string d = SocketDir(run);
    // The modes let in the group, the others, and both in turn. The trace shows them in decimal,
    // so 0750 appears as 488.
    for (mode_t mode : {0750, 0707, 0777}) {
        SCOPED_TRACE(mode);
        ::mkdir(d.c_str(), 0700);
        // mkdir does nothing from the second round on, when the folder exists, and its mode is
        // subject to the umask. This chmod is what really sets the mode under test.
        ASSERT_EQ(::chmod(d.c_str(), mode), 0);
        Process p(kTarget, {"Refused"}, test::ProgramEnv(run));
        // Exit code 3 is the target's refusal. It must also leave no socket in the folder, which
        // the next line checks.
        EXPECT_EQ(p.Wait(10000), 3);
        EXPECT_TRUE(ipc::transport::SocketPids(d).empty());
    }
}

// Same fixture under another name, so that these tests form a suite of their own.
class BadInputTest : public TargetTest {};

TEST_F(BadInputTest, EachBadFrameClosesOnlyItsConnection) {
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string random(4096, '\0');
    for (char& c : random)
        c = static_cast<char>(rng());
    // Most cases spoil one thing about a valid request. The truncated one cuts the 21-byte body to
    // 20 under a matching frame length, so the text claims 4 bytes and has 3. The last one claims
    // 100 and has 4. "evil" in the mailbox would betray a request that was carried out all the
    // same.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"random bytes", random},
        {"length 0", Le(0, 4) + SetTextBody(dlg_, kMailbox, "evil")},
        {"length above 64 KiB", Le(65537, 4) + std::string(65537, '\x04')},
        {"unknown op", Framed(std::string("\x09") + Le(dlg_, 8))},
        {"truncated fields", Framed(SetTextBody(dlg_, kMailbox, "evil").substr(0, 20))},
        {"trailing bytes", Framed(SetTextBody(dlg_, kMailbox, "evil") + "x")},
        {"text longer than frame",
         Framed(std::string(1, 4) + Le(dlg_, 8) + Le(kMailbox, 4) + Le(100, 4) + "evil")},
    };
    ASSERT_TRUE(ipc::RemoteSetText(dlg_, kMailbox, "good"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Raw raw(SocketPath());
        ASSERT_TRUE(raw.connected());
        // The result is ignored on purpose: the server may close after the header, before it has
        // taken all of a large frame.
        raw.Send(c.bytes);
        EXPECT_TRUE(raw.ClosedUnanswered(5000));
        // This query uses a different connection, so it shows both that the text is untouched and
        // that the target still serves others.
        EXPECT_EQ(Text(kMailbox), "good");
        EXPECT_TRUE(target_.running());
    }
}

TEST_F(BadInputTest, StalledPeerIsCutOffWhileOthersAndTimersGoOn) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"half a header", std::string("\x10\x00", 2)},
        {"truncated frame", Le(40, 4) + SetTextBody(dlg_, kMailbox, "evil").substr(0, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Raw stalled(SocketPath());
        ASSERT_TRUE(stalled.connected());
        stalled.Send(c.bytes);
        int before = Ticks();
        // Served at once on another connection while the stalled one waits.
        ASSERT_TRUE(ipc::RemoteSetText(dlg_, kMailbox, std::string("meanwhile ") + c.name));
        EXPECT_TRUE(WaitFor([&] { return Ticks() > before + 5; }, 5000));
        // The stalled side neither sends more nor closes, so the end seen here can only come from
        // the server.
        EXPECT_TRUE(stalled.ClosedUnanswered(5000));
        EXPECT_EQ(Text(kMailbox), std::string("meanwhile ") + c.name);
    }
}

TEST_F(BadInputTest, PeerThatNeverReadsItsRepliesIsCutOff) {
    // Nonblocking, so that the large send below cannot hang the test and the reads at the end
    // return EAGAIN when nothing is there yet.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, SocketPath().c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Replies far larger than the requests, so that they pile up at the server.
    ASSERT_TRUE(ipc::RemoteSetText(dlg_, kMailbox, std::string(60000, 'm')));
    // Op 5 asks for the mailbox text: a 17-byte body, 21 bytes framed. The 200 queries take 4200
    // bytes to send but call for about 12 MB of replies, far more than a socket buffers by
    // default.
    std::string query = Framed(std::string(1, 5) + Le(dlg_, 8) + Le(kMailbox, 4) +
                               Le(static_cast<uint32_t>(-1), 4));
    std::string many;
    for (int i = 0; i < 200; ++i)
        many += query;
    ASSERT_EQ(::send(fd, many.data(), many.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(many.size()));
    int before = Ticks();
    EXPECT_TRUE(ipc::RemoteSetText(dlg_, kMailbox, "still served"));
    // Timers go on while the replies wait, past the 2 s the server gives them.
    EXPECT_TRUE(WaitFor([&] { return Ticks() > before + 125; }, 10000));
    // Reading now finds the end of the connection after what was sent.
    bool closed = WaitFor(
        [&] {
            char buf[65536];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            // Data means replies sent before the cut, and EAGAIN means nothing at the moment; both
            // keep the loop reading. An end of stream or another error such as ECONNRESET is the
            // close being waited for.
            return n == 0 || (n < 0 && errno != EAGAIN);
        },
        10000, 1);
    EXPECT_TRUE(closed);
    EXPECT_EQ(Text(kMailbox), "still served");
    ::close(fd);
}

TEST_F(BadInputTest, FloodLeavesTimersRunningAndRequestsAnswered) {
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    // A post request by hand: op 6, handle, message and two 8-byte parameters, 29 bytes in the
    // body and 33 with the length. A burst of 256 is thus 8448 bytes in one send.
    std::string frame =
        Framed(std::string(1, 6) + Le(dlg_, 8) + Le(kMsgNothing, 4) + Le(0, 8) + Le(0, 8));
    std::string burst;
    for (int i = 0; i < 256; ++i)
        burst += frame;
    std::thread flood([&] {
        Raw raw(SocketPath());
        // Send blocks when the target falls behind, so the flood runs as fast as the target reads.
        // stop is looked at between bursts.
        while (!stop && raw.Send(burst))
            sent += 256;
    });
    // Makes sure that the flood is well under way before anything is measured. sent grows by 256
    // at a time, so this passes at 79 bursts, or 20224 posts.
    ASSERT_TRUE(WaitFor([&] { return sent > 20000; }, 10000));
    int before = Ticks();
    EXPECT_TRUE(WaitFor([&] { return Ticks() > before + 5; }, 5000));
    EXPECT_TRUE(ipc::RemoteSetText(dlg_, kMailbox, "during flood"));
    EXPECT_EQ(Text(kMailbox), "during flood");
    // Must come before the join, as the flood loop does not end by itself while the target keeps
    // reading.
    stop = true;
    flood.join();
}

// ---------------------------------------------------------------- processes

bool HasZombieChild() {
    DIR* d = ::opendir("/proc");
    bool found = false;
    while (dirent* e = d ? ::readdir(d) : nullptr) {
        std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        // Entries of /proc that are no process have no stat file below them and are skipped here.
        // "." leads to the system-wide stat file, whose first line has no bracket and drops out at
        // the check below.
        if (!std::getline(in, line)) continue;
        // "pid (comm) state ppid ..."; comm may hold blanks.
        size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        // Reading starts behind the last bracket, as the name may hold brackets too: "812 (my (x)
        // prog) Z 400 ..." gives Z and 400.
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 &&
            ppid == ::getpid() && state == 'Z')
            found = true;
    }
    if (d) ::closedir(d);
    return found;
}

TEST(WinExec, StartsProgramFromPathWithBlanks) {
    TempDir tmp;
    std::string dir = tmp / "folder with blanks";
    std::filesystem::create_directory(dir);
    std::string marker = dir + "/started";
    std::string script = dir + "/my program";
    // The script writes its own path, and only if it was given no arguments. A path split at its
    // blanks would therefore show up as a missing or different marker.
    test::WriteFile(script, "#!/bin/sh\n[ $# -eq 0 ] && echo \"$0\" > '" + marker + "'\n");
    ::chmod(script.c_str(), 0755);
    // WinExec reports success with a value above 31; 31 and below are errors.
    EXPECT_GT(WinExec(script.c_str(), SW_SHOWNORMAL), 31u);
    ASSERT_TRUE(WaitFor([&] { return test::ReadFile(marker) == script + "\n"; }, 5000));
    // The layer must collect the ended child itself, as the WinExec caller gets no handle to wait
    // on.
    EXPECT_TRUE(WaitFor([] { return !HasZombieChild(); }, 5000));
}

TEST(WinExec, WhatIsNotAnExecutableFileFails) {
    TempDir tmp;
    // A script that would run if it were executable, but has mode 0644. The missing "ran" file at
    // the end shows that it was not started some other way, such as through a shell.
    std::string plain = tmp / "plain";
    test::WriteFile(plain, "#!/bin/sh\ntouch '" + (tmp / "ran") + "'\n");
    ::chmod(plain.c_str(), 0644);
    for (const std::string& path : {tmp / "missing", tmp.path(), plain, std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_LE(WinExec(path.c_str(), SW_SHOWNORMAL), 31u);
    }
    EXPECT_LE(WinExec(nullptr, SW_SHOWNORMAL), 31u);
    EXPECT_FALSE(test::FileExists(tmp / "ran"));
}

TEST(CreateProcess, HandleTellsWhileTheProcessRunsAndWhenItHasEnded) {
    TempDir tmp;
    std::string script = tmp / "waits for a word";
    std::string word = tmp / "word";
    // Runs until the word file appears; its one argument arrives unsplit.
    test::WriteFile(script, "#!/bin/sh\n[ \"$1\" = 'a b' ] || exit 3\n"
                            "while [ ! -e '" +
                                word + "' ]; do sleep 0.05; done\n");
    ::chmod(script.c_str(), 0755);
    // A writable array, because CreateProcessA takes the command line as a non-const pointer.
    char arg[] = "a b";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(script.c_str(), arg, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &si, &pi));
    ASSERT_NE(pi.hProcess, nullptr);
    EXPECT_GT(pi.dwProcessId, 0u);
    // A wait of 0 ms merely asks for the state: WAIT_TIMEOUT means still running.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT);
    HANDLE opened = OpenProcess(SYNCHRONIZE, FALSE, pi.dwProcessId);
    ASSERT_NE(opened, nullptr);
    // Waits 200 ms so that a script that quit early is noticed: with its argument split, it would
    // exit with 3 at once and this would no longer time out.
    EXPECT_EQ(WaitForSingleObject(opened, 200), WAIT_TIMEOUT);

    test::WriteFile(word, "");
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    // The second handle came from the pid and not from the start of the process, so it is polled,
    // leaving it a little time to notice the end.
    EXPECT_TRUE(WaitFor([&] { return WaitForSingleObject(opened, 0) == WAIT_OBJECT_0; }, 5000));
    EXPECT_TRUE(WaitFor([] { return !HasZombieChild(); }, 5000));
    EXPECT_TRUE(CloseHandle(pi.hProcess));
    EXPECT_TRUE(CloseHandle(opened));
}

TEST(CreateProcess, KilledProcessHasEndedAndNoneIsOpenedForAGonePid) {
    PROCESS_INFORMATION pi{};
    // A sleep of 30 s outlasts the waits before the kill, so the end seen below is the work of
    // SIGKILL.
    char arg[] = "30";
    ASSERT_TRUE(CreateProcessA("/bin/sleep", arg, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, &pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT);
    ::kill(static_cast<pid_t>(pi.dwProcessId), SIGKILL);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    DWORD gone = pi.dwProcessId;
    CloseHandle(pi.hProcess);
    // The pid of a killed child exists until the child has been collected, so opening it may still
    // succeed for a moment. A handle obtained meanwhile is closed before the next try.
    EXPECT_TRUE(WaitFor(
        [&] {
            HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, gone);
            if (h) CloseHandle(h);
            return h == nullptr;
        },
        5000));

    TempDir tmp;
    PROCESS_INFORMATION none{};
    EXPECT_FALSE(CreateProcessA((tmp / "missing").c_str(), nullptr, nullptr, nullptr, FALSE, 0,
                                nullptr, nullptr, nullptr, &none));
    EXPECT_EQ(none.hProcess, nullptr);
    DWORD pid = 0;
    // The pid is taken from the upper 32 bits of the handle, so no process 4321 needs to exist;
    // the 7 below stands for a window within it.
    EXPECT_EQ(GetWindowThreadProcessId((static_cast<HWND>(4321) << 32) | 7, &pid), 1u);
    EXPECT_EQ(pid, 4321u);
}

TEST(GetModuleFileName, GivesTheExecutableCutToTheBuffer) {
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    char buf[4096];
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, sizeof buf), exe.size());
    EXPECT_EQ(std::string(buf), exe);
    char small[5];
    // Five bytes hold four characters and the terminator, and the result is the number of
    // characters copied, not the size of the buffer.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 4u);
    EXPECT_EQ(std::string(small), exe.substr(0, 4));
}

} // namespace
