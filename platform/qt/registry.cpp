// The windows of this process: handles, records and their widgets.
#include "platform/ipc/remote.h"
#include "platform/qt/layer.h"
#include "platform/qt/window_internal.h"

#include <QVariant>

#include <unistd.h>
#include <vector>

namespace zorv::qt {
namespace {

constexpr const char* kHandleProperty = "zorvHwnd";

// Window n is windows[n - 1], empty once destroyed: handles are never
// reused, and a lookup (several for every dialog item message) is an index.
struct Registry {
    std::vector<std::unique_ptr<Window>> windows;
};

Registry& Reg() {
    static Registry r;
    return r;
}

uint64_t OwnPid() {
    static const uint64_t pid = static_cast<uint64_t>(getpid());
    return pid;
}

} // namespace

bool IsLocal(HWND hwnd) {
    return hwnd != 0 && (hwnd >> 32) == OwnPid();
}

Window* Find(HWND hwnd) {
    if (!IsLocal(hwnd)) return nullptr;
    auto& ws = Reg().windows;
    const uint64_t n = hwnd & 0xFFFFFFFFu;
    return n >= 1 && n <= ws.size() ? ws[n - 1].get() : nullptr;
}

Window& Create(Kind kind) {
    // The first window of a program brings its application.
    EnsureApplication();
    auto& ws = Reg().windows;
    auto w = std::make_unique<Window>();
    w->handle = (OwnPid() << 32) | (ws.size() + 1);
    w->kind = kind;
    Window& ref = *w;
    ws.push_back(std::move(w));
    return ref;
}

void Attach(Window& w, QWidget* widget) {
    w.widget = widget;
    widget->setProperty(kHandleProperty, QVariant::fromValue<qulonglong>(w.handle));
    if (w.kind == Kind::Radio) ForgetAccessible(widget);
}

std::vector<HWND> AllWindows() {
    std::vector<HWND> out;
    for (auto& w : Reg().windows)
        if (w && !w->destroying) out.push_back(w->handle);
    return out;
}

namespace {
void DestroyTree(HWND hwnd, bool root) {
    Window* w = Find(hwnd);
    if (!w) return;
    for (HWND child : std::vector<HWND>(w->children))
        DestroyTree(child, false);
    KillTimersOf(hwnd);
    if (Window* p = Find(w->parent)) std::erase(p->children, hwnd);
    if (w->widget) {
        QWidget* widget = w->widget;
        widget->setProperty(kHandleProperty, QVariant());
        // Child widgets go with the root; the root may be running the
        // handler that destroys it, hence later.
        if (root) {
            widget->hide();
            widget->deleteLater();
        }
    }
    Reg().windows[(hwnd & 0xFFFFFFFFu) - 1].reset();
}
} // namespace

void DestroyRecord(HWND hwnd) {
    DestroyTree(hwnd, true);
}

QWidget* WidgetOf(HWND hwnd) {
    Window* w = Find(hwnd);
    return w ? w->widget.data() : nullptr;
}

HWND HandleOf(const QWidget* widget) {
    if (!widget) return 0;
    QVariant v = widget->property(kHandleProperty);
    if (!v.isValid()) return 0;
    HWND h = v.value<qulonglong>();
    return Find(h) ? h : 0;
}

HWND ParentOf(HWND hwnd) {
    Window* w = Find(hwnd);
    return w ? w->parent : 0;
}

bool IsOwnerDrawn(HWND hwnd) {
    Window* w = Find(hwnd);
    return w && w->kind == Kind::OwnerDrawButton;
}

} // namespace zorv::qt
