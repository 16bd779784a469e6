// Process-level services beside the application and its signals: starting
// a program and naming our own executable.
#include "platform/win32.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// WinExec's answers: above 31 is success.
constexpr UINT kStarted = 33;
constexpr UINT kFileNotFound = 2;
constexpr UINT kBadFormat = 11;

} // namespace

UINT WinExec(LPCSTR path, UINT /*show: the started program places its own windows*/) {
    if (!path || !*path) return kFileNotFound;
    struct stat st {};
    if (::stat(path, &st) != 0) return kFileNotFound;
    if (!S_ISREG(st.st_mode) || ::access(path, X_OK) != 0) return kBadFormat;

    // The path is the program itself: no shell, no arguments, nothing in it
    // is split or expanded.
    std::string program(path);
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return kBadFormat;
    // Waits for that child alone, so no zombie is left and nobody else's
    // waitpid loses a status.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return kStarted;
}

DWORD GetModuleFileNameA(HINSTANCE, LPSTR buf, DWORD size) {
    if (!buf || size == 0) return 0;
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n < 0) n = 0;
    DWORD len = std::min<DWORD>(static_cast<DWORD>(n), size - 1);
    std::memcpy(buf, exe, len);
    buf[len] = '\0';
    return len;
}
