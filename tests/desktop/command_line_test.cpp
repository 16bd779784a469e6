// The programs' command lines as a desktop passes them: --help and
// --version answer and do nothing else; file:// URIs name local files, at
// a first start and when forwarded by a second one.
#include "common/protocol.h"
#include "filer/ids.h"
#include "player/ids.h"
#include "tests/system/kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace zorv::test {
namespace {

namespace fs = std::filesystem;

constexpr int START_MS = 10000;
constexpr int PLAYER_FILE_NAME = player::ids::IDC_FILE_NAME;

struct Captured {
    int rc = -1;
    std::string out, err;
};

// Runs exe to its end in folder cwd, with stdout and stderr kept.
Captured RunCaptured(const std::string& exe, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, const std::string& cwd,
                     const TempDir& scratch) {
    const std::string outPath = scratch / "stdout", errPath = scratch / "stderr";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    SpawnStrings argv = SpawnArgv(exe, args);
    SpawnStrings envp = SpawnEnv(env);
    Captured r;
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data()) == 0) {
        // Bounded: a program that opened a window instead would never end.
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            usleep(10000);
        }
        if (r.rc == -1) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    posix_spawn_file_actions_destroy(&fa);
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    return r;
}

// A file:// URI for a local path, every byte outside the unreserved set
// percent-encoded, as file managers write them.
std::string FileUri(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

class CommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        kit_ = std::make_unique<Kit>(dir_.path());
        config_ = fs::path(home_.path()) / "config";
    }
    void TearDown() override {
        for (Process* p : {&player_, &filer_})
            p->Kill();
        if (uint64_t p = kit_->peer().Find(std::nullopt, std::string(PLAYER_TITLE)))
            ::kill(static_cast<pid_t>(p >> 32), SIGKILL);
    }
    std::map<std::string, std::string> Env() {
        auto env = kit_->Env();
        env["HOME"] = home_.path();
        env["XDG_CONFIG_HOME"] = config_.string();
        return env;
    }
    // Sockets in the runtime folder (besides the peer's own), and settings
    // anywhere they could go.
    size_t Sockets() {
        const fs::path d = fs::path(kit_->runtime()) / "zorv";
        if (!fs::exists(d)) return 0;
        return static_cast<size_t>(std::distance(fs::directory_iterator(d), {}));
    }
    // The portable copy's settings file is there from the start, empty.
    bool LeftAnything(size_t socketsBefore) {
        return Sockets() != socketsBefore || !ReadFile(kit_->settings()).empty() ||
               fs::exists(config_);
    }
    std::string PlayerFileName(uint64_t player) {
        return kit_->peer().Query(player, PLAYER_FILE_NAME, -1).text;
    }

    TempDir dir_, home_, scratch_;
    std::unique_ptr<Kit> kit_;
    fs::path config_;
    Process player_, filer_;
};

TEST_F(CommandLine, HelpAndVersionAnswerOnStdoutAndDoNothingElse) {
    struct Case {
        const char* program;
        const char* arg;
        std::vector<std::string> expected; // lines the answer must hold
    };
    const Case cases[] = {
        {"ZorvKP", "--version", {"ZorvKP " ZORV_VERSION}},
        {"ZorvQRT", "--version", {"ZorvQRT " ZORV_VERSION}},
        {"ZorvKP", "--help", {"Usage: ZorvKP [FILE]", "Space, K", "Ctrl+Q", "[Config]"}},
        {"ZorvQRT", "--help", {"Usage: ZorvQRT [LIST]", "Ctrl+P, F5", "Shift+F10", "[ZorvQRT]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arg);
        const size_t sockets = Sockets();
        Captured r = RunCaptured(dir_ / c.program, {c.arg}, Env(), scratch_.path(), scratch_);
        EXPECT_EQ(r.rc, 0);
        for (const std::string& line : c.expected)
            EXPECT_NE(r.out.find(line), std::string::npos) << "missing: " << line << "\n" << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(LeftAnything(sockets)) << "a window, a socket or settings were made";
    }
}

// With no X server to open, each program says so in one line and exits 1,
// having made nothing.
TEST_F(CommandLine, NoDisplayIsOneClearLineAndStatusOne) {
    const char* displays[] = {nullptr, "", ":4999"};
    for (const char* program : {"ZorvKP", "ZorvQRT"}) {
        for (const char* display : displays) {
            SCOPED_TRACE(std::string(program) + " DISPLAY=" + (display ? display : "(unset)"));
            auto env = Env();
            env.erase("QT_QPA_PLATFORM");
            env.erase("WAYLAND_DISPLAY");
            env.erase("DISPLAY");
            if (display) env["DISPLAY"] = display;
            const size_t sockets = Sockets();
            Captured r = RunCaptured(dir_ / program, {}, env, scratch_.path(), scratch_);
            EXPECT_EQ(r.rc, 1);
            EXPECT_EQ(r.err.rfind(std::string(program) + ": cannot open the X display", 0), 0u)
                << r.err;
            EXPECT_NE(r.err.find("; set DISPLAY"), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_FALSE(LeftAnything(sockets));
        }
    }
}

// A normal close is a success: each program ends with 0 (and with 1 only
// when it could not start, as above).
TEST_F(CommandLine, ANormalCloseEndsWithStatusZero) {
    player_ = Process(dir_ / "ZorvKP", {}, Env());
    filer_ = Process(dir_ / "ZorvQRT", {}, Env());
    const uint64_t player = kit_->WaitPlayer(START_MS);
    const uint64_t host = kit_->WaitFilerHost(START_MS);
    ASSERT_NE(player, 0u);
    ASSERT_NE(host, 0u);
    // The filer's "exit" option would close the player too: one at a time.
    ASSERT_TRUE(kit_->peer().Post(player, 0x0010 /* WM_CLOSE */, 0, 0));
    EXPECT_EQ(player_.Wait(START_MS), 0);
    ASSERT_TRUE(kit_->peer().Post(host, 0x0010 /* WM_CLOSE */, 0, 0));
    EXPECT_EQ(filer_.Wait(START_MS), 0);
}

// Qt's own options are Qt's, before the command line is joined: the file
// is what is left, and -platform chooses the platform (the DISPLAY given
// names no server, which the xcb platform would fail on).
TEST_F(CommandLine, QtTakesItsOwnOptions) {
    const std::string clip = scratch_ / "styled.mpg", list = scratch_ / "styled.QRT";
    fs::copy_file(MakeClip("mpg", 25), clip);
    WriteFile(list, ":::LIST\r\nd.mpg\r\ne.mpg\r\n");
    auto env = Env();
    env.erase("QT_QPA_PLATFORM");
    env.erase("WAYLAND_DISPLAY");
    env["DISPLAY"] = ":4999";
    player_ = Process(dir_ / "ZorvKP", {"-style", "Fusion", "-platform", "offscreen", clip}, env);
    filer_ = Process(dir_ / "ZorvQRT", {"--platform", "offscreen", "-reverse", list}, env);
    const uint64_t player = kit_->WaitPlayer(START_MS);
    const uint64_t dlg = kit_->WaitFilerDialog(START_MS);
    ASSERT_NE(player, 0u) << "the player did not start on the platform asked for";
    ASSERT_NE(dlg, 0u) << "the filer did not start on the platform asked for";
    EXPECT_TRUE(WaitFor([&] { return PlayerFileName(player) == "styled.mpg"; }, START_MS))
        << PlayerFileName(player);
    EXPECT_TRUE(WaitFor([&] { return kit_->peer().Query(dlg, IDC_LIST, -1).value == 2; }, START_MS))
        << kit_->peer().Query(dlg, IDC_LIST, -1).value;
}

// Without libmpv the player still starts, and a file it cannot play says
// which library is missing and which package brings it, on stderr (the
// error box shows the same text).
TEST_F(CommandLine, AMissingEngineNamesTheLibraryAndItsPackage) {
    const std::string clip = scratch_ / "clip.mpg", err = scratch_ / "player.err";
    fs::copy_file(MakeClip("mpg", 25), clip);
    auto env = Env();
    env["LD_PRELOAD"] = ZORV_NO_ENGINE;
    // A sanitized build's runtime would insist on coming first.
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=0";
    player_ =
        Process("/bin/sh", {"-c", "exec \"$0\" \"$1\" 2>\"$2\"", dir_ / "ZorvKP", clip, err}, env);
    const uint64_t player = kit_->WaitPlayer(START_MS);
    ASSERT_NE(player, 0u) << ReadFile(err);
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::string text = ReadFile(err);
            return text.find("libmpv.so.2") != std::string::npos &&
                   text.find("package libmpv2") != std::string::npos;
        },
        START_MS))
        << ReadFile(err);
    // The panel runs on, its file refused ("Unknown File" lasts until the
    // next poll, too short a time to be seen for sure).
    EXPECT_EQ(kit_->peer().Find(std::nullopt, std::string(PLAYER_TITLE)), player);
}

// A second start needs no display: it finds the running program over the
// socket, hands its command line over and ends, all before it would open
// one. Its DISPLAY names a server that nobody runs, so any attempt to
// connect would end it with status 1 and the file would not arrive.
TEST_F(CommandLine, SecondStartHandsOverWithoutOpeningTheDisplay) {
    const std::string clip = scratch_ / "second.mpg", list = scratch_ / "second.QRT";
    fs::copy_file(MakeClip("mpg", 25), clip);
    WriteFile(list, ":::LIST\r\nd.mpg\r\ne.mpg\r\n");
    player_ = Process(dir_ / "ZorvKP", {}, Env());
    filer_ = Process(dir_ / "ZorvQRT", {}, Env());
    const uint64_t player = kit_->WaitPlayer(START_MS);
    const uint64_t dlg = kit_->WaitFilerDialog(START_MS);
    ASSERT_NE(player, 0u);
    ASSERT_NE(dlg, 0u);
    auto env = Env();
    env.erase("QT_QPA_PLATFORM");
    env.erase("WAYLAND_DISPLAY");
    env["DISPLAY"] = ":4999";
    struct Case {
        const char* program;
        std::string arg;
        std::function<bool()> arrived;
    };
    const Case cases[] = {
        {"ZorvKP", clip, [&] { return PlayerFileName(player) == "second.mpg"; }},
        {"ZorvQRT", list, [&] { return kit_->peer().Query(dlg, IDC_LIST, -1).value == 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        Captured r = RunCaptured(dir_ / c.program, {c.arg}, env, scratch_.path(), scratch_);
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(WaitFor(c.arrived, START_MS));
    }
}

// Only the word alone asks: "./--help" is a file name like any other.
TEST_F(CommandLine, AFileNamedLikeAnOptionStaysReachable) {
    const std::string folder = scratch_ / "movies";
    fs::create_directories(folder);
    fs::copy_file(MakeClip("mpg", 25), folder + "/--help");
    // The relative name is made absolute against the folder it starts in.
    const fs::path here = fs::current_path();
    fs::current_path(folder);
    player_ = Process(dir_ / "ZorvKP", {"./--help"}, Env());
    fs::current_path(here);
    const uint64_t player = kit_->WaitPlayer(START_MS);
    ASSERT_NE(player, 0u);
    EXPECT_TRUE(WaitFor([&] { return PlayerFileName(player) == "--help"; }, START_MS))
        << PlayerFileName(player);
}

// Names with a blank and a multibyte character, encoded as a file manager
// encodes them.
TEST_F(CommandLine, PlayerTakesFileUrisAtFirstAndSecondStart) {
    const std::string folder = scratch_ / "my movies";
    fs::create_directories(folder);
    const std::string first = folder + "/caf\xC3\xA9 one.mpg", second = folder + "/100% two.avi";
    fs::copy_file(MakeClip("mpg", 25), first);
    fs::copy_file(MakeClip("avi", 25), second);

    player_ = Process(dir_ / "ZorvKP", {FileUri(first)}, Env());
    const uint64_t player = kit_->WaitPlayer(START_MS);
    ASSERT_NE(player, 0u);
    EXPECT_TRUE(WaitFor([&] { return PlayerFileName(player) == "caf\xC3\xA9 one.mpg"; }, START_MS))
        << PlayerFileName(player);

    Process again(dir_ / "ZorvKP", {"file://localhost" + FileUri(second).substr(7)}, Env());
    EXPECT_EQ(again.Wait(START_MS), 0);
    EXPECT_TRUE(WaitFor([&] { return PlayerFileName(player) == "100% two.avi"; }, START_MS))
        << PlayerFileName(player);
}

TEST_F(CommandLine, FilerTakesFileUrisAtFirstAndSecondStart) {
    const std::string folder = scratch_ / "my lists";
    fs::create_directories(folder);
    const std::string three = folder + "/three #1.QRT", two = folder + "/two.QRT";
    WriteFile(three, ":::LIST\r\na.mpg\r\nb.mpg\r\nc.mpg\r\n");
    WriteFile(two, ":::LIST\r\nd.mpg\r\ne.mpg\r\n");

    filer_ = Process(dir_ / "ZorvQRT", {FileUri(three)}, Env());
    const uint64_t dlg = kit_->WaitFilerDialog(START_MS);
    ASSERT_NE(dlg, 0u);
    auto count = [&] { return kit_->peer().Query(dlg, IDC_LIST, -1).value; };
    EXPECT_TRUE(WaitFor([&] { return count() == 3; }, START_MS)) << count();

    Process again(dir_ / "ZorvQRT", {FileUri(two)}, Env());
    EXPECT_EQ(again.Wait(START_MS), 0);
    EXPECT_TRUE(WaitFor([&] { return count() == 2; }, START_MS)) << count();
}

} // namespace
} // namespace zorv::test
