// main(): the application object, the close on signals, the socket server,
// then the program's WinMain with its command line.
#include "platform/ipc/remote.h"
#include "platform/win32.h"

#include <QApplication>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv::qt {
QApplication* StartApplication(int& argc, char** argv, const char* defaultPlatform);
void CloseOnSignals();
} // namespace zorv::qt

namespace {

// A relative path that names an existing file becomes absolute, so that a
// command line forwarded to a running instance means the same file.
std::string Argument(const char* arg) {
    std::string a = arg;
    struct stat st {};
    if (a.empty() || a[0] == '/' || stat(a.c_str(), &st) != 0) return a;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return a;
    std::string dir = cwd;
    while (a.rfind("./", 0) == 0)
        a.erase(0, 2);
    return dir == "/" ? "/" + a : dir + "/" + a;
}

} // namespace

int main(int argc, char** argv) {
    // Keep the original arguments: Qt removes the ones it understands.
    std::string cmdline;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) cmdline += ' ';
        cmdline += Argument(argv[i]);
    }
    // Wayland forbids programs to place their own windows; X11 (XWayland) lets them.
    static int qtArgc = 1;
    zorv::qt::StartApplication(qtArgc, argv, "xcb");
    zorv::qt::CloseOnSignals();
    zorv::ipc::StartServer();
    static char instance;
    int rc = WinMain(&instance, nullptr, cmdline.data(), SW_SHOWNORMAL);
    zorv::ipc::StopServer();
    return rc;
}
