// The reference for the player's idle cost: a bare Qt window whose 25 ms
// timer does nothing. What this costs is the event loop's own floor.
// With "--descriptors" the loop also waits on what the player's loop waits
// on besides its timer, a pipe (the close on signals) and a listening Unix
// socket (the window protocol), so that what is left between the two is
// the poll itself.
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(534, 34);
    window.show();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [] {});
    timer.start(25);
    if (argc > 1 && std::strcmp(argv[1], "--descriptors") == 0) {
        int fds[2];
        if (pipe(fds) != 0) return 1;
        new QSocketNotifier(fds[0], QSocketNotifier::Read, &app);
        int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // An abstract name: nothing left behind in the file system.
        std::snprintf(addr.sun_path + 1, sizeof addr.sun_path - 1, "zorv-floor-%d", getpid());
        socklen_t len = offsetof(sockaddr_un, sun_path) + 1 + std::strlen(addr.sun_path + 1);
        if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(s, 8) != 0)
            return 1;
        new QSocketNotifier(s, QSocketNotifier::Read, &app);
    }
    return app.exec();
}
