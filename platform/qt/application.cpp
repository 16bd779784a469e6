// The application object, for the programs' main() and for tests. A
// program makes it when it first needs it: a second start that only hands
// its command line to the running instance over the socket never connects
// to the display.
#include "platform/ipc/remote.h"
#include "platform/qt/layer.h"
#include "platform/runtime_dir.h"
#include "platform/testing.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zorv::qt {

// Qt keeps argc by reference for the life of the application.
QApplication* StartApplication(int& argc, char** argv, const char* defaultPlatform) {
    if (QCoreApplication::instance()) return qobject_cast<QApplication*>(qApp);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || !*platform) setenv("QT_QPA_PLATFORM", defaultPlatform, 1);
    // The windows are small and change a few pixels at a time (the counter,
    // the seek bar's edge). Sent over the X connection, those pixels spare
    // the round trip Qt makes before it paints again into shared memory the
    // X server may still be reading: a wakeup of both for every frame shown.
    setenv("QT_XCB_NO_MITSHM", "1", 0);
    auto* app = new QApplication(argc, argv);
    // The name is the X11 WM_CLASS class, which launchers match windows by.
    if (const ProgramInfo* info = RegisteredProgram()) {
        QApplication::setApplicationName(QString::fromUtf8(info->name));
        QApplication::setApplicationVersion(QString::fromUtf8(info->version));
        QGuiApplication::setDesktopFileName(QString::fromUtf8(info->desktopId));
    }
    // Our windows close only when their procedure says so.
    app->setQuitOnLastWindowClosed(false);
    app->setFont(DialogFont());
    // The owner-drawn bars and glyphs, drawn in the system colours, are
    // light; a dark theme (a style, a desktop palette) would leave labels
    // and edits light on light or black on black beside them. Every
    // window keeps the light palette instead, the desktop's style and fonts
    // otherwise. A style drawn dark whatever the palette says (a dark
    // variant) gives way to Fusion, which draws in the palette.
    if (QApplication::style()->standardPalette().color(QPalette::Window).lightness() < 128)
        QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(LightPalette());
    InstallAccessibility();
    // libmpv refuses a locale whose numbers are not written the C way.
    std::setlocale(LC_NUMERIC, "C");
    // The frame metrics are read before the programs show a framed window.
    ProbeSystemFrame();
    return app;
}

namespace {

// What main() leaves for the application it defers.
struct Deferred {
    int* argc = nullptr;
    char** argv = nullptr;
    const char* platform = nullptr;
};

Deferred& Later() {
    static Deferred d;
    return d;
}

// The value of Qt's option -name (or --name) among its arguments, or null.
const char* QtOption(int argc, char** argv, const char* name) {
    const char* chosen = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        const char* a = argv[i][0] == '-' && argv[i][1] == '-' ? argv[i] + 2 : argv[i] + 1;
        if (argv[i][0] == '-' && std::strcmp(a, name) == 0) chosen = argv[i + 1];
    }
    return chosen;
}

std::vector<void (*)()>& StartHooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}

// Once per process: without its folder nobody reaches this program (the
// filer would start players it never finds), so the person hears why.
void SayRuntimeDirRefused(const char* program) {
    static bool said = false;
    const std::string dir = zorv::platform::RuntimeDirPath();
    const std::string why = zorv::platform::WhyNotPrivate(dir);
    if (said || why.empty()) return;
    said = true;
    const std::string text = "The folder " + dir + " cannot hold this program's socket: " + why +
                             ". It runs on, but no other program of the kit (and no second "
                             "start) can reach it.";
    std::fprintf(stderr, "%s: %s\n", program, text.c_str());
    MessageBoxA(0, text.c_str(), program, MB_OK);
}

} // namespace

void DeferApplication(int& argc, char** argv, const char* defaultPlatform) {
    Later() = Deferred{&argc, argv, defaultPlatform};
}

// The server starts with the application, before the first window exists:
// a window is findable by other processes from its creation on.
void EnsureApplication() {
    const Deferred& d = Later();
    if (!d.argc || QCoreApplication::instance()) return;
    const ProgramInfo* info = RegisteredProgram();
    // Nothing has been made yet that an exit would lose.
    if (!CheckDisplay(info ? info->name : d.argv[0], QtOption(*d.argc, d.argv, "platform"),
                      QtOption(*d.argc, d.argv, "display")))
        std::exit(1);
    StartApplication(*d.argc, d.argv, d.platform);
    // A thread that loads libraries (a start hook: the engine) holds up
    // every other that starts a thread or first keeps thread-local data:
    // the accessibility bridge, which starts the session bus's thread at the
    // first control's text, is made before.
    QAccessible::isActive();
    CloseOnSignals();
    if (!zorv::ipc::StartServer()) SayRuntimeDirRefused(info ? info->name : d.argv[0]);
    for (void (*fn)() : StartHooks())
        fn();
}

} // namespace zorv::qt

namespace zorv::native {

void WhenApplicationStarts(void (*fn)()) {
    zorv::qt::StartHooks().push_back(fn);
}

} // namespace zorv::native

namespace zorv::testing {

void InitApplication(int argc, char** argv) {
    static int keptArgc = 0;
    keptArgc = argc;
    static char* fallback[] = {const_cast<char*>("zorv-test"), nullptr};
    if (keptArgc <= 0 || !argv) {
        keptArgc = 1;
        argv = fallback;
    }
    if (QCoreApplication::instance()) return;
    // Dialogs under test stay off a person's session bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    zorv::qt::StartApplication(keptArgc, argv, "offscreen");
    zorv::ipc::StartServer();
}

namespace {
// Runs the event loop for at most ms milliseconds.
void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(std::max(ms, 0), &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

bool PumpUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        const qint64 left = timeoutMs - t.elapsed();
        if (left <= 0) return pred();
        RunFor(static_cast<int>(std::min<qint64>(left, 5)));
    }
    return true;
}

void Pump(int ms) {
    RunFor(ms);
}

} // namespace zorv::testing
