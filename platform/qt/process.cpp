// Process-level services beside the application and its signals: starting
// a program, watching a process, and naming our own executable.
#include "platform/win32.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// WinExec's answers: above 31 is success.
constexpr UINT kStarted = 33;
constexpr UINT kFileNotFound = 2;
constexpr UINT kBadFormat = 11;

// A process handle: the pid, and a pidfd on it where the kernel has them
// (a pidfd tells the end of that very process, even once its pid is reused).
struct ProcessHandle {
    pid_t pid = -1;
    int pidfd = -1;
};

int OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    // Opened close-on-exec by the kernel.
    long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) return static_cast<int>(fd);
#endif
    return -1;
}

// Without a pidfd: the pid still names a process that has not ended (a
// zombie has ended).
bool PidRuns(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno != EPERM) return false;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    size_t close = line.rfind(')');
    char state = 0;
    if (close == std::string::npos || std::sscanf(line.c_str() + close + 1, " %c", &state) != 1)
        return false;
    return state != 'Z' && state != 'X';
}

UINT CheckProgram(LPCSTR path) {
    if (!path || !*path) return kFileNotFound;
    struct stat st {};
    if (::stat(path, &st) != 0) return kFileNotFound;
    if (!S_ISREG(st.st_mode) || ::access(path, X_OK) != 0) return kBadFormat;
    return kStarted;
}

// Starts path itself with at most one argument: no shell, nothing in it is
// split or expanded. The child is reaped by a thread of its own, so no
// zombie is left and nobody else's waitpid loses a status; pidfd (when
// asked) is opened before that thread can reap it.
UINT Spawn(LPCSTR path, LPCSTR argument, pid_t* pidOut, int* pidfdOut) {
    UINT checked = CheckProgram(path);
    if (checked != kStarted) return checked;
    std::string program(path);
    std::string arg(argument ? argument : "");
    char* argv[] = {program.data(), arg.empty() ? nullptr : arg.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return kBadFormat;
    if (pidfdOut) *pidfdOut = OpenPidfd(pid);
    if (pidOut) *pidOut = pid;
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return kStarted;
}

} // namespace

UINT WinExec(LPCSTR path, UINT /*show: the started program places its own windows*/) {
    return Spawn(path, nullptr, nullptr, nullptr);
}

BOOL CreateProcessA(LPCSTR app, LPSTR cmdLine, void*, void*, BOOL, DWORD, void*, LPCSTR,
                    STARTUPINFOA*, PROCESS_INFORMATION* info) {
    auto* h = new ProcessHandle;
    if (Spawn(app, cmdLine, &h->pid, &h->pidfd) != kStarted) {
        delete h;
        return FALSE;
    }
    if (info) {
        info->hProcess = h;
        info->hThread = nullptr;
        info->dwProcessId = static_cast<DWORD>(h->pid);
        info->dwThreadId = 1;
    } else {
        CloseHandle(h);
    }
    return TRUE;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD pid) {
    if (pid == 0 || pid > 0x7FFFFFFF) return nullptr;
    auto p = static_cast<pid_t>(pid);
    int fd = OpenPidfd(p);
    if (fd < 0 && !PidRuns(p)) return nullptr;
    auto* h = new ProcessHandle;
    h->pid = p;
    h->pidfd = fd;
    return h;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs) {
    auto* h = static_cast<ProcessHandle*>(handle);
    if (!h) return WAIT_FAILED;
    if (h->pidfd >= 0) {
        pollfd p{h->pidfd, POLLIN, 0};
        int ms =
            timeoutMs == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(timeoutMs, 0x7FFFFFFF));
        int r;
        while ((r = ::poll(&p, 1, ms)) < 0 && errno == EINTR) {
        }
        if (r < 0) return WAIT_FAILED;
        return r > 0 ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
    // No pidfd: look every 10 ms.
    for (DWORD waited = 0;; waited += 10) {
        if (!PidRuns(h->pid)) return WAIT_OBJECT_0;
        if (timeoutMs != INFINITE && waited >= timeoutMs) return WAIT_TIMEOUT;
        ::usleep(10000);
    }
}

BOOL CloseHandle(HANDLE handle) {
    auto* h = static_cast<ProcessHandle*>(handle);
    if (!h) return FALSE;
    if (h->pidfd >= 0) ::close(h->pidfd);
    delete h;
    return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD pid) {
    if (pid) *pid = static_cast<DWORD>(hwnd >> 32);
    return hwnd ? 1 : 0;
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
