// SIGTERM, SIGINT and SIGHUP close the program as a click on its close
// box would: the handler only writes the signal's number into a pipe, and
// the event loop posts WM_CLOSE to every top-level window, so settings
// are saved, the other program is told and the socket goes.
#include "platform/qt/layer.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace zorv::qt {

namespace {

int g_pipe[2] = {-1, -1};

void OnSignal(int sig) {
    int saved = errno;
    unsigned char b = static_cast<unsigned char>(sig);
    (void)!::write(g_pipe[1], &b, 1);
    errno = saved;
}

void CloseEveryWindow() {
    unsigned char sig = 0;
    for (unsigned char b; ::read(g_pipe[0], &b, 1) == 1;)
        sig = b;
    if (!sig) return;
    bool any = false;
    for (HWND h : AllWindows()) {
        Window* w = Find(h);
        if (!w || (w->kind != Kind::Frame && w->kind != Kind::Dialog) || (w->style & WS_CHILD))
            continue;
        PostMessageA(h, WM_CLOSE, 0, 0);
        any = true;
    }
    // Nothing to save yet (or any more): end as the signal would.
    if (!any) std::exit(128 + sig);
}

} // namespace

void CloseOnSignals() {
    if (g_pipe[0] >= 0) return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [] { CloseEveryWindow(); });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // A second signal of the same kind ends the program at once, for a
    // close that does not come through.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

} // namespace zorv::qt
