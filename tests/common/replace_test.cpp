// What the atomic replace asks of the disk, and in which order: the new
// bytes are flushed before the temporary is renamed over the file, so a
// crash just after the rename finds them, not an empty file. fsync and
// rename are this program's own here, recording each call before the
// kernel's.
#include "common/files.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

bool g_recording = false;
std::vector<std::string> g_calls;

std::string PathOfFd(int fd) {
    char path[4096];
    ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : "?";
}

} // namespace

extern "C" int fsync(int fd) {
    if (g_recording) g_calls.push_back("fsync " + PathOfFd(fd));
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to) {
    if (g_recording) g_calls.push_back(std::string("rename ") + from + " " + to);
    return static_cast<int>(::syscall(SYS_rename, from, to));
}

namespace {

TEST(AtomicReplace, FlushesTheNewBytesBeforeTheRename) {
    zorv::test::TempDir dir;
    const std::string path = dir / "ZorvKP.cfg";
    zorv::test::WriteFile(path, "old");
    g_calls.clear();
    g_recording = true;
    const bool replaced = zorv::ReplaceFileAtomically(path, "new", 0644);
    g_recording = false;
    ASSERT_TRUE(replaced);
    EXPECT_EQ(zorv::test::ReadFile(path), "new");

    std::string renamed, calls;
    size_t renameAt = g_calls.size();
    for (size_t i = 0; i < g_calls.size(); ++i) {
        calls += g_calls[i] + "\n";
        if (g_calls[i].rfind("rename ", 0) == 0 && renameAt == g_calls.size()) {
            renameAt = i;
            renamed = g_calls[i].substr(7, g_calls[i].find(' ', 7) - 7);
        }
    }
    ASSERT_LT(renameAt, g_calls.size()) << calls;
    EXPECT_EQ(g_calls[renameAt], "rename " + renamed + " " + path) << calls;
    bool flushedFirst = false;
    for (size_t i = 0; i < renameAt; ++i)
        flushedFirst = flushedFirst || g_calls[i] == "fsync " + renamed;
    EXPECT_TRUE(flushedFirst) << "the temporary was not flushed before its rename:\n" << calls;
    // And the folder after it, so the rename itself lasts.
    bool folderAfter = false;
    for (size_t i = renameAt + 1; i < g_calls.size(); ++i)
        folderAfter = folderAfter || g_calls[i] == "fsync " + dir.path();
    EXPECT_TRUE(folderAfter) << calls;
}

} // namespace
