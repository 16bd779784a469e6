// The shared settings file under closes that race, kills mid-write, and a
// settings folder that is full or cannot be written.
#include "common/protocol.h"
#include "filer/ids.h"
#include "platform/win32.h"
#include "player/ids.h"
#include "tests/system/kit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zorv::test {
namespace {

namespace fs = std::filesystem;

constexpr int START_MS = 10000;
constexpr int EXIT_MS = 10000;
// Both programs end with 0 after a normal close.
constexpr int PLAYER_EXIT = 0;
constexpr int FILER_EXIT = 0;

// Player check boxes (player/ids.h) whose keys a close writes.
constexpr int PLAYER_CHECKS[] = {player::ids::IDC_ONE_TIME /* ExeClose */, player::ids::IDC_FREEZE,
                                 player::ids::IDC_REPEAT, player::ids::IDC_CENTER /* ScrCenter */,
                                 player::ids::IDC_TOPMOST};
constexpr int FILER_CHECKS[] = {IDC_FIX, IDC_LOOP, IDC_ICON, IDC_EXIT};

// What is missing from the file for both programs' keys, "" when nothing.
std::string MissingKeys(const std::string& bytes) {
    std::string why;
    std::optional<Ini> ini = ParseSettings(bytes, &why);
    if (!ini) return why;
    std::string missing;
    for (const auto& [section, keys] :
         {std::pair{"Config", PlayerKeys()}, std::pair{"ZorvQRT", FilerKeys()}}) {
        auto it = ini->find(section);
        for (const std::string& k : keys)
            if (it == ini->end() || !it->second.count(k))
                missing.append(" ").append(section).append(".").append(k);
    }
    return missing;
}

// A settings file in which every key of both programs holds a value other
// than its default, plus keys the programs read but never write.
std::string OldSettings() {
    return "[Config]\n"
           "DeviceName=MPEGVideo\nPosition=0\nRefresh=25\nExeClose=0\nFreeze=1\nRepeat=0\n"
           "ScrCenter=0\nScrClose=0\nScrMode=3\nFixHight=480\nScrRecio=4:3\nScrJustRight=0\n"
           "ScrPogitionX=12\nScrPogitionY=34\nHoldSpeed=0\nSpeedRate=1500\nTopMost=0\nMove=1\n"
           "LastDir=/old/dir\nErrorMsg=0\n"
           "\n"
           "[ZorvQRT]\n"
           "FixPath=1\nEndless=0\nKPicon=1\nKPexit=0\nPosition=10,20\n";
}

std::string Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string() + ":" +
                        std::to_string(e.is_regular_file() ? e.file_size() : 0));
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names)
        out += n + " ";
    return out;
}

// Temporary files of interrupted saves lying beside the settings file.
int Temporaries(const std::string& folder) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder))
        n += e.path().filename().string().rfind(".ZorvKP.cfg.", 0) == 0;
    return n;
}

// ---------------------------------------------------------------- closing together

// One pair of programs closed at the same moment, rounds times; returns
// what went wrong, "" when every round kept both sections whole.
std::string CloseTogether(Kit& kit, int rounds) {
    for (int round = 0; round < rounds; ++round) {
        std::string where = "round " + std::to_string(round) + ": ";
        WriteFile(kit.settings(), "");
        Process player = kit.StartPlayer();
        Process filer = kit.StartFiler();
        uint64_t panel = kit.WaitPlayer(START_MS);
        uint64_t host = kit.WaitFilerHost(START_MS);
        if (!panel || !host) return where + "a program did not start";
        // Either may go first.
        if (round % 2) std::swap(panel, host);
        kit.peer().Post(panel, WM_CLOSE, 0, 0);
        kit.peer().Post(host, WM_CLOSE, 0, 0);
        if (player.Wait(EXIT_MS) != PLAYER_EXIT || filer.Wait(EXIT_MS) != FILER_EXIT)
            return where + "a program did not close cleanly";
        if (std::string m = MissingKeys(ReadFile(kit.settings())); !m.empty())
            return where + "missing" + m;
    }
    return "";
}

TEST(ClosingTogether, BothSectionsKeepEveryKey) {
    // 5 pairs side by side, 10 rounds each.
    constexpr int PAIRS = 5, ROUNDS = 10;
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<std::unique_ptr<Kit>> kits;
    for (int i = 0; i < PAIRS; ++i) {
        dirs.push_back(std::make_unique<TempDir>());
        kits.push_back(std::make_unique<Kit>(dirs.back()->path()));
    }
    std::vector<std::string> results(PAIRS);
    std::vector<std::thread> threads;
    for (int i = 0; i < PAIRS; ++i)
        threads.emplace_back([&, i] { results[i] = CloseTogether(*kits[i], ROUNDS); });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < PAIRS; ++i)
        EXPECT_EQ(results[i], "") << "pair " << i;
}

// ---------------------------------------------------------------- killed mid-write

struct Program {
    const char* name;
    bool player;
    const char* section;
};

void PrintTo(const Program& p, std::ostream* os) {
    *os << p.name;
}

class KilledWhileSaving : public ::testing::TestWithParam<Program> {
  protected:
    void SetUp() override { kit_ = std::make_unique<Kit>(dir_.path()); }

    // Starts the program on the old file, changes every check box it
    // saves, and asks it to close.
    Process StartChangeAndClose() {
        WriteFile(kit_->settings(), OldSettings());
        const Program& p = GetParam();
        Process proc = p.player ? kit_->StartPlayer() : kit_->StartFiler();
        uint64_t dlg = p.player ? kit_->WaitPlayer(START_MS) : kit_->WaitFilerDialog(START_MS);
        EXPECT_NE(dlg, 0u);
        if (p.player) {
            for (int id : PLAYER_CHECKS)
                EXPECT_TRUE(kit_->Toggle(dlg, id)) << id;
        } else {
            for (int id : FILER_CHECKS)
                EXPECT_TRUE(kit_->Toggle(dlg, id)) << id;
        }
        uint64_t target = p.player ? dlg : kit_->WaitFilerHost(START_MS);
        kit_->peer().Post(target, WM_CLOSE, 0, 0);
        return proc;
    }

    TempDir dir_;
    std::unique_ptr<Kit> kit_;
};

TEST_P(KilledWhileSaving, EveryKeyHoldsItsOldOrNewValue) {
    const Program& p = GetParam();
    std::optional<Ini> before = ParseSettings(OldSettings());
    ASSERT_TRUE(before);

    // A clean close gives the new values, and how long a close takes.
    auto t0 = std::chrono::steady_clock::now();
    Process clean = StartChangeAndClose();
    ASSERT_EQ(clean.Wait(EXIT_MS), p.player ? PLAYER_EXIT : FILER_EXIT);
    int closeMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count());
    std::string why;
    std::optional<Ini> after = ParseSettings(ReadFile(kit_->settings()), &why);
    ASSERT_TRUE(after) << why;
    int changed = 0;
    for (const auto& [key, value] : (*after)[p.section])
        changed += (*before)[p.section][key] != value;
    ASSERT_GE(changed, 4) << "the close changes several keys";

    // Kills at random moments after the close request, drawn from a window
    // that closes in on the save: a kill that left only old values came too
    // early, one that left only new values too late. A kill between two
    // writes is what this proves, so the rounds go on until some have been.
    std::mt19937 rng(12345);
    int earlyUs = 0, lateUs = std::max(closeMs, 50) * 1000;
    constexpr int MIN_ROUNDS = 20, MAX_ROUNDS = 200, WANT_MIXED = 3;
    int mixed = 0, round = 0;
    for (; round < MIN_ROUNDS || (mixed < WANT_MIXED && round < MAX_ROUNDS); ++round) {
        // Never narrower than 2 ms: start-up times differ from round to round.
        if (lateUs - earlyUs < 2000) {
            earlyUs = std::max(0, earlyUs - 1000);
            lateUs += 1000;
        }
        const int delay = std::uniform_int_distribution<int>(earlyUs, lateUs)(rng);
        Process proc = StartChangeAndClose();
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        proc.Kill(SIGKILL);
        ASSERT_TRUE(proc.Wait(EXIT_MS));

        std::string bytes = ReadFile(kit_->settings());
        std::optional<Ini> ini = ParseSettings(bytes, &why);
        ASSERT_TRUE(ini) << "round " << round << ": " << why << "\n" << bytes;
        bool anyNew = false, anyOld = false;
        for (const char* section : {"Config", "ZorvQRT"}) {
            std::map<std::string, std::string> want = (*before)[section];
            for (const auto& [k, v] : (*after)[section])
                want.emplace(k, v);
            const auto& got = (*ini)[section];
            EXPECT_EQ(got.size(), want.size()) << "round " << round << " [" << section << "]";
            for (const auto& [key, oldValue] : want) {
                auto it = got.find(key);
                ASSERT_NE(it, got.end()) << "round " << round << ": " << key << " lost";
                const std::string& newValue =
                    (*after)[section].count(key) ? (*after)[section][key] : oldValue;
                EXPECT_TRUE(it->second == oldValue || it->second == newValue)
                    << "round " << round << ": " << key << "=" << it->second;
                if (oldValue != newValue) (it->second == newValue ? anyNew : anyOld) = true;
            }
        }
        if (anyNew && anyOld)
            ++mixed;
        else if (anyNew)
            lateUs = delay;
        else
            earlyUs = delay;
        // A kill may leave its own temporary file; the next save clears it.
        EXPECT_LE(Temporaries(dir_.path()), 1) << "round " << round;
    }
    EXPECT_GE(mixed, WANT_MIXED) << "kills that landed mid-save, of " << round;
    std::printf("%d of %d kills landed mid-save\n", mixed, round);
}

INSTANTIATE_TEST_SUITE_P(Programs, KilledWhileSaving,
                         ::testing::Values(Program{"Player", true, "Config"},
                                           Program{"Filer", false, "ZorvQRT"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- odd settings files

class OddSettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(dir_ / "programs");
        kit_ = std::make_unique<Kit>(dir_ / "programs");
    }

    // Starts both, changes a check box in each, and closes them (together,
    // or the player first); true when both ended by themselves.
    bool RunAndClose(bool together = true) {
        Process player = kit_->StartPlayer();
        Process filer = kit_->StartFiler();
        uint64_t panel = kit_->WaitPlayer(START_MS);
        uint64_t dlg = kit_->WaitFilerDialog(START_MS);
        if (!panel || !dlg) return false;
        EXPECT_TRUE(kit_->Toggle(panel, player::ids::IDC_FREEZE));
        EXPECT_TRUE(kit_->Toggle(dlg, IDC_FIX));
        kit_->peer().Post(panel, WM_CLOSE, 0, 0);
        if (!together && player.Wait(EXIT_MS) != PLAYER_EXIT) return false;
        kit_->peer().Post(kit_->WaitFilerHost(START_MS), WM_CLOSE, 0, 0);
        return player.Wait(EXIT_MS) == PLAYER_EXIT && filer.Wait(EXIT_MS) == FILER_EXIT;
    }

    TempDir dir_;
    std::unique_ptr<Kit> kit_;
};

// Anyone who can open the programs' folder (a home at 0755, a copy in
// /opt) can lock it; the programs' closes do not wait for them.
TEST_F(OddSettingsFile, AFolderLockedByAnyoneElseStallsNoClose) {
    int folder = ::open(kit_->folder().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    EXPECT_TRUE(RunAndClose());
    ::close(folder);
    std::optional<Ini> ini = ParseSettings(ReadFile(kit_->settings()));
    ASSERT_TRUE(ini);
    EXPECT_EQ((*ini)["Config"]["Freeze"], "1");
    EXPECT_EQ((*ini)["ZorvQRT"]["FixPath"], "1");
}

// A writer of ours that never lets go of the lock (stopped mid-write)
// costs a close a second or two, not the settings.
TEST_F(OddSettingsFile, ALockThatIsNeverReleasedStallsNoClose) {
    ASSERT_TRUE(RunAndClose());
    std::vector<int> held;
    for (const auto& e : fs::directory_iterator(kit_->runtime() + "/zorv")) {
        int fd = ::open(e.path().c_str(), O_RDONLY);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) held.push_back(fd);
    }
    ASSERT_FALSE(held.empty());
    EXPECT_TRUE(RunAndClose(false));
    for (int fd : held)
        ::close(fd);
    std::optional<Ini> ini = ParseSettings(ReadFile(kit_->settings()));
    ASSERT_TRUE(ini);
    EXPECT_EQ((*ini)["Config"]["Freeze"], "0") << "the second run toggled it back";
    EXPECT_EQ((*ini)["ZorvQRT"]["FixPath"], "0");
}

TEST_F(OddSettingsFile, AFifoStallsNeitherStartNorCloseAndStays) {
    fs::remove(kit_->settings());
    ASSERT_EQ(::mkfifo(kit_->settings().c_str(), 0600), 0);
    EXPECT_TRUE(RunAndClose());
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(kit_->settings())));
}

// Dotfile managers link the file in; the link stays and the file it names
// gets both programs' keys.
TEST_F(OddSettingsFile, ASymbolicLinkIsWrittenThrough) {
    fs::create_directory(dir_ / "dotfiles");
    WriteFile(dir_ / "dotfiles/zorv.cfg", OldSettings());
    fs::remove(kit_->settings());
    fs::create_symlink("../dotfiles/zorv.cfg", kit_->settings());
    EXPECT_TRUE(RunAndClose());
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(kit_->settings())));
    std::string bytes = ReadFile(dir_ / "dotfiles/zorv.cfg");
    EXPECT_EQ(MissingKeys(bytes), "");
    std::optional<Ini> ini = ParseSettings(bytes);
    ASSERT_TRUE(ini);
    EXPECT_EQ((*ini)["Config"]["Freeze"], "0") << "toggled from the old file's 1";
    EXPECT_EQ((*ini)["ZorvQRT"]["FixPath"], "0");
    EXPECT_EQ(Temporaries(kit_->folder()) + Temporaries(dir_ / "dotfiles"), 0);
}

// ---------------------------------------------------------------- a folder that takes nothing

// A tmpfs mounted by the test over a folder of its own, unmounted at the end.
class Mounted {
  public:
    explicit Mounted(const std::string& at, const std::string& options) : at_(at) {
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~Mounted() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool ok() const { return mounted_; }
    bool Remount(unsigned long flags, const std::string& options) {
        return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | flags, options.c_str()) == 0;
    }

  private:
    std::string at_;
    bool mounted_ = false;
};

// Room for the programs, whatever the build makes of them (a sanitizer
// build is several times larger), and a few megabytes more.
std::string TmpfsOptions() {
    uintmax_t bytes = 8u << 20;
    for (const char* name : {"ZorvKP", "ZorvQRT"}) {
        std::error_code ec;
        uintmax_t size = fs::file_size(fs::path(ZORV_BIN_DIR) / name, ec);
        if (!ec) bytes += size;
    }
    return "size=" + std::to_string(bytes) + ",mode=0755";
}

class SettingsFolder : public ::testing::Test {
  protected:
    // The programs and the old file on a small tmpfs of their own.
    void Mount() {
        folder_ = dir_ / "programs";
        fs::create_directory(folder_);
        mount_ = std::make_unique<Mounted>(folder_, TmpfsOptions());
        if (!mount_->ok()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
        kit_ = std::make_unique<Kit>(folder_);
        WriteFile(kit_->settings(), OldSettings());
    }

    // Starts both, changes a check box in each, closes the filer, which
    // closes the player; both must end by themselves, so no box was shown.
    void RunAndClose(const std::map<std::string, std::string>& env) {
        Process player = kit_->StartPlayer({}, env);
        Process filer = kit_->StartFiler({}, env);
        uint64_t panel = kit_->WaitPlayer(START_MS);
        uint64_t dlg = kit_->WaitFilerDialog(START_MS);
        ASSERT_NE(panel, 0u);
        ASSERT_NE(dlg, 0u);
        EXPECT_TRUE(kit_->Toggle(panel, PLAYER_CHECKS[0]));
        EXPECT_TRUE(kit_->Toggle(dlg, IDC_LOOP));
        kit_->peer().Post(panel, WM_CLOSE, 0, 0);
        kit_->peer().Post(kit_->WaitFilerHost(START_MS), WM_CLOSE, 0, 0);
        EXPECT_EQ(player.Wait(EXIT_MS), PLAYER_EXIT) << "the player closes by itself";
        EXPECT_EQ(filer.Wait(EXIT_MS), FILER_EXIT) << "the filer closes by itself";
    }

    TempDir dir_;
    std::string folder_;
    std::unique_ptr<Mounted> mount_;
    std::unique_ptr<Kit> kit_;
};

TEST_F(SettingsFolder, FullChangesNothingOnDisk) {
    Mount();
    if (IsSkipped()) return;
    // Fill what is left, to the last block.
    {
        std::string block(4096, 'x');
        FILE* f = std::fopen((folder_ + "/filler").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
        }
        std::fclose(f);
    }
    std::string listing = Listing(folder_);
    RunAndClose({});
    EXPECT_EQ(ReadFile(kit_->settings()), OldSettings());
    EXPECT_EQ(Listing(folder_), listing);
}

TEST_F(SettingsFolder, ReadOnlyKeepsTheOldFileAndClosesNormally) {
    Mount();
    if (IsSkipped()) return;
    ASSERT_TRUE(mount_->Remount(MS_RDONLY, TmpfsOptions()));
    ASSERT_NE(::access(folder_.c_str(), W_OK), 0) << "not even root writes here";
    TempDir config;
    RunAndClose({{"XDG_CONFIG_HOME", config.path()}});
    EXPECT_EQ(ReadFile(kit_->settings()), OldSettings());
    // The settings went to the configuration folder instead, every key.
    EXPECT_EQ(MissingKeys(ReadFile(config / "zorv/ZorvKP.cfg")), "");
}

} // namespace
} // namespace zorv::test
