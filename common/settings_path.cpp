#include "common/settings_path.h"

#include "common/paths.h"
#include "common/protocol.h"
#include "platform/win32.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv {

std::string SettingsFilePathFor(const std::string& exePath) {
    std::string dir = DirectoryPart(exePath);
    if (!dir.empty() && ::access(dir.c_str(), W_OK) == 0) return dir + "/" + SETTINGS_FILE;

    // An installed build cannot write beside its executable: keep the
    // settings in the user's configuration folder instead of losing them.
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.config";
    } else {
        base = "/tmp";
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
