// What the layer asks the X server and its window manager directly, where
// Qt offers no call: the frame a window manager would draw around a window.
#include "platform/qt/layer.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace zorv::qt {
namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The 32-bit values of a property, empty when it is missing or of another type.
std::vector<uint32_t> Property32(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name,
                                 xcb_atom_t type) {
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 1024), nullptr));
    if (!r || r->format != 32 || r->type != type) return {};
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    return std::vector<uint32_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
}

// A window manager runs when the root names a check window that names
// itself (a window manager that died leaves a stale root property behind).
bool WindowManagerRuns(xcb_connection_t* c, xcb_window_t root) {
    const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
    auto onRoot = Property32(c, root, check, XCB_ATOM_WINDOW);
    if (onRoot.empty()) return false;
    auto onSelf = Property32(c, onRoot[0], check, XCB_ATOM_WINDOW);
    return !onSelf.empty() && onSelf[0] == onRoot[0];
}

bool Supports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t what) {
    for (uint32_t a : Property32(c, root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM))
        if (a == what) return true;
    return false;
}

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// _NET_FRAME_EXTENTS is left, right, top, bottom.
bool ReadFrameExtents(xcb_connection_t* c, xcb_window_t w, FrameExtents& out) {
    auto v = Property32(c, w, Atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    if (v.size() != 4) return false;
    out = FrameExtents{static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                       static_cast<int>(v[3])};
    return true;
}

} // namespace

bool WindowFrameExtents(const QWidget* window, FrameExtents& out) {
    xcb_connection_t* c = Connection();
    const WId id = window->internalWinId();
    return c && id && ReadFrameExtents(c, static_cast<xcb_window_t>(id), out);
}

void CancelSystemMove(const QWidget* window) {
    xcb_connection_t* c = Connection();
    const WId id = window->internalWinId();
    if (!c || !id) return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (!screens.rem) return;
    constexpr uint32_t kMoveResizeCancel = 11;
    constexpr uint32_t kSourceApplication = 1;
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = static_cast<xcb_window_t>(id);
    ev.type = Atom(c, "_NET_WM_MOVERESIZE");
    ev.data.data32[2] = kMoveResizeCancel;
    ev.data.data32[3] = 1; // the left button
    ev.data.data32[4] = kSourceApplication;
    xcb_send_event(c, 0, screens.data->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
}

bool RequestFrameExtents(QWidget* unmapped, FrameExtents& out) {
    xcb_connection_t* c = Connection();
    if (!c) return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem) return false;
    const xcb_window_t root = screens.data->root;
    if (!WindowManagerRuns(c, root)) return false;
    const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    if (!Supports(c, root, request)) return false;

    // Creating the native window sets its title, type, decoration and size
    // hints, which are what the window manager's answer depends on.
    const auto window = static_cast<xcb_window_t>(unmapped->winId());
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = request;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);

    // The answer is a property on the window; a window manager answers at
    // once, so a second is plenty even on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    do {
        if (ReadFrameExtents(c, window, out)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

} // namespace zorv::qt
