#include "common/settings_path.h"

#include "common/files.h"
#include "common/paths.h"
#include "common/protocol.h"
#include "platform/runtime_dir.h"
#include "platform/win32.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv {

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The executables of a build lie in <build>/bin, beside CMake's cache.
bool IsBuildTree(const std::string& dir) {
    struct stat st {};
    return ::stat((DirectoryPart(dir) + "/CMakeCache.txt").c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

// A folder of this user's that nobody else can write to: in a shared one
// (sticky like /tmp, or group-writable) anyone could plant the file.
bool OwnFolder(const std::string& dir) {
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Nothing there yet, or this user's own file, reached through this
// user's own links only.
bool OwnFileAlong(const std::string& path) {
    const std::string end = LinkTarget(path);
    if (end.empty()) return false;
    struct stat st {};
    if (::lstat(end.c_str(), &st) != 0) return end == path || errno == ENOENT;
    return st.st_uid == ::getuid();
}

} // namespace

std::string SettingsFilePathFor(const std::string& exePath) {
    std::string dir = DirectoryPart(exePath);
    std::string beside = dir + "/" + SETTINGS_FILE;
    // A folder merely writable (~/.local/bin, /usr/bin for root) is no
    // portable copy: its settings would lie among other programs. Nor is
    // a file another user could have put there or pointed elsewhere.
    if (!dir.empty() && (Exists(beside) || IsBuildTree(dir)) && ::access(dir.c_str(), W_OK) == 0 &&
        OwnFolder(dir) && OwnFileAlong(beside))
        return beside;

    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.config";
    } else {
        // No home: a folder of this user's own that nobody else can
        // prepare or read, checked as the runtime folder is.
        std::string own = "/tmp/zorv-config-" + std::to_string(::getuid());
        return platform::MakePrivateDir(own) ? own + "/" + SETTINGS_FILE : "";
    }
    ::mkdir(base.c_str(), 0700);
    std::string folder = base + "/zorv";
    ::mkdir(folder.c_str(), 0700);
    return folder + "/" + SETTINGS_FILE;
}

std::string SettingsFilePath() {
    char exe[1024] = {};
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    return SettingsFilePathFor(exe);
}

} // namespace zorv
