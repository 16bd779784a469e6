#include "platform/runtime_dir.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv::platform {

bool IsPrivateDir(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

bool MakePrivateDir(const std::string& path) {
    ::mkdir(path.c_str(), 0700);
    return IsPrivateDir(path);
}

std::optional<std::string> RuntimeDir() {
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    std::string dir = base && base[0] == '/' ? std::string(base) + "/zorv"
                                             : "/tmp/zorv-" + std::to_string(::getuid());
    if (!MakePrivateDir(dir)) return std::nullopt;
    return dir;
}

} // namespace zorv::platform
