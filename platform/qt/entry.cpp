// main(): --help and --version, then the program's WinMain with its command
// line. The application object, the close on signals and the socket server
// come with the program's first window (or timer, or metrics): a second
// start that finds the running instance over the socket, stores its command
// line there and posts to it ends without ever opening the display.
#include "platform/ipc/remote.h"
#include "platform/win32.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv::qt {
void DeferApplication(int& argc, char** argv, const char* defaultPlatform);
const ProgramInfo* RegisteredProgram();
std::string LocalPathOfFileUri(const std::string& arg);
} // namespace zorv::qt

namespace {

// A file:// URI (as file managers and launchers pass one) is taken as its
// local path. A relative path that names an existing file becomes
// absolute, so that a command line forwarded to a running instance means
// the same file.
std::string Argument(const char* arg) {
    std::string a = zorv::qt::LocalPathOfFileUri(arg);
    struct stat st {};
    if (a.empty() || a[0] == '/' || stat(a.c_str(), &st) != 0) return a;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return a;
    std::string dir = cwd;
    while (a.rfind("./", 0) == 0)
        a.erase(0, 2);
    return dir == "/" ? "/" + a : dir + "/" + a;
}

// "--help" or "--version" alone: the answer on stdout, and nothing else
// happens (no window, no socket, no settings). A file of that name is
// still reachable as "./--help".
bool AnswerInfoRequest(int argc, char** argv) {
    const ProgramInfo* info = zorv::qt::RegisteredProgram();
    if (!info || argc != 2) return false;
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(info->usage, stdout);
    } else if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", info->name, info->version);
    } else {
        return false;
    }
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (AnswerInfoRequest(argc, argv)) return 0;
    // Keep the original arguments: Qt removes the ones it understands.
    std::string cmdline;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) cmdline += ' ';
        cmdline += Argument(argv[i]);
    }
    // Wayland forbids programs to place their own windows; X11 (XWayland) lets them.
    static int qtArgc = 1;
    zorv::qt::DeferApplication(qtArgc, argv, "xcb");
    static char instance;
    int rc = WinMain(&instance, nullptr, cmdline.data(), SW_SHOWNORMAL);
    zorv::ipc::StopServer();
    return rc;
}
