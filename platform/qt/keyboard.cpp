// Keys to messages: virtual keys, the key state, the focus, and Tab over
// the controls a person can see.
#include "platform/qt/layer.h"
#include "platform/qt/window_internal.h"
#include "platform/testing.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>

namespace zorv::qt {
namespace {

struct KeyOf {
    int qt;
    UINT vk;
};
// Letters and digits are their own codes in both; these are the others.
constexpr KeyOf kKeys[] = {
    {Qt::Key_Backspace, VK_BACK},
    {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Menu, VK_APPS},
    {Qt::Key_Comma, VK_OEM_COMMA},
    {Qt::Key_Period, VK_OEM_PERIOD},
    {Qt::Key_BracketLeft, VK_OEM_4},
    {Qt::Key_BracketRight, VK_OEM_6},
    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},
};

// The modifiers of the key being delivered, for GetKeyState; outside a
// delivery the keyboard is asked.
bool delivering = false;
Qt::KeyboardModifiers deliveredMods;

Qt::KeyboardModifiers Modifiers() {
    return delivering ? deliveredMods : QGuiApplication::queryKeyboardModifiers();
}

LPARAM KeyParam(const QKeyEvent* e) {
    // Repeat count 1; bit 30 set for a key that was already down.
    return static_cast<LPARAM>(1 | (e->isAutoRepeat() ? (1u << 30) : 0u));
}

class Delivery {
  public:
    explicit Delivery(const QKeyEvent* e) : was_(delivering), mods_(deliveredMods) {
        delivering = true;
        deliveredMods = e->modifiers();
    }
    ~Delivery() {
        delivering = was_;
        deliveredMods = mods_;
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

  private:
    bool was_;
    Qt::KeyboardModifiers mods_;
};

bool InEdit() {
    QWidget* f = QApplication::focusWidget();
    Window* w = f ? Find(HandleOf(f)) : nullptr;
    return w && w->kind == Kind::Edit;
}

} // namespace

UINT VirtualKey(const QKeyEvent* e) {
    const int k = e->key();
    if ((k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z))
        return static_cast<UINT>(k);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 0x70 + static_cast<UINT>(k - Qt::Key_F1);
    for (const KeyOf& m : kKeys)
        if (m.qt == k) return m.vk;
    return 0;
}

bool OfferKey(Window& w, QKeyEvent* e) {
    const UINT vk = VirtualKey(e);
    if (vk == 0) return false;
    // Inside an edit only Enter and Esc are the dialog's.
    if (w.kind == Kind::Dialog && InEdit() && vk != VK_RETURN && vk != VK_ESCAPE) return false;
    const HWND h = w.handle;
    Delivery d(e);
    const LRESULT r = SendMessageA(h, WM_KEYDOWN, vk, KeyParam(e));
    // A window procedure answers 0 for a key it used, as for one it did
    // not: only a dialog's answer tells.
    Window* still = Find(h);
    return still && still->kind == Kind::Dialog && r != 0;
}

bool OfferListKey(Window& list, QKeyEvent* e) {
    const UINT vk = VirtualKey(e);
    if (vk == 0 || !(list.style & LBS_WANTKEYBOARDINPUT) || !Find(list.parent)) return false;
    const HWND h = list.handle;
    const int caret = ListSelection(list);
    Delivery d(e);
    const LRESULT r =
        SendMessageA(list.parent, WM_VKEYTOITEM,
                     MAKEWPARAM(static_cast<WORD>(vk), static_cast<WORD>(caret < 0 ? 0 : caret)),
                     static_cast<LPARAM>(h));
    return r == -2;
}

bool FocusNextVisible(QWidget* window, bool next) {
    QWidget* start = window->focusWidget() ? window->focusWidget() : window;
    QWidget* w = start;
    for (int guard = 0; guard < 10000; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start) break;
        if (w->window() != window || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() ||
            !w->isEnabled())
            continue;
        // The compact panel leaves its lower controls outside the window.
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!window->rect().contains(r)) continue;
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

} // namespace zorv::qt

using namespace zorv::qt;

SHORT GetKeyState(int vk) {
    EnsureApplication();
    const Qt::KeyboardModifiers m = Modifiers();
    bool down = false;
    switch (vk) {
    case VK_SHIFT: down = m & Qt::ShiftModifier; break;
    case VK_CONTROL: down = m & Qt::ControlModifier; break;
    case VK_MENU: down = m & Qt::AltModifier; break;
    default: break;
    }
    return down ? static_cast<SHORT>(0x8000) : 0;
}

HWND SetFocus(HWND hwnd) {
    const HWND before = GetFocus();
    if (QWidget* w = WidgetOf(hwnd)) w->setFocus(Qt::OtherFocusReason);
    return before;
}

HWND GetFocus() {
    if (QWidget* f = QApplication::focusWidget()) return HandleOf(f);
    // A window not yet shown keeps the control it will give the focus to.
    if (QWidget* a = QApplication::activeWindow(); a && a->focusWidget())
        return HandleOf(a->focusWidget());
    return 0;
}

namespace zorv::testing {

bool PressKey(HWND target, const char* keys) {
    QWidget* w = WidgetOf(target);
    const QKeySequence seq(QString::fromUtf8(keys));
    if (!w || seq.isEmpty()) return false;
    const QKeyCombination c = seq[0];
    const int k = c.key();
    QString text;
    if (!(c.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier)) && k >= 0x20 && k < 0x7F)
        text = c.keyboardModifiers() & Qt::ShiftModifier ? QString(QChar(k))
                                                         : QString(QChar(k)).toLower();
    QKeyEvent press(QEvent::KeyPress, c.key(), c.keyboardModifiers(), text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, c.key(), c.keyboardModifiers());
    QApplication::sendEvent(w, &release);
    return true;
}

HWND FocusedControl(HWND window) {
    QWidget* w = WidgetOf(window);
    QWidget* f = w ? w->window()->focusWidget() : nullptr;
    return f ? HandleOf(f) : 0;
}

QWidget* WidgetOfWindow(HWND hwnd) {
    return WidgetOf(hwnd);
}

} // namespace zorv::testing
