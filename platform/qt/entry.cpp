// main(): --help and --version, Qt's own options apart, then the program's
// WinMain with its command line. The application object, the close on signals and the socket server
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
#include <vector>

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

// The options every Qt program takes (-style Fusion, -platform offscreen,
// ...), with one dash or two; those of the first list take the next
// argument as their value, and -name=value forms are Qt's too.
constexpr const char* kQtValueOptions[] = {"platform",
                                           "platformpluginpath",
                                           "platformtheme",
                                           "plugin",
                                           "qwindowgeometry",
                                           "geometry",
                                           "qwindowtitle",
                                           "title",
                                           "qwindowicon",
                                           "icon",
                                           "session",
                                           "display",
                                           "name",
                                           "visual",
                                           "style",
                                           "stylesheet"};
constexpr const char* kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// 2 for an option with its value, 1 for a flag or a name=value option, 0 for
// an argument of the program's own.
int QtOptionSize(const char* arg) {
    if (arg[0] != '-') return 0;
    const char* name = arg[1] == '-' ? arg + 2 : arg + 1;
    const char* eq = std::strchr(name, '=');
    const size_t n = eq ? static_cast<size_t>(eq - name) : std::strlen(name);
    for (const char* o : kQtValueOptions)
        if (std::strlen(o) == n && std::strncmp(o, name, n) == 0) return eq ? 1 : 2;
    if (eq) return std::strncmp(name, "qmljsdebugger", n) == 0 && n == 13 ? 1 : 0;
    for (const char* o : kQtFlags)
        if (std::strcmp(o, name) == 0) return 1;
    return 0;
}

// Qt's options go to Qt, as if Qt had taken them from the command line
// itself; the rest, joined by blanks, is the program's. "--" ends Qt's
// options (a file named "-style" is also reachable as "./-style").
std::string SplitCommandLine(int argc, char** argv, std::vector<char*>& qtArgs) {
    qtArgs.assign(argv, argv + 1);
    std::string cmdline;
    bool own = false;
    for (int i = 1; i < argc; ++i) {
        if (!own && std::strcmp(argv[i], "--") == 0) {
            own = true;
            continue;
        }
        const int size = own ? 0 : QtOptionSize(argv[i]);
        if (size > 0) {
            for (int k = 0; k < size && i + k < argc; ++k)
                qtArgs.push_back(argv[i + k]);
            i += size - 1;
            continue;
        }
        if (!cmdline.empty()) cmdline += ' ';
        cmdline += Argument(argv[i]);
    }
    qtArgs.push_back(nullptr);
    return cmdline;
}

} // namespace

int main(int argc, char** argv) {
    if (AnswerInfoRequest(argc, argv)) return 0;
    static std::vector<char*> qtArgs;
    std::string cmdline = SplitCommandLine(argc, argv, qtArgs);
    // Wayland forbids programs to place their own windows; X11 (XWayland) lets them.
    static int qtArgc = static_cast<int>(qtArgs.size()) - 1;
    zorv::qt::DeferApplication(qtArgc, qtArgs.data(), "xcb");
    static char instance;
    int rc = WinMain(&instance, nullptr, cmdline.data(), SW_SHOWNORMAL);
    zorv::ipc::StopServer();
    return rc;
}
