// Whether the X display the programs would start on answers at all: Qt's
// xcb platform aborts the process when it does not, with nothing a user can
// act on.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zorv::qt {

// With the xcb platform chosen (as the programs choose it unless the user
// sets QT_QPA_PLATFORM or gives -platform) and no X server reachable (the
// one of -display, else of DISPLAY), says so on stderr in one line and
// returns false.
bool CheckDisplay(const char* program, const char* platformOption, const char* displayOption) {
    const char* platform = platformOption ? platformOption : std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0) return true;
    const char* display = displayOption ? displayOption : std::getenv("DISPLAY");
    if (display && *display) {
        xcb_connection_t* c = xcb_connect(display, nullptr);
        const bool ok = xcb_connection_has_error(c) == 0;
        xcb_disconnect(c);
        if (ok) return true;
        std::fprintf(stderr,
                     "%s: cannot open the X display \"%s\"; set DISPLAY to a running X server\n",
                     program, display);
    } else {
        std::fprintf(stderr,
                     "%s: cannot open the X display (DISPLAY is not set); set DISPLAY to a running "
                     "X server\n",
                     program);
    }
    return false;
}

} // namespace zorv::qt
