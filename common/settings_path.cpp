#include "common/settings_path.h"

#include "common/paths.h"
#include "common/protocol.h"
#include "platform/runtime_dir.h"
#include "platform/win32.h"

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

} // namespace

std::string SettingsFilePathFor(const std::string& exePath) {
    std::string dir = DirectoryPart(exePath);
    std::string beside = dir + "/" + SETTINGS_FILE;
    // A folder merely writable (~/.local/bin, /usr/bin for root) is no
    // portable copy: its settings would lie among other programs.
    if (!dir.empty() && (Exists(beside) || IsBuildTree(dir)) && ::access(dir.c_str(), W_OK) == 0)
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
