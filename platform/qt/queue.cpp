// The process's message queue, sent messages and timers.
//
// Posted messages wait in our own queue; a single Qt posted event (the
// pump) dispatches them one at a time, so they run after the handler that
// posted them returns and also inside any nested event loop (modal
// dialogs, message boxes, file dialogs). When the program's own GetMessageA
// loop waits at the innermost level, the pump wakes it instead and the
// message takes the program's route (IsDialogMessageA, DispatchMessageA).
//
// The queue holds at most kMaxPosted messages, as a Windows thread's does:
// a post beyond that fails. Posts that came from another process carry
// their origin (a connection), so the socket server can hold one peer's
// frames back while its own posts wait, and the others still get in.
#include "platform/ipc/remote.h"
#include "platform/qt/layer.h"
#include "platform/qt/window_internal.h"
#include "platform/registry.h"
#include "platform/testing.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <deque>
#include <malloc.h>
#include <map>
#include <unordered_map>

namespace zorv::qt {
namespace {

const QEvent::Type kPumpEvent = static_cast<QEvent::Type>(QEvent::User + 0x2A1);

constexpr size_t kMaxPosted = 10000;
// A queue that held this many gives its memory back once it is empty.
constexpr size_t kTrimAbove = 1000;

struct Posted {
    MSG m;
    uint64_t origin; // 0: this process
};

struct Waiter {
    QEventLoop* loop;
    int depth; // the modal depth when GetMessageA began to wait
};

struct Queue {
    std::deque<Posted> messages;
    // The queue's length, and the posts of other threads on their way to
    // it, counted against its bound before they arrive (read off the GUI
    // thread too).
    std::atomic<size_t> length{0}, inFlight{0};
    size_t peak = 0;
    std::unordered_map<uint64_t, size_t> byOrigin;
    void (*onLeft)(uint64_t origin) = nullptr;
    bool pumpArmed = false;
    int modalDepth = 0;
    std::vector<Waiter> waiters;
    bool quitPending = false;
    int quitCode = 0;
    QObject* pump = nullptr;
    bool servingOnly = false;
};

Queue& Q() {
    static Queue q;
    return q;
}

DWORD TickCount() {
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return static_cast<DWORD>(t.elapsed());
}

void Arm();

void FreeDropped(const MSG& m) {
    if (m.message == WM_DROPFILES) delete reinterpret_cast<DropData*>(m.wParam);
}

size_t Room() {
    const Queue& q = Q();
    const size_t used = q.length.load() + q.inFlight.load();
    return used >= kMaxPosted ? 0 : kMaxPosted - used;
}

bool Full() {
    return Room() == 0;
}

// The front message, out of the queue; its origin hears that it left.
MSG TakeFront() {
    Queue& q = Q();
    Posted p = q.messages.front();
    q.messages.pop_front();
    --q.length;
    if (q.messages.empty() && q.peak > kTrimAbove) {
        std::deque<Posted>().swap(q.messages);
        ::malloc_trim(0);
        q.peak = 0;
    }
    if (p.origin) {
        auto it = q.byOrigin.find(p.origin);
        if (it != q.byOrigin.end() && --it->second == 0) q.byOrigin.erase(it);
        if (q.onLeft) q.onLeft(p.origin);
    }
    return p.m;
}

void DispatchOne() {
    Queue& q = Q();
    if (q.messages.empty()) return;
    MSG m = TakeFront();
    // Re-armed first, so that a handler running a nested loop still sees
    // the rest of the queue delivered.
    Arm();
    if (m.message == WM_QUIT) {
        // Nobody waits in GetMessageA: the next call returns 0.
        q.quitPending = true;
        q.quitCode = static_cast<int>(m.wParam);
        return;
    }
    if (!Find(m.hwnd)) {
        FreeDropped(m);
        return;
    }
    Deliver(m.hwnd, m.message, m.wParam, m.lParam);
}

class Pump : public QObject {
  public:
    bool event(QEvent* e) override {
        if (e->type() != kPumpEvent) return QObject::event(e);
        Queue& q = Q();
        q.pumpArmed = false;
        // Re-armed when PeekMessageA is done.
        if (q.servingOnly) return true;
        if (q.messages.empty()) return true;
        if (!q.waiters.empty() && q.waiters.back().depth == q.modalDepth) {
            q.waiters.back().loop->quit();
            return true;
        }
        DispatchOne();
        return true;
    }
};

void Arm() {
    Queue& q = Q();
    if (q.pumpArmed || q.messages.empty()) return;
    if (!q.pump) q.pump = new Pump;
    q.pumpArmed = true;
    QCoreApplication::postEvent(q.pump, new QEvent(kPumpEvent));
}

void Enqueue(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, uint64_t origin = 0) {
    Queue& q = Q();
    q.messages.push_back({MSG{hwnd, msg, wParam, lParam, TickCount(), {0, 0}}, origin});
    ++q.length;
    q.peak = std::max(q.peak, q.messages.size());
    if (origin) ++q.byOrigin[origin];
    Arm();
}

bool OnGuiThread() {
    return QCoreApplication::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// ------------------------------------------------------------------ timers

struct TimerKey {
    HWND hwnd;
    UINT_PTR id;
    auto operator<=>(const TimerKey&) const = default;
};

struct TimerEntry {
    QTimer* timer;
    TIMERPROC proc;
};

std::map<TimerKey, TimerEntry>& Timers() {
    static std::map<TimerKey, TimerEntry> t;
    return t;
}

UINT_PTR nextThreadTimer = 0x7000;

} // namespace

int ModalDepth() {
    return Q().modalDepth;
}

bool ServingOnly() {
    return Q().servingOnly;
}

ModalScope::ModalScope() {
    ++Q().modalDepth;
}
ModalScope::~ModalScope() {
    --Q().modalDepth;
}

LRESULT Deliver(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    bool handled = false;
    LRESULT r = ControlMessage(*w, msg, wParam, lParam, handled);
    if (handled) return r;
    if (w->wndProc) return w->wndProc(hwnd, msg, wParam, lParam);
    if (w->dlgProc) {
        INT_PTR d = w->dlgProc(hwnd, msg, wParam, lParam);
        if (d) return d;
        if (!Find(hwnd)) return 0;
        return DefDlgProcA(hwnd, msg, wParam, lParam);
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void KillTimersOf(HWND hwnd) {
    auto& t = Timers();
    for (auto it = t.begin(); it != t.end();) {
        if (it->first.hwnd == hwnd) {
            it->second.timer->stop();
            it->second.timer->deleteLater();
            it = t.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace zorv::qt

using namespace zorv::qt;

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == 0) return FALSE;
    if (!IsLocal(hwnd)) {
        if (msg == WM_DROPFILES) return FALSE; // a drop handle means nothing elsewhere
        return zorv::ipc::RemotePost(hwnd, msg, wParam, lParam) ? TRUE : FALSE;
    }
    if (!OnGuiThread()) {
        Queue& q = Q();
        if (q.inFlight.fetch_add(1) + q.length.load() >= kMaxPosted) {
            --q.inFlight;
            return FALSE;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [=] {
                --Q().inFlight;
                Enqueue(hwnd, msg, wParam, lParam);
            },
            Qt::QueuedConnection);
        return TRUE;
    }
    if (!Find(hwnd) || Full()) {
        if (msg == WM_DROPFILES) delete reinterpret_cast<DropData*>(wParam);
        return FALSE;
    }
    Enqueue(hwnd, msg, wParam, lParam);
    return TRUE;
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!IsLocal(hwnd)) {
        // Only a close can be asked of another process's window; it is queued.
        if (hwnd && msg == WM_CLOSE) zorv::ipc::RemotePost(hwnd, msg, wParam, lParam);
        return 0;
    }
    return Deliver(hwnd, msg, wParam, lParam);
}

LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendMessageA(GetDlgItem(dlg, id), msg, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    EnsureApplication();
    // Never refused: on Windows a quit is a flag rather than a message.
    Q().messages.push_back(
        {MSG{0, WM_QUIT, static_cast<WPARAM>(exitCode), 0, TickCount(), {0, 0}}, 0});
    ++Q().length;
    Arm();
}

BOOL GetMessageA(MSG* msg, HWND, UINT, UINT) {
    EnsureApplication();
    Queue& q = Q();
    for (;;) {
        if (q.quitPending) {
            q.quitPending = false;
            *msg = MSG{0, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, TickCount(), {0, 0}};
            return FALSE;
        }
        if (!q.messages.empty()) {
            *msg = TakeFront();
            Arm();
            if (msg->message == WM_QUIT) return FALSE;
            if (msg->hwnd && !Find(msg->hwnd)) {
                FreeDropped(*msg);
                continue;
            }
            return TRUE;
        }
        QEventLoop loop;
        q.waiters.push_back({&loop, q.modalDepth});
        loop.exec();
        q.waiters.pop_back();
    }
}

BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg || !Find(msg->hwnd)) return 0;
    return Deliver(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Only other processes' requests are served meanwhile: posted messages and
// timer ticks of this process wait, as a task's own state may be half done.
BOOL PeekMessageA(MSG* msg, HWND, UINT, UINT, UINT) {
    Queue& q = Q();
    if (OnGuiThread() && !q.servingOnly) {
        q.servingOnly = true;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        q.servingOnly = false;
        Arm();
    }
    if (q.messages.empty()) return FALSE;
    if (msg) *msg = q.messages.front().m;
    return TRUE;
}

// Keyboard navigation reaches the dialogs through Qt's own key events, so
// queued messages always take the ordinary route.
BOOL IsDialogMessageA(HWND, MSG*) {
    return FALSE;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    EnsureApplication();
    if (hwnd && !Find(hwnd)) return 0;
    if (!hwnd) id = ++nextThreadTimer;
    auto& t = Timers();
    TimerKey key{hwnd, id};
    auto it = t.find(key);
    QTimer* timer;
    if (it != t.end()) {
        timer = it->second.timer;
        it->second.proc = proc;
    } else {
        timer = new QTimer;
        t.emplace(key, TimerEntry{timer, proc});
        QObject::connect(timer, &QTimer::timeout, [key] {
            auto found = Timers().find(key);
            // A tick while only requests are served is dropped, as Windows
            // coalesces ticks; the next one comes.
            if (found == Timers().end() || ServingOnly()) return;
            if (found->second.proc) {
                found->second.proc(key.hwnd, WM_TIMER, key.id, TickCount());
            } else if (key.hwnd) {
                Deliver(key.hwnd, WM_TIMER, key.id, 0);
            }
        });
    }
    timer->start(static_cast<int>(elapseMs == 0 ? 1 : elapseMs));
    return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    auto& t = Timers();
    auto it = t.find(TimerKey{hwnd, id});
    if (it == t.end()) return FALSE;
    it->second.timer->stop();
    it->second.timer->deleteLater();
    t.erase(it);
    return TRUE;
}

namespace zorv::native {

void PostToGuiThread(void (*fn)(void*), void* arg) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [fn, arg] { fn(arg); }, Qt::QueuedConnection);
}

} // namespace zorv::native

namespace zorv::testing {

UINT TimerPeriod(HWND hwnd, UINT_PTR id) {
    const auto& t = zorv::qt::Timers();
    auto it = t.find(zorv::qt::TimerKey{hwnd, id});
    if (it == t.end() || !it->second.timer->isActive()) return 0;
    return static_cast<UINT>(it->second.timer->interval());
}

} // namespace zorv::testing

namespace zorv::local {

bool Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, uint64_t origin) {
    if (!zorv::qt::Find(hwnd) || Full()) return false;
    Enqueue(hwnd, msg, wParam, lParam, origin);
    return true;
}

size_t PostsWaiting(uint64_t origin) {
    auto it = Q().byOrigin.find(origin);
    return it == Q().byOrigin.end() ? 0 : it->second;
}

size_t QueueRoom() {
    return Room();
}

void WhenPostLeaves(void (*fn)(uint64_t origin)) {
    Q().onLeft = fn;
}

void Drop(HWND hwnd, std::vector<std::string> paths, uint64_t origin) {
    if (!zorv::qt::Find(hwnd) || Full()) return;
    // As with a drop by the mouse, files dropped on a control reach the
    // nearest window that accepts them (the filer's list box: its dialog).
    for (HWND up = hwnd; up; up = zorv::qt::ParentOf(up)) {
        QWidget* w = zorv::qt::WidgetOf(up);
        if (w && w->acceptDrops()) {
            hwnd = up;
            break;
        }
    }
    auto* d = new DropData{std::move(paths)};
    Enqueue(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(d), 0, origin);
}

} // namespace zorv::local
