// Access to windows and controls: search, text, numbers, check states,
// geometry, showing. Handles of other processes go through platform/ipc.
#include "platform/ipc/remote.h"
#include "platform/qt/layer.h"
#include "platform/qt/window_internal.h"
#include "platform/registry.h"
#include "platform/testing.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <climits>
#include <cstring>
#include <strings.h>

namespace zorv::qt {
namespace {

POINT cursorOverride{0, 0};
bool cursorOverridden = false;

bool IsTopLevel(const Window& w) {
    return (w.kind == Kind::Frame || w.kind == Kind::Dialog) && !(w.style & WS_CHILD);
}

UINT CopyOut(const std::string& text, LPSTR buf, int size) {
    if (!buf || size <= 0) return 0;
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return static_cast<UINT>(n);
}

std::string TextOfHandle(HWND hwnd, int id, bool& ok) {
    if (IsLocal(hwnd)) {
        Window* w = Find(id ? GetDlgItem(hwnd, id) : hwnd);
        ok = w != nullptr;
        return w ? TextOf(*w) : std::string();
    }
    auto a = zorv::ipc::RemoteQuery(hwnd, id, -1);
    ok = a.ok;
    return a.text;
}

// Unsigned decimal, as a digits-only edit holds it: leading and trailing
// blanks are allowed; anything else, or a value past the range, fails.
bool ParseNumber(const std::string& s, bool isSigned, int64_t& out) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (isSigned && i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    size_t start = i;
    uint64_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = v * 10 + static_cast<uint64_t>(s[i] - '0');
        if (v > 0xFFFFFFFFull) return false;
        ++i;
    }
    if (i == start) return false;
    while (i < s.size() && s[i] == ' ')
        ++i;
    if (i != s.size()) return false;
    if (isSigned) {
        if (negative ? v > 0x80000000ull : v > 0x7FFFFFFFull) return false;
        out = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    } else {
        out = static_cast<int64_t>(v);
    }
    return true;
}

} // namespace

// A fixed size would hold the window manager back from the screen's; it
// comes back before the window leaves full screen, so that the window
// manager restores the window to it.
void ShowFullScreen(Window& w) {
    QWidget* widget = w.widget;
    if (!widget || !widget->isWindow()) return;
    if (!w.fullScreen) {
        w.fullScreen = true;
        w.normalMin = widget->minimumSize();
        w.normalMax = widget->maximumSize();
    }
    widget->setMinimumSize(0, 0);
    widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    widget->showFullScreen();
}

void LeaveFullScreen(Window& w) {
    w.fullScreen = false;
    if (!w.widget) return;
    w.widget->setMinimumSize(w.normalMin);
    w.widget->setMaximumSize(w.normalMax);
}

void MoveWindowTo(QWidget* widget, int x, int y) {
    // Qt's offscreen platform makes up a frame that nothing draws; there the
    // client is placed, so that outer and client rectangles agree.
    if (!zorv::native::HasDisplay()) {
        widget->setGeometry(x, y, widget->width(), widget->height());
        return;
    }
    // A framed window's client goes inside the frame the window manager
    // draws, known before the window is first shown; Qt's own frame-inclusive
    // move knows the frame only once the window is on screen.
    Window* w = Find(HandleOf(widget));
    if (w && w->framed) {
        const FrameExtents f = FrameOf(*w);
        widget->setGeometry(x + f.left, y + f.top, widget->width(), widget->height());
        return;
    }
    widget->move(x, y);
}

void Place(Window& w, int x, int y, int cx, int cy, UINT flags) {
    QWidget* widget = w.widget;
    if (!widget) return;
    if (!widget->isWindow()) {
        if (!(flags & SWP_NOMOVE)) widget->move(x, y);
        if (!(flags & SWP_NOSIZE)) widget->resize(std::max(0, cx), std::max(0, cy));
        return;
    }
    // x, y, cx, cy are the outer (frame) rectangle; the client is what the
    // window manager's frame leaves of it.
    if (!(flags & SWP_NOSIZE)) {
        FrameExtents f = w.framed ? FrameOf(w) : FrameExtents{};
        widget->setFixedSize(std::max(0, cx - f.left - f.right),
                             std::max(0, cy - f.top - f.bottom));
    }
    if (!(flags & SWP_NOMOVE)) MoveWindowTo(widget, x, y);
}

// A top-level window shown without activating leaves the keyboard focus
// where the person has it: Qt tells the window manager with a user time of
// 0 (_NET_WM_USER_TIME), so the window is not focused on mapping. A click
// or a key of the person's focuses it as any other.
void ShowTopLevel(QWidget* widget, bool activate) {
    widget->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    if (QWindow* native = widget->windowHandle())
        native->setProperty("_q_showWithoutActivating", !activate);
    widget->show();
}

void SetStaysOnTop(QWidget* widget, bool on) {
    Qt::WindowFlags flags = widget->windowFlags();
    if (flags.testFlag(Qt::WindowStaysOnTopHint) == on) return;
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    QWindow* native = widget->windowHandle();
    if (native && widget->testAttribute(Qt::WA_WState_Created)) {
        // The live window changes its state (_NET_WM_STATE_ABOVE) and keeps
        // its id; QWidget::setWindowFlags would destroy and recreate it.
        widget->overrideWindowFlags(flags);
        native->setFlags(flags);
        return;
    }
    const bool shown = widget->isVisible();
    const QRect before = widget->geometry();
    widget->setWindowFlags(flags);
    // Changing a window's flags hides it; bring it back where it was.
    if (widget->geometry() != before) widget->setGeometry(before);
    if (shown) widget->show();
}

} // namespace zorv::qt

using namespace zorv::qt;

HWND FindWindowA(LPCSTR className, LPCSTR title) {
    std::optional<std::string> cls, ttl;
    if (className) cls = className;
    if (title) ttl = title;
    if (HWND h = zorv::local::FindTopLevel(cls, ttl)) return h;
    return zorv::ipc::FindRemote(cls, ttl);
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    if (cmd != GW_CHILD) return 0;
    if (!IsLocal(hwnd)) return hwnd ? zorv::ipc::RemoteChild(hwnd) : 0;
    return zorv::local::FirstChild(hwnd);
}

HWND GetDlgItem(HWND dlg, int id) {
    if (!IsLocal(dlg)) return dlg ? zorv::ipc::RemoteItem(dlg, id) : 0;
    return zorv::local::DlgItem(dlg, id);
}

int GetDlgCtrlID(HWND hwnd) {
    Window* w = Find(hwnd);
    return w ? w->id : 0;
}

BOOL IsWindow(HWND hwnd) {
    if (!hwnd) return FALSE;
    if (IsLocal(hwnd)) return Find(hwnd) ? TRUE : FALSE;
    return zorv::ipc::RemoteQuery(hwnd, 0, -1).ok ? TRUE : FALSE;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    const std::string t = text ? text : "";
    if (!IsLocal(hwnd)) return hwnd && zorv::ipc::RemoteSetText(hwnd, 0, t) ? TRUE : FALSE;
    return zorv::local::SetText(hwnd, 0, t) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buf, int size) {
    bool ok = false;
    std::string t = TextOfHandle(hwnd, 0, ok);
    if (!ok) {
        CopyOut("", buf, size);
        return 0;
    }
    return static_cast<int>(CopyOut(t, buf, size));
}

BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text) {
    const std::string t = text ? text : "";
    if (!IsLocal(dlg)) return dlg && zorv::ipc::RemoteSetText(dlg, id, t) ? TRUE : FALSE;
    return zorv::local::SetText(dlg, id, t) ? TRUE : FALSE;
}

UINT GetDlgItemTextA(HWND dlg, int id, LPSTR buf, int size) {
    bool ok = false;
    std::string t = TextOfHandle(dlg, id, ok);
    return CopyOut(ok ? t : std::string(), buf, size);
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned) {
    char text[16];
    if (isSigned)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    else
        std::snprintf(text, sizeof text, "%u", value);
    return SetDlgItemTextA(dlg, id, text);
}

// Empty, non-numeric and out-of-range text read as 0 with *translated
// FALSE; an unsigned value above 4294967295 is out of range.
UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned) {
    if (translated) *translated = FALSE;
    bool ok = false;
    std::string t = TextOfHandle(dlg, id, ok);
    int64_t v = 0;
    if (!ok || !ParseNumber(t, isSigned != FALSE, v)) return 0;
    if (translated) *translated = TRUE;
    return static_cast<UINT>(static_cast<uint32_t>(v));
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
    if (!IsLocal(dlg)) {
        HWND item = GetDlgItem(dlg, id);
        return item && zorv::ipc::RemotePost(item, BM_SETCHECK, check, 0) ? TRUE : FALSE;
    }
    Window* w = Find(GetDlgItem(dlg, id));
    if (!w) return FALSE;
    SetCheckOf(*w, static_cast<int>(check));
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int id) {
    if (!IsLocal(dlg)) {
        auto a = zorv::ipc::RemoteQuery(dlg, id, -1);
        return a.ok ? static_cast<UINT>(a.value) : 0;
    }
    Window* w = Find(GetDlgItem(dlg, id));
    return w ? static_cast<UINT>(CheckOf(*w)) : 0;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL) {
    QWidget* widget = WidgetOf(hwnd);
    if (!widget) return FALSE;
    if (rect)
        widget->update(
            QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
    else
        widget->update();
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    QWidget* widget = WidgetOf(hwnd);
    if (!widget) return FALSE;
    if (widget->isVisible()) widget->repaint();
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    QWidget* widget = WidgetOf(hwnd);
    if (!widget || !rect) return FALSE;
    *rect = RECT{0, 0, widget->width(), widget->height()};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    Window* w = Find(hwnd);
    if (!w || !w->widget || !rect) return FALSE;
    QWidget* widget = w->widget;
    if (widget->isWindow()) {
        QRect g = widget->geometry();
        FrameExtents f = w->framed ? FrameOf(*w) : FrameExtents{};
        *rect = RECT{g.left() - f.left, g.top() - f.top, g.left() + g.width() + f.right,
                     g.top() + g.height() + f.bottom};
        return TRUE;
    }
    QPoint p = widget->mapToGlobal(QPoint(0, 0));
    *rect = RECT{p.x(), p.y(), p.x() + widget->width(), p.y() + widget->height()};
    return TRUE;
}

BOOL GetCursorPos(POINT* pt) {
    if (!pt) return FALSE;
    if (cursorOverridden) {
        *pt = cursorOverride;
        return TRUE;
    }
    EnsureApplication();
    QPoint p = QCursor::pos();
    *pt = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
    QWidget* widget = WidgetOf(hwnd);
    if (!widget || !pt) return FALSE;
    QPoint p = widget->mapFromGlobal(QPoint(pt->x, pt->y));
    *pt = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Window* w = Find(hwnd);
    if (!w || !w->widget) return FALSE;
    if (w->wndProc && w->widget->isWindow()) {
        // The window's procedure sees the placement first and may change it.
        WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
        SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
        w = Find(hwnd);
        if (!w || !w->widget) return FALSE;
        insertAfter = pos.hwndInsertAfter;
        x = pos.x, y = pos.y, cx = pos.cx, cy = pos.cy, flags = pos.flags;
    }
    QWidget* widget = w->widget;
    if (flags & SWP_HIDEWINDOW) widget->hide();
    if (widget->isWindow()) {
        if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            SetStaysOnTop(widget, insertAfter == HWND_TOPMOST);
        } else if (insertAfter == HWND_TOP && widget->isVisible()) {
            widget->raise();
        }
    }
    Place(*w, x, y, cx, cy, flags);
    if ((flags & SWP_SHOWWINDOW) && !widget->isVisible()) {
        if (!widget->isWindow()) {
            widget->show();
        } else {
            ShowTopLevel(widget, !(flags & SWP_NOACTIVATE));
            if (insertAfter == HWND_TOP) widget->raise();
        }
    }
    return TRUE;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
    QWidget* widget = WidgetOf(hwnd);
    if (!widget) return FALSE;
    // The program's word on a control's visibility stands over the clip.
    if (Window* w = Find(hwnd)) w->clipped = false;
    const BOOL wasVisible = widget->isVisible() ? TRUE : FALSE;
    switch (cmd) {
    case SW_HIDE: widget->hide(); break;
    case SW_SHOWMINIMIZED: widget->showMinimized(); break;
    case SW_SHOWFULLSCREEN: ShowFullScreen(*Find(hwnd)); break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        if (!widget->isWindow()) {
            widget->show();
            break;
        }
        if (Window* w = Find(hwnd); w && w->fullScreen) LeaveFullScreen(*w);
        widget->showNormal();
        break;
    default: widget->show(); break;
    }
    return wasVisible;
}

BOOL CloseWindow(HWND hwnd) {
    if (!IsLocal(hwnd))
        return hwnd && zorv::ipc::RemotePost(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0) ? TRUE : FALSE;
    QWidget* widget = WidgetOf(hwnd);
    if (!widget) return FALSE;
    widget->window()->showMinimized();
    return TRUE;
}

BOOL OpenIcon(HWND hwnd) {
    if (!IsLocal(hwnd))
        return hwnd && zorv::ipc::RemotePost(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0) ? TRUE : FALSE;
    QWidget* widget = WidgetOf(hwnd);
    if (!widget) return FALSE;
    widget->window()->showNormal();
    return TRUE;
}

BOOL IsIconic(HWND hwnd) {
    if (!IsLocal(hwnd)) {
        auto a = zorv::ipc::RemoteQuery(hwnd, 0, -1);
        return a.ok && a.value ? TRUE : FALSE;
    }
    QWidget* widget = WidgetOf(hwnd);
    return widget && widget->window()->isMinimized() ? TRUE : FALSE;
}

namespace zorv::testing {

void SetCursorPosOverride(bool enabled, POINT pt) {
    cursorOverridden = enabled;
    cursorOverride = pt;
}

} // namespace zorv::testing

namespace zorv::native {

bool HasDisplay() {
    const QString p = QGuiApplication::platformName();
    return !p.isEmpty() && p != QLatin1String("offscreen") && p != QLatin1String("minimal");
}

uintptr_t NativeWindowId(HWND hwnd) {
    QWidget* widget = WidgetOf(hwnd);
    if (!widget) return 0;
    // The id is asked for so that another renderer draws the window.
    if (widget->isWindow()) DrawnElsewhere(hwnd);
    return static_cast<uintptr_t>(widget->window()->winId());
}

} // namespace zorv::native

namespace zorv::local {

HWND FindTopLevel(const std::optional<std::string>& className,
                  const std::optional<std::string>& title) {
    for (HWND h : AllWindows()) {
        Window* w = Find(h);
        // An ended dialog is on its way out: no one may reach it any more.
        if (!w || !IsTopLevel(*w) || w->ended || w->destroying) continue;
        if (className && strcasecmp(className->c_str(), w->className.c_str()) != 0) continue;
        if (title && (w->text.empty() || *title != w->text)) continue;
        return h;
    }
    return 0;
}

HWND FirstChild(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    for (HWND c : w->children)
        if (Window* cw = Find(c); cw && !cw->destroying) return c;
    return 0;
}

HWND DlgItem(HWND dlg, int id) {
    Window* w = Find(dlg);
    if (!w) return 0;
    for (HWND c : w->children)
        if (Window* cw = Find(c); cw && cw->id == id && !cw->destroying) return c;
    return 0;
}

bool Owns(HWND hwnd) {
    Window* w = Find(hwnd);
    return w && !w->destroying;
}

bool SetText(HWND hwnd, int id, const std::string& text) {
    Window* w = Find(id ? DlgItem(hwnd, id) : hwnd);
    if (!w) return false;
    SetTextOf(*w, text);
    return true;
}

QueryAnswer Query(HWND hwnd, int id, int32_t item) {
    QueryAnswer a;
    Window* w = Find(id ? DlgItem(hwnd, id) : hwnd);
    if (!w) return a;
    a.ok = true;
    if (item == -1) {
        a.text = TextOf(*w);
        if (w->kind == Kind::CheckBox || w->kind == Kind::Radio)
            a.value = CheckOf(*w);
        else if (w->kind == Kind::ListBox)
            a.value = ListCount(*w);
        else if (id == 0 && w->widget)
            a.value = w->widget->window()->isMinimized() ? 1 : 0;
        return a;
    }
    if (w->kind != Kind::ListBox) {
        a.value = -1;
        return a;
    }
    if (item == -2) {
        a.value = ListSelection(*w);
        return a;
    }
    bool ok = false;
    a.text = ListText(*w, item, ok);
    a.value = ok ? 0 : -1;
    return a;
}

} // namespace zorv::local
