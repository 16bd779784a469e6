#include "common/user_dirs.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv {
namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Only an absolute folder counts: a relative one would depend on where
// the program happened to be started.
std::string Absolute(std::string path) {
    return !path.empty() && path.front() == '/' ? path : "";
}

} // namespace

bool IsWritableFolder(const std::string& folder) {
    struct stat st {};
    return !folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string UserDirsValue(const std::string& line, const std::string& key,
                          const std::string& home) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, key.size(), key) != 0) return "";
    at += key.size();
    if (line.compare(at, 2, "=\"") != 0) return "";
    at += 2;
    size_t end = line.find('"', at);
    if (end == std::string::npos) return "";
    std::string value = line.substr(at, end - at);
    // The format allows "$HOME/..." or an absolute path, nothing else.
    if (value.rfind("$HOME", 0) == 0) {
        if (home.empty()) return "";
        value = home + value.substr(5);
    }
    // Set to the home folder itself, the folder is switched off.
    while (value.size() > 1 && value.back() == '/')
        value.pop_back();
    if (value == home) return "";
    return Absolute(value);
}

std::string PicturesFolder() {
    if (std::string env = Absolute(Env("XDG_PICTURES_DIR")); !env.empty()) return env;
    const std::string home = Env("HOME");
    std::string config = Absolute(Env("XDG_CONFIG_HOME"));
    if (config.empty() && !home.empty()) config = home + "/.config";
    if (config.empty()) return "";
    FILE* f = std::fopen((config + "/user-dirs.dirs").c_str(), "r");
    if (!f) return "";
    std::string found;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, f)) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (std::string v = UserDirsValue(line, "XDG_PICTURES_DIR", home); !v.empty()) found = v;
    }
    std::fclose(f);
    return found;
}

} // namespace zorv
