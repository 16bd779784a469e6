#include "common/files.h"

#include "platform/runtime_dir.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zorv {

namespace {

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The folder of path and the prefix a sibling file of it takes.
struct Place {
    std::string folder, prefix, name;
};
Place PlaceOf(const std::string& path) {
    size_t sep = path.rfind('/');
    if (sep == std::string::npos) return {".", "", path};
    return {sep == 0 ? "/" : path.substr(0, sep), path.substr(0, sep + 1), path.substr(sep + 1)};
}

} // namespace

bool ReadRegularFile(const char* path, std::string& bytes) {
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    bytes.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool written = WriteAll(fd, bytes);
    if (::close(fd) != 0) written = false;
    return written;
}

bool ReplaceFileAtomically(const std::string& path, const std::string& bytes, unsigned mode) {
    Place place = PlaceOf(path);
    std::string tmp = place.prefix + "." + place.name + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    ok = ok && WriteAll(fd, bytes);
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        const int why = errno;
        ::unlink(tmp.c_str());
        errno = why;
        return false;
    }
    // The rename itself lasts only once the folder is on disk too.
    int dfd = ::open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// Every writer holds the lock while its temporary file exists, so one
// found under the lock was left by a writer that died mid-write.
namespace {

// Calls fn with each temporary that ReplaceFileAtomically made for path.
template <class Fn> void ForEachTemporary(const std::string& path, Fn fn) {
    Place place = PlaceOf(path);
    std::string prefix = "." + place.name + ".";
    DIR* d = ::opendir(place.folder.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        std::string_view name(e->d_name);
        if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) continue;
        fn(place.prefix + std::string(name));
    }
    ::closedir(d);
}

} // namespace

void RemoveStaleTemporaries(const std::string& path) {
    ForEachTemporary(path, [](const std::string& stale) {
        struct stat st {};
        if (::lstat(stale.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(stale.c_str());
    });
}

std::string LinkTarget(const std::string& path) {
    std::string at = path;
    // As many links as the kernel follows in one path.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        if (st.st_uid != ::getuid()) return "";
        std::string to(4096, '\0');
        ssize_t n = ::readlink(at.c_str(), to.data(), to.size());
        if (n <= 0 || static_cast<size_t>(n) >= to.size()) return "";
        to.resize(static_cast<size_t>(n));
        at = to.front() == '/' ? to : PlaceOf(at).prefix + to;
    }
    return "";
}

namespace {

using Clock = std::chrono::steady_clock;

// A holder that leaves the file alone this long is stuck; one that is
// replacing it is another program of ours saving, waited for up to kBusyWait.
constexpr auto kLockWait = std::chrono::milliseconds(1500);
constexpr auto kBusyWait = std::chrono::seconds(10);
constexpr auto kStuckFor = std::chrono::seconds(5);
// Until then a lock is tried once: one close makes many writes.
Clock::time_point g_stuckUntil;

// path's folder as the kernel names it, so that every way of reaching one
// file names one lock.
std::string RealPlace(const std::string& path) {
    Place place = PlaceOf(path);
    char* real = ::realpath(place.folder.c_str(), nullptr);
    if (!real) return path;
    std::string out = std::string(real) + "/" + place.name;
    std::free(real);
    return out;
}

// What changes whenever the file is replaced or written.
struct FileStamp {
    ino_t inode = 0;
    off_t size = -1;
    long long modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    return {st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec};
}

std::string LockName(const std::string& path) {
    // FNV-1a: a short, stable name for any path.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : RealPlace(path)) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char name[40];
    std::snprintf(name, sizeof name, "settings-%016llx.lock", static_cast<unsigned long long>(h));
    return name;
}

} // namespace

// A blocking wait on fd's lock, on a thread of its own so that the caller
// can give up on it; a lock taken after that is let go of at once.
struct LockWait {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false, got = false, abandoned = false;
};

WriteLock::WriteLock(const std::string& path) {
    std::optional<std::string> dir = platform::RuntimeDir();
    if (!dir) return;
    std::string lock = *dir + "/" + LockName(path);
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
    }
    if (errno != EWOULDBLOCK || Clock::now() < g_stuckUntil) return;
    // The kernel's queue of waiters, not a polling loop: a writer that
    // locks again at once cannot starve this one.
    auto wait = std::make_shared<LockWait>();
    int fd = fd_;
    std::thread([wait, fd] {
        int r;
        while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        std::lock_guard guard(wait->mu);
        wait->done = true;
        wait->got = r == 0;
        if (wait->abandoned) ::close(fd);
        wait->cv.notify_all();
    }).detach();
    std::unique_lock guard(wait->mu);
    const Clock::time_point start = Clock::now();
    Clock::time_point quietSince = start;
    FileStamp seen = StampOf(path);
    for (;;) {
        if (wait->cv.wait_for(guard, std::chrono::milliseconds(100), [&] { return wait->done; })) {
            held_ = wait->got;
            return;
        }
        const Clock::time_point now = Clock::now();
        // A temporary beside the file is a save under way (its flush to disk
        // can take seconds on a busy disk); a new file is one just made.
        bool saving = false;
        ForEachTemporary(path, [&](const std::string&) { saving = true; });
        if (FileStamp stamp = StampOf(path); saving || stamp != seen) {
            seen = stamp;
            quietSince = now;
        }
        if (now - quietSince >= kLockWait || now - start >= kBusyWait) break;
    }
    // The waiting thread owns the descriptor from here on.
    wait->abandoned = true;
    fd_ = -1;
    g_stuckUntil = Clock::now() + kStuckFor;
}

WriteLock::~WriteLock() {
    if (fd_ >= 0) ::close(fd_); // closing releases the lock
}

unsigned PermissionsOf(const std::string& path, unsigned fallback) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : fallback;
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Read from /proc rather than set and reset, which would race with other
// threads creating files.
unsigned NewFileMode() {
    unsigned mask = 022;
    if (FILE* in = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, in))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        std::fclose(in);
    }
    return 0666u & ~mask;
}

std::string ResolvedPath(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string out(real);
    std::free(real);
    return out;
}

std::string CurrentDirectory() {
    std::string dir(4096, '\0');
    if (!::getcwd(dir.data(), dir.size())) return "";
    dir.resize(dir.find('\0'));
    return dir;
}

} // namespace zorv
