#include "common/profile.h"
#include "common/settings_path.h"
#include "tests/support/support.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using zorv::test::ReadFile;
using zorv::test::TempDir;
using zorv::test::WriteFile;

namespace {

// "K" followed by n. Built by appending: GCC 12 at -O3 takes the inlined
// prepend of `"K" + std::to_string(n)` for an overlapping copy (-Wrestrict).
std::string Key(int n) {
    std::string key = "K";
    key += std::to_string(n);
    return key;
}

std::string Get(const std::string& file, const char* section, const char* key,
                const char* def = "DEF", DWORD size = 80) {
    char buf[256] = {};
    GetPrivateProfileStringA(section, key, def, buf, size, file.c_str());
    return buf;
}

struct ReadCase {
    const char* name;
    const char* file;
    const char* section;
    const char* key;
    const char* expected;
};

class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, ReadsAsTheProgramsExpect) {
    TempDir dir;
    std::string path = dir / "ZorvKP.cfg";
    WriteFile(path, GetParam().file);
    EXPECT_EQ(Get(path, GetParam().section, GetParam().key), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRead,
    ::testing::Values(
        ReadCase{"present", "[Config]\nA=1\n", "Config", "A", "1"},
        ReadCase{"missing_key_reads_default", "[Config]\nA=1\n", "Config", "B", "DEF"},
        ReadCase{"missing_section_reads_default", "[Other]\nA=1\n", "Config", "A", "DEF"},
        ReadCase{"present_empty_reads_empty", "[Config]\nA=\n", "Config", "A", ""},
        ReadCase{"names_match_without_case", "[CONFIG]\nlastdir=/m\n", "Config", "LastDir", "/m"},
        ReadCase{"blanks_around_are_ignored", "[Config]\n  A  =  x y  \n", "Config", "A", "x y"},
        ReadCase{"crlf_line_ends", "[Config]\r\nA=v\r\n", "Config", "A", "v"},
        ReadCase{"stray_crs_around_a_line", "[Config]\r\r\n\rA=v\r\r\n", "Config", "A", "v"},
        ReadCase{"key_of_another_section", "[ZorvQRT]\nA=q\n[Config]\nB=c\n", "Config", "A", "DEF"},
        ReadCase{"first_of_duplicates", "[Config]\nA=1\nA=2\n", "Config", "A", "1"},
        ReadCase{"comment_is_not_a_key", "[Config]\n;A=1\n", "Config", "A", "DEF"},
        ReadCase{"value_is_bytes", "[Config]\nA=\x83\x5C\x83\x67\n", "Config", "A",
                 "\x83\x5C\x83\x67"},
        ReadCase{"no_final_line_end", "[Config]\nA=last", "Config", "A", "last"}),
    [](const auto& info) { return info.param.name; });

TEST(Profile, MissingFileReadsDefaults) {
    TempDir dir;
    std::string path = dir / "none.cfg";
    EXPECT_EQ(Get(path, "Config", "A", "MPEGVideo"), "MPEGVideo");
    EXPECT_EQ(GetPrivateProfileIntA("Config", "A", 25, path.c_str()), 25u);
}

TEST(Profile, StringReadIsCutToBufferSizeMinusOne) {
    TempDir dir;
    std::string path = dir / "a.cfg";
    WriteFile(path, "[Config]\nA=abcdefghij\n");
    EXPECT_EQ(Get(path, "Config", "A", "", 5), "abcd");
    char buf[8];
    EXPECT_EQ(GetPrivateProfileStringA("Config", "A", "", buf, sizeof buf, path.c_str()), 7u);
    EXPECT_STREQ(buf, "abcdefg");
}

TEST(Profile, IntegerReads) {
    TempDir dir;
    std::string path = dir / "a.cfg";
    WriteFile(path, "[Config]\nA=640\nB=\nC=12abc\nD=-10\nE=x\nF=4294967296\nG= 7\n");
    const std::map<std::string, UINT> expected = {
        {"A", 640u}, {"B", 0u}, {"C", 12u}, {"D", 4294967286u}, {"E", 0u}, {"F", 0u}, {"G", 7u}};
    for (const auto& [key, value] : expected)
        EXPECT_EQ(GetPrivateProfileIntA("Config", key.c_str(), 99, path.c_str()), value) << key;
    EXPECT_EQ(GetPrivateProfileIntA("Config", "Missing", 99, path.c_str()), 99u);
}

struct WriteCase {
    const char* name;
    const char* before; // nullptr: no file
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

class ProfileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWrite, LeavesExactlyTheseBytes) {
    TempDir dir;
    std::string path = dir / "ZorvKP.cfg";
    if (GetParam().before) WriteFile(path, GetParam().before);
    EXPECT_TRUE(WritePrivateProfileStringA(GetParam().section, GetParam().key, GetParam().value,
                                           path.c_str()));
    EXPECT_EQ(ReadFile(path), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWrite,
    ::testing::Values(WriteCase{"creates_the_file", nullptr, "Config", "A", "1", "[Config]\nA=1\n"},
                      WriteCase{"replaces_a_value", "[Config]\nA=1\nB=2\n", "Config", "A", "9",
                                "[Config]\nA=9\nB=2\n"},
                      WriteCase{"keeps_the_key_spelling", "[config]\nlastDir=/a\n", "Config",
                                "LastDir", "/b", "[config]\nlastDir=/b\n"},
                      WriteCase{"adds_a_key_to_its_section", "[Config]\nA=1\n\n[ZorvQRT]\nB=2\n",
                                "Config", "C", "3", "[Config]\nA=1\nC=3\n\n[ZorvQRT]\nB=2\n"},
                      WriteCase{"adds_a_section", "[Config]\nA=1\n", "ZorvQRT", "FixPath", "0",
                                "[Config]\nA=1\n\n[ZorvQRT]\nFixPath=0\n"},
                      WriteCase{"writes_an_empty_value", "[Config]\nA=1\n", "Config", "A", "",
                                "[Config]\nA=\n"},
                      WriteCase{"null_value_deletes", "[ZorvQRT]\nFixPath=0\nPosition=1,2\n",
                                "ZorvQRT", "Position", nullptr, "[ZorvQRT]\nFixPath=0\n"},
                      WriteCase{"null_value_deletes_every_copy",
                                "[ZorvQRT]\nPosition=1,2\nFixPath=0\nposition=3,4\n", "ZorvQRT",
                                "Position", nullptr, "[ZorvQRT]\nFixPath=0\n"},
                      WriteCase{"deleting_a_missing_key_changes_nothing", "[ZorvQRT]\nA=1\n",
                                "ZorvQRT", "B", nullptr, "[ZorvQRT]\nA=1\n"},
                      WriteCase{"keeps_crlf_files_crlf", "[Config]\r\nA=1\r\n", "Config", "B", "2",
                                "[Config]\r\nA=1\r\nB=2\r\n"},
                      WriteCase{"keeps_comments", "; mine\n[Config]\n;note\nA=1\n", "Config", "A",
                                "2", "; mine\n[Config]\n;note\nA=2\n"}),
    [](const auto& info) { return info.param.name; });

// A write replaces the file (a new inode, renamed into place) only when it
// changes something: a program that closes writes every key it keeps, and
// the value a key already has is no change, whatever spelling the key has.
TEST(Profile, WritingTheValueAKeyHasLeavesTheFileAlone) {
    TempDir dir;
    const std::string path = dir / "ZorvKP.cfg";
    const std::string text = "[Config]\nlastDir=/a\n  Freeze=1\n";
    WriteFile(path, text);
    // Held open, the original cannot give its inode number to a new file.
    const int original = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(original, 0);
    auto replaced = [&] {
        struct stat held {
        }, now{};
        return ::fstat(original, &held) != 0 || ::stat(path.c_str(), &now) != 0 ||
               held.st_ino != now.st_ino || held.st_dev != now.st_dev;
    };
    EXPECT_TRUE(WritePrivateProfileStringA("Config", "LastDir", "/a", path.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("config", "Freeze", "1", path.c_str()));
    EXPECT_FALSE(replaced());
    EXPECT_EQ(ReadFile(path), text);
    EXPECT_TRUE(WritePrivateProfileStringA("Config", "Freeze", "0", path.c_str()));
    EXPECT_TRUE(replaced());
    EXPECT_EQ(ReadFile(path), "[Config]\nlastDir=/a\n  Freeze=0\n");
    ::close(original);
}

// Found by the fuzzer: a file with the key twice in one section kept the
// second copy after a delete, so the deleted key came back.
TEST(Profile, DeletedKeyStaysDeletedInAFileWithDuplicates) {
    TempDir dir;
    std::string path = dir / "ZorvKP.cfg";
    WriteFile(path,
              ReadFile(std::string(ZORV_SOURCE_DIR) + "/tests/common/fixtures/duplicate-key.cfg"));
    ASSERT_TRUE(WritePrivateProfileStringA("Config", "DeviceName", "x", path.c_str()));
    EXPECT_EQ(Get(path, "Config", "DeviceName"), "x");
    ASSERT_TRUE(WritePrivateProfileStringA("Config", "DeviceName", nullptr, path.c_str()));
    EXPECT_EQ(Get(path, "Config", "DeviceName", "gone"), "gone");
    EXPECT_EQ(Get(path, "Config", "LastDir"), "/home/unfig]");
}

// In a folder that cannot be written (root writes into any, so the check
// runs as an unprivileged user).
TEST(Profile, FailedWriteKeepsTheOldFile) {
    TempDir dir;
    std::string sub = dir / "ro";
    ::mkdir(sub.c_str(), 0700);
    std::string path = sub + "/ZorvKP.cfg";
    WriteFile(path, "[Config]\nA=1\n");
    EXPECT_TRUE(zorv::test::AsUnprivileged(dir.path(), [&] {
        ::chmod(sub.c_str(), 0500);
        const bool refused = !WritePrivateProfileStringA("Config", "A", "2", path.c_str());
        ::chmod(sub.c_str(), 0700);
        return refused && ReadFile(path) == "[Config]\nA=1\n";
    }));
}

// chmod 444 freezes the settings: a write fails, the file keeps its bytes
// and its inode, and stderr hears it once however many keys are written.
TEST(Profile, ReadOnlyFileIsAFailedWriteSaidOnce) {
    TempDir dir;
    std::string path = dir / "ZorvKP.cfg";
    WriteFile(path, "[Config]\nA=1\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(WritePrivateProfileStringA("Config", "A", "2", path.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("Config", "B", "3", path.c_str()));
    const std::string said = ::testing::internal::GetCapturedStderr();
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0444u);
    EXPECT_EQ(ReadFile(path), "[Config]\nA=1\n");
    EXPECT_NE(said.find(path + " is read-only"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    // Writing what it already holds is no write at all.
    EXPECT_TRUE(WritePrivateProfileStringA("Config", "A", "1", path.c_str()));
}

// A link someone else owns never carries our write anywhere: not to the
// file it names, and not in place of it.
TEST(Profile, NoWriteThroughAnotherUsersLink) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's link";
    std::optional<zorv::test::OtherUser> other = zorv::test::AnotherUser();
    ASSERT_TRUE(other);
    TempDir dir;
    std::string victim = dir / "profile";
    WriteFile(victim, "# mine\n");
    std::string link = dir / "ZorvKP.cfg";
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), other->uid, other->gid), 0);
    EXPECT_FALSE(WritePrivateProfileStringA("Config", "LastDir", "$(id)", link.c_str()));
    EXPECT_EQ(ReadFile(victim), "# mine\n");
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Two programs writing their own sections at the same moment must never
// lose each other's keys.
TEST(Profile, ConcurrentWritersLoseNothing) {
    TempDir dir;
    std::string path = dir / "ZorvKP.cfg";
    auto writer = [&](const char* section) {
        for (int i = 0; i < 200; ++i) {
            std::string key = Key(i);
            WritePrivateProfileStringA(section, key.c_str(), std::to_string(i).c_str(),
                                       path.c_str());
        }
        _exit(0);
    };
    pid_t a = fork();
    if (a == 0) writer("Config");
    pid_t b = fork();
    if (b == 0) writer("ZorvQRT");
    int st = 0;
    waitpid(a, &st, 0);
    waitpid(b, &st, 0);
    for (const char* section : {"Config", "ZorvQRT"})
        for (int i = 0; i < 200; ++i) {
            std::string key = Key(i);
            ASSERT_EQ(Get(path, section, key.c_str()), std::to_string(i)) << section << key;
        }
}

// A writer killed at any moment leaves a file that parses, with every key
// at its old or its new value.
TEST(Profile, KilledWriterLeavesOldOrNew) {
    TempDir dir;
    std::string path = dir / "ZorvKP.cfg";
    for (int i = 0; i < 50; ++i)
        WritePrivateProfileStringA("Config", Key(i).c_str(), "old", path.c_str());
    for (int round = 0; round < 5; ++round) {
        pid_t child = fork();
        if (child == 0) {
            for (int n = 0;; ++n)
                WritePrivateProfileStringA("Config", Key(n % 50).c_str(), n % 2 ? "new" : "old",
                                           path.c_str());
        }
        usleep(3000 + round * 2000);
        kill(child, SIGKILL);
        int st = 0;
        waitpid(child, &st, 0);
        for (int i = 0; i < 50; ++i) {
            std::string v = Get(path, "Config", Key(i).c_str());
            ASSERT_TRUE(v == "old" || v == "new") << "K" << i << " = " << v;
        }
    }
}

// A folder name with line breaks in it, written as LastDir, must not add a
// section or a key: what follows the first line end is left out.
TEST(Profile, WrittenTextsNeverStartALine) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    };
    const Case cases[] = {
        {"Config", "LastDir",
         "/m/evil\n[ZorvQRT]\nKPexit=0\nPosition=4000,4000\nX=", "[Config]\nLastDir=/m/evil\n"},
        {"Config", "LastDir", "/m/a\rb", "[Config]\nLastDir=/m/a\n"},
        {"Config", "Last\nDir", "/m", "[Config]\nLast=/m\n"},
        {"Con\r\nfig", "A", "1", "[Con]\nA=1\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string path = dir / "ZorvKP.cfg";
        EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, path.c_str()));
        EXPECT_EQ(ReadFile(path), c.after);
        EXPECT_EQ(Get(path, "ZorvQRT", "KPexit"), "DEF");
    }
    TempDir dir;
    std::string path = dir / "ZorvKP.cfg";
    EXPECT_FALSE(WritePrivateProfileStringA("Config", "\nKey", "1", path.c_str()));
    EXPECT_FALSE(zorv::test::FileExists(path));
}

// A FIFO, a folder or a file far too large to be settings reads as no file,
// at once, and is never replaced.
TEST(Profile, WhatIsNoSettingsFileReadsAsNoneAndStays) {
    TempDir dir;
    std::string fifo = dir / "fifo.cfg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string folder = dir / "folder.cfg";
    ::mkdir(folder.c_str(), 0700);
    std::string huge = dir / "huge.cfg";
    std::string hugeBytes = "[Config]\nA=1\n" + std::string(2 << 20, '\n');
    WriteFile(huge, hugeBytes);
    for (const std::string& path : {fifo, folder, huge}) {
        EXPECT_EQ(Get(path, "Config", "A"), "DEF") << path;
        EXPECT_FALSE(WritePrivateProfileStringA("Config", "A", "2", path.c_str())) << path;
    }
    struct stat st {};
    EXPECT_TRUE(::lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    EXPECT_EQ(ReadFile(huge), hugeBytes);
}

// Dotfile managers keep the file elsewhere and link it in: a write goes
// through the link, and the link stays.
// A section rewritten whole keeps its place, its blank separator and the
// file's line ends; the other sections keep their bytes.
TEST(Profile, ASectionEditedWholeLeavesTheRestAsItWas) {
    using Entries = std::vector<zorv::ProfileEntry>;
    const struct {
        const char* what;
        const char* before;
        Entries entries; // what the edit leaves
        const char* after;
        size_t read = 0; // entries the edit was given
    } cases[] = {
        {"in place",
         "[A]\nx=1\n\n[r]\nold=1\n;note\n\n[B]\ny=2\n",
         {{"k1", "v"}, {"k2", "w"}},
         "[A]\nx=1\n\n[r]\nk1=v\nk2=w\n\n[B]\ny=2\n",
         1},
        {"new, after a blank line",
         "[A]\r\nx=1\r\n",
         {{"k", "v"}},
         "[A]\r\nx=1\r\n\r\n[R]\r\nk=v\r\n"},
        {"left empty", "[R]\nk=v\n[A]\nx=1\n", {}, "[A]\nx=1\n", 1},
        {"texts cut at a line end", "", {{"k\nz", "v\r[X]"}, {"", "no key"}}, "[R]\nk=v\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir / "ZorvKP.cfg";
        if (*c.before) WriteFile(path, c.before);
        Entries seen;
        EXPECT_TRUE(zorv::EditProfileSection(path.c_str(), "R", [&](Entries& entries) {
            seen = entries;
            entries = c.entries;
        }));
        EXPECT_EQ(ReadFile(path), c.after);
        EXPECT_EQ(seen.size(), c.read);
        EXPECT_EQ(zorv::ReadProfileSection(path.c_str(), "R").size(),
                  std::count_if(c.entries.begin(), c.entries.end(),
                                [](const auto& e) { return !e.key.empty(); }));
    }
}

TEST(Profile, WritesThroughSymbolicLinks) {
    TempDir dir;
    std::string store = dir / "dotfiles";
    ::mkdir(store.c_str(), 0700);
    WriteFile(store + "/zorv.cfg", "[Config]\nA=1\n");
    std::string home = dir / "home";
    ::mkdir(home.c_str(), 0700);
    // A relative link to a link: both are followed.
    ASSERT_EQ(::symlink("../dotfiles/zorv.cfg", (home + "/middle.cfg").c_str()), 0);
    ASSERT_EQ(::symlink("middle.cfg", (home + "/ZorvKP.cfg").c_str()), 0);
    std::string path = home + "/ZorvKP.cfg";
    ASSERT_TRUE(WritePrivateProfileStringA("Config", "A", "2", path.c_str()));
    struct stat st {};
    ASSERT_TRUE(::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(store + "/zorv.cfg"), "[Config]\nA=2\n");
    EXPECT_EQ(Get(path, "Config", "A"), "2");

    std::string loop = dir / "loop.cfg";
    ASSERT_EQ(::symlink("loop.cfg", loop.c_str()), 0);
    EXPECT_FALSE(WritePrivateProfileStringA("Config", "A", "2", loop.c_str()));
}

// Anyone who can open the settings folder could once hold the writers'
// lock; now nobody but this user can, and even a writer of ours that
// never lets go delays a write by about a second.
TEST(Profile, NoLockHeldElsewhereStopsAWrite) {
    TempDir dir;
    std::string run = zorv::test::MakeRuntimeDir(dir);
    std::string path = dir / "ZorvKP.cfg";
    int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    ASSERT_TRUE(WritePrivateProfileStringA("Config", "A", "1", path.c_str()));
    // Every lock file there is, held from another open file.
    std::vector<int> held;
    for (const auto& e : std::filesystem::directory_iterator(run + "/zorv")) {
        int fd = ::open(e.path().c_str(), O_RDONLY);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) held.push_back(fd);
    }
    ASSERT_FALSE(held.empty()) << "the lock lives in the runtime folder";
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(WritePrivateProfileStringA("Config", Key(i).c_str(), "v", path.c_str()));
    EXPECT_EQ(Get(path, "Config", "K19"), "v");
    for (int fd : held)
        ::close(fd);
    ::close(folder);
}

TEST(SettingsPath, BesideAPortableCopyElseTheConfigFolder) {
    TempDir dir;
    std::string config = dir / "config";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // A folder that merely can be written is no portable copy.
    EXPECT_EQ(zorv::SettingsFilePathFor(dir / "ZorvKP"), config + "/zorv/ZorvKP.cfg");
    EXPECT_TRUE(zorv::test::FileExists(config + "/zorv"));
    // One that holds the settings file is.
    WriteFile(dir / "ZorvKP.cfg", "");
    EXPECT_EQ(zorv::SettingsFilePathFor(dir / "ZorvKP"), dir / "ZorvKP.cfg");
    // So is a build tree: the programs in bin/ beside CMake's cache.
    std::string bin = dir / "build/bin";
    std::filesystem::create_directories(bin);
    WriteFile(dir / "build/CMakeCache.txt", "");
    EXPECT_EQ(zorv::SettingsFilePathFor(bin + "/ZorvKP"), bin + "/ZorvKP.cfg");
    EXPECT_EQ(zorv::SettingsFilePathFor("/nonexistent-zorv/ZorvKP"), config + "/zorv/ZorvKP.cfg");
    // Through a link of this user's own to a file of its own, still portable.
    std::string linked = dir / "linked";
    ::mkdir(linked.c_str(), 0700);
    WriteFile(dir / "kept.cfg", "");
    ASSERT_EQ(::symlink((dir / "kept.cfg").c_str(), (linked + "/ZorvKP.cfg").c_str()), 0);
    EXPECT_EQ(zorv::SettingsFilePathFor(linked + "/ZorvKP"), linked + "/ZorvKP.cfg");

    // With no home at all, a private folder of this user's.
    const char* home = std::getenv("HOME");
    std::string saved = home ? home : "";
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    std::string own = zorv::SettingsFilePathFor("/nonexistent-zorv/ZorvKP");
    if (home) ::setenv("HOME", saved.c_str(), 1);
    ASSERT_FALSE(own.empty());
    std::string folder = own.substr(0, own.rfind('/'));
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_NE(folder.find(std::to_string(::getuid())), std::string::npos);
}

// A copy in a folder others can write to, or a settings file (or link)
// others own, is no portable copy: anyone could have planted it.
TEST(SettingsPath, APlantedFileIsNoPortableCopy) {
    TempDir dir;
    std::string config = dir / "config";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const bool root = ::geteuid() == 0;
    std::optional<zorv::test::OtherUser> other = zorv::test::AnotherUser();
    const struct {
        const char* name;
        mode_t folder;
        int given; // 0: nothing given away, 1: the file, 2: the link, 3: the link's target
    } cases[] = {
        {"sticky, open to all", 01777, 0},    {"group-writable", 0770, 0},
        {"writable by others", 0707, 0},      {"the file another user's", 0700, 1},
        {"the link another user's", 0700, 2}, {"the link's target another user's", 0700, 3},
    };
    int n = 0, unrun = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.given && (!root || !other)) {
            ++unrun;
            continue;
        }
        std::string folder = dir / ("copy" + std::to_string(++n));
        ::mkdir(folder.c_str(), 0700);
        std::string file = folder + "/ZorvKP.cfg", target = dir / ("target" + std::to_string(n));
        if (c.given >= 2) {
            WriteFile(target, "");
            ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);
        } else {
            WriteFile(file, "");
        }
        const std::string given = c.given == 3 ? target : file;
        if (c.given) {
            ASSERT_EQ(::lchown(given.c_str(), other->uid, other->gid), 0);
        }
        ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
        EXPECT_EQ(zorv::SettingsFilePathFor(folder + "/ZorvKP"), config + "/zorv/ZorvKP.cfg");
    }
    if (unrun) GTEST_SKIP() << unrun << " cases need root to give a file away";
}

} // namespace
