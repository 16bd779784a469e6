/*
 * Picks the per-user folder for this program's sockets and refuses it unless it is a real
 * directory, owned by this user and closed to everyone else. The path comes from the environment
 * alone; RuntimeDir then creates what is missing and returns the path only if the check passes.
 */
#include "platform/runtime_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv::platform {

namespace {

// $HOME/.cache/zorv when the home rule applies: no XDG_RUNTIME_DIR, a home.
std::optional<std::string> HomeCache() {
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    const char* home = std::getenv("HOME");
    // A relative XDG_RUNTIME_DIR counts as unset, the same test as in RuntimeDirPath, so both
    // agree on which rule applies.
    if ((base && base[0] == '/') || !home || home[0] != '/') return std::nullopt;
    return std::string(home) + "/.cache/zorv";
}

} // namespace

std::string WhyNotPrivate(const std::string& path) {
    struct stat st {};
    // lstat, not stat, so a link is seen itself rather than its target.
    if (::lstat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
    if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    if (st.st_uid != ::getuid()) return "it belongs to user " + std::to_string(st.st_uid);
    // Mode 0750 leaves 050 here and is refused as "mode 0750".
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string("others may use it (mode ") + mode + ")";
    }
    return "";
}

bool IsPrivateDir(const std::string& path) {
    return WhyNotPrivate(path).empty();
}

bool MakePrivateDir(const std::string& path) {
    ::mkdir(path.c_str(), 0700);
    // An existing folder makes mkdir fail harmlessly; this check alone decides.
    return IsPrivateDir(path);
}

std::string RuntimeDirPath() {
    if (const char* base = std::getenv("XDG_RUNTIME_DIR"); base && base[0] == '/')
        return std::string(base) + "/zorv";
    // One folder per machine, as a home may be shared between machines
    // and each one's sockets mean nothing on the others.
    if (std::optional<std::string> cache = HomeCache()) {
        char host[256] = {};
        // The last byte stays zero even if a long name is cut.
        if (::gethostname(host, sizeof host - 1) != 0 || !host[0]) std::strcpy(host, "localhost");
        return *cache + "/run-" + host;
    }
    return "/tmp/zorv-" + std::to_string(::getuid());
}

std::optional<std::string> RuntimeDir() {
    if (std::optional<std::string> cache = HomeCache()) {
        ::mkdir(cache->substr(0, cache->rfind('/')).c_str(), 0700);
        ::mkdir(cache->c_str(), 0700);
    }
    std::string dir = RuntimeDirPath();
    if (!MakePrivateDir(dir)) return std::nullopt;
    return dir;
}

} // namespace zorv::platform
