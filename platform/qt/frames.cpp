// The widget behind a dialog or a window of CreateWindowExA: background,
// mouse and keys to messages, the window manager's close, the system menu,
// dropped files and the move of the caption-less panel.
#include "platform/qt/layer.h"
#include "platform/qt/window_internal.h"
#include "platform/registry.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cstring>

namespace zorv::qt {

namespace {

WPARAM KeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    WPARAM k = 0;
    if (buttons & Qt::LeftButton) k |= MK_LBUTTON;
    if (buttons & Qt::RightButton) k |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) k |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier) k |= MK_SHIFT;
    if (mods & Qt::ControlModifier) k |= MK_CONTROL;
    return k;
}

LPARAM PointParam(QPoint p) {
    return static_cast<LPARAM>((static_cast<uint32_t>(p.x()) & 0xFFFF) |
                               ((static_cast<uint32_t>(p.y()) & 0xFFFF) << 16));
}

std::vector<std::string> LocalPaths(const QMimeData* mime) {
    std::vector<std::string> paths;
    if (!mime || !mime->hasUrls()) return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toUtf8().toStdString());
    return paths;
}

// Alt+Space, Shift+F10 and the Menu key, as well as a right click.
bool OpensSystemMenu(const QKeyEvent* e) {
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    return (e->key() == Qt::Key_Space && mods == Qt::AltModifier) ||
           (e->key() == Qt::Key_F10 && mods == Qt::ShiftModifier) ||
           (e->key() == Qt::Key_Menu && mods == Qt::NoModifier);
}

class FrameWidget : public QWidget {
  public:
    FrameWidget(HWND h, QWidget* parent, Qt::WindowFlags flags)
        : QWidget(parent, flags), handle_(h) {
        setMouseTracking(true);
    }

    // Another renderer draws the whole window (the movie engine, into a
    // child window of its own that covers it): Qt keeps no picture of it,
    // which at 1080p was 8 MiB of backing store, painted and sent to the X
    // server at every expose, and never seen.
    void DrawnElsewhere() {
        drawnElsewhere_ = true;
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    bool IsDrawnElsewhere() const { return drawnElsewhere_; }
    QPaintEngine* paintEngine() const override {
        return drawnElsewhere_ ? nullptr : QWidget::paintEngine();
    }

  protected:
    // A static that lets the mouse through to the panel (so the panel drags
    // by it) still shows its tip where the mouse rests on it.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            for (QObject* o : children()) {
                auto* child = qobject_cast<QWidget*>(o);
                if (!child || !child->isVisible() ||
                    !child->testAttribute(Qt::WA_TransparentForMouseEvents) ||
                    !child->geometry().contains(help->pos()))
                    continue;
                const QString tip = TipText(HandleOf(child));
                if (tip.isEmpty()) continue;
                QToolTip::showText(help->globalPos(), tip, child);
                return true;
            }
        }
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent*) override {
        Window* w = Find(handle_);
        if (!w || drawnElsewhere_) return;
        QPainter p(this);
        const int colorIndex = w->kind == Kind::Dialog ? COLOR_BTNFACE : COLOR_WINDOW;
        const COLORREF c = GetSysColor(colorIndex);
        p.fillRect(rect(), QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
        // The caption-less panel draws its one-pixel border inside.
        if (isWindow() && !w->framed && (w->style & WS_BORDER)) {
            p.setPen(Qt::black);
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
    void moveEvent(QMoveEvent*) override { Noted(); }
    void resizeEvent(QResizeEvent*) override {
        Noted();
        if (isWindow()) HideClippedControls();
    }
    void showEvent(QShowEvent*) override { Noted(); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (moving_) {
            window()->move(e->globalPosition().toPoint() - moveOffset_);
            return;
        }
        Send(WM_MOUSEMOVE, KeyState(e->buttons(), e->modifiers()), e->position().toPoint());
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        moveStarted_ = false;
        Send(WM_LBUTTONDOWN, KeyState(e->buttons(), e->modifiers()), e->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        // A release that reaches us was not seen by the window manager's
        // move: end it here, or the window would follow the bare pointer.
        if (moveStarted_ && !moving_) CancelSystemMove(window());
        moving_ = false;
        moveStarted_ = false;
        Send(WM_LBUTTONUP, KeyState(e->buttons(), e->modifiers()), e->position().toPoint());
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        Window* w = Find(handle_);
        if (!w) return;
        if (w->kind == Kind::Dialog || (w->classStyle & CS_DBLCLKS))
            Send(WM_LBUTTONDBLCLK, KeyState(e->buttons(), e->modifiers()), e->position().toPoint());
        else
            mousePressEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        Window* w = Find(handle_);
        if (w && OfferKey(*w, e)) return;
        w = Find(handle_);
        if (w && w->kind == Kind::Dialog && e->modifiers() == Qt::NoModifier) {
            if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
                SendMessageA(handle_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                             static_cast<LPARAM>(GetDlgItem(handle_, IDOK)));
                return;
            }
            if (e->key() == Qt::Key_Escape) {
                SendMessageA(handle_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             static_cast<LPARAM>(GetDlgItem(handle_, IDCANCEL)));
                return;
            }
        }
        if (w && w->systemMenu && OpensSystemMenu(e)) {
            ShowSystemMenu(handle_, mapToGlobal(QPoint(0, 0)));
            return;
        }
        QWidget::keyPressEvent(e);
    }
    // Tab goes only to controls a person can see.
    bool focusNextPrevChild(bool next) override {
        if (!isWindow()) return QWidget::focusNextPrevChild(next);
        FocusNextVisible(this, next);
        return true;
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        Window* w = Find(handle_);
        if (w && w->systemMenu) {
            ShowSystemMenu(handle_, e->globalPos());
            return;
        }
        // Any other window's procedure may offer a menu of its own.
        if (w && w->kind == Kind::Frame) {
            const QPoint at = e->globalPos();
            SendMessageA(handle_, WM_CONTEXTMENU, handle_, PointParam(at));
            return;
        }
        e->ignore();
    }
    void closeEvent(QCloseEvent* e) override {
        // The window manager's close asks the procedure; it decides. In the
        // middle of a long task it is asked once the task is done.
        e->ignore();
        if (ServingOnly())
            PostMessageA(handle_, WM_CLOSE, 0, 0);
        else if (Find(handle_))
            SendMessageA(handle_, WM_CLOSE, 0, 0);
    }
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (!LocalPaths(e->mimeData()).empty()) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (!LocalPaths(e->mimeData()).empty()) e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override {
        auto paths = LocalPaths(e->mimeData());
        if (paths.empty()) return;
        e->acceptProposedAction();
        zorv::local::Drop(handle_, std::move(paths));
    }

  public:
    // One move per press, as a move loop runs until the button is up: true
    // when this press has started one already.
    bool MoveStarted() const { return moveStarted_; }
    void NoteMoveStarted() { moveStarted_ = true; }
    void BeginManualMove() {
        moving_ = true;
        moveOffset_ = QCursor::pos() - window()->pos();
    }

  private:
    // A control that the window's size leaves wholly outside it (the lower
    // controls of the compact panel) is hidden from Qt, so that screen
    // readers do not call it showing; it comes back as the window grows.
    // The program's own ShowWindow decides again (windows.cpp).
    void HideClippedControls() {
        Window* w = Find(handle_);
        if (!w) return;
        for (HWND h : w->children) {
            Window* c = Find(h);
            if (!c || !c->widget || c->widget->isWindow()) continue;
            const bool outside = !rect().intersects(c->widget->geometry());
            if (outside && !c->widget->isHidden()) {
                c->clipped = true;
                c->widget->hide();
            } else if (!outside && c->clipped) {
                c->clipped = false;
                c->widget->show();
            }
        }
    }
    void Noted() {
        if (Window* w = Find(handle_); w && isWindow()) NoteFrame(*w);
    }
    void Send(UINT msg, WPARAM keys, QPoint at) {
        if (Find(handle_)) SendMessageA(handle_, msg, keys, PointParam(at));
    }

    HWND handle_;
    bool drawnElsewhere_ = false;
    bool moving_ = false;
    bool moveStarted_ = false;
    QPoint moveOffset_;
};

} // namespace

Qt::WindowFlags TopLevelFlags(DWORD style) {
    if (!(style & WS_DLGFRAME)) return Qt::Window | Qt::FramelessWindowHint;
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

QWidget* MakeFrameWidget(Window& w, QWidget* parent, bool topLevel) {
    Qt::WindowFlags flags;
    if (topLevel) {
        w.framed = (w.style & WS_DLGFRAME) != 0;
        flags = TopLevelFlags(w.style);
    }
    auto* widget = new FrameWidget(w.handle, parent, flags);
    widget->setFont(DialogFont());
    Attach(w, widget);
    return widget;
}

void StartMove(HWND hwnd) {
    QWidget* widget = WidgetOf(hwnd);
    if (!widget) return;
    QWidget* top = widget->window();
    auto* f = dynamic_cast<FrameWidget*>(widget);
    if (f && f->MoveStarted()) return;
    if (f) f->NoteMoveStarted();
    if (QWindow* wh = top->windowHandle(); wh && wh->startSystemMove()) return;
    // The window manager refused (or there is none): follow the mouse
    // ourselves until the button is released.
    if (f) f->BeginManualMove();
}

void DrawnElsewhere(HWND hwnd) {
    if (auto* f = dynamic_cast<FrameWidget*>(WidgetOf(hwnd))) f->DrawnElsewhere();
}

bool IsDrawnElsewhere(HWND hwnd) {
    auto* f = dynamic_cast<FrameWidget*>(WidgetOf(hwnd));
    return f && f->IsDrawnElsewhere();
}

void AcceptDrops(HWND hwnd, bool accept) {
    if (QWidget* widget = WidgetOf(hwnd)) widget->setAcceptDrops(accept);
}

SystemMenu* MenuOf(HWND hwnd, bool create) {
    Window* w = Find(hwnd);
    if (!w) return nullptr;
    if (!w->systemMenu && create) {
        w->systemMenu = std::make_unique<SystemMenu>();
        w->systemMenu->owner = hwnd;
        w->systemMenu->items = {
            {SC_RESTORE, "Restore", false},   {SC_MOVE, "Move", false},
            {SC_SIZE, "Size", false},         {SC_MINIMIZE, "Minimize", false},
            {SC_MAXIMIZE, "Maximize", false}, {0, "", true},
            {SC_CLOSE, "Close", false},
        };
    }
    return w->systemMenu.get();
}

void ShowSystemMenu(HWND hwnd, QPoint globalPos) {
    SystemMenu* sm = MenuOf(hwnd, true);
    QWidget* widget = WidgetOf(hwnd);
    if (!sm || !widget) return;
    QMenu menu(widget);
    for (const MenuItem& item : sm->items) {
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(QString::fromUtf8(item.text));
        a->setData(QVariant::fromValue<qulonglong>(item.id));
    }
    QAction* chosen = nullptr;
    {
        ModalScope scope;
        chosen = menu.exec(globalPos);
    }
    if (chosen && Find(hwnd))
        SendMessageA(hwnd, WM_SYSCOMMAND, chosen->data().value<qulonglong>(), 0);
}

std::vector<std::pair<UINT_PTR, std::string>> SystemMenuItems(HWND hwnd) {
    std::vector<std::pair<UINT_PTR, std::string>> out;
    if (SystemMenu* sm = MenuOf(hwnd, false))
        for (const MenuItem& i : sm->items)
            out.emplace_back(i.separator ? 0 : i.id, i.text);
    return out;
}

} // namespace zorv::qt

using namespace zorv::qt;

HMENU GetSystemMenu(HWND hwnd, BOOL) {
    return MenuOf(hwnd, true);
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT) {
    auto* sm = static_cast<SystemMenu*>(menu);
    if (!sm || !Find(sm->owner)) return FALSE;
    auto it = std::find_if(sm->items.begin(), sm->items.end(),
                           [&](const MenuItem& m) { return !m.separator && m.id == item; });
    if (it == sm->items.end()) return FALSE;
    sm->items.erase(it);
    return TRUE;
}

BOOL InsertMenuA(HMENU menu, UINT beforeItem, UINT flags, UINT_PTR id, LPCSTR text) {
    auto* sm = static_cast<SystemMenu*>(menu);
    if (!sm || !Find(sm->owner)) return FALSE;
    auto it = std::find_if(sm->items.begin(), sm->items.end(),
                           [&](const MenuItem& m) { return !m.separator && m.id == beforeItem; });
    MenuItem item{(flags & MF_SEPARATOR) ? 0 : id, text && !(flags & MF_SEPARATOR) ? text : "",
                  (flags & MF_SEPARATOR) != 0};
    sm->items.insert(it, item);
    return TRUE;
}

void DragAcceptFiles(HWND hwnd, BOOL accept) {
    AcceptDrops(hwnd, accept != FALSE);
}

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buf, UINT size) {
    if (!drop) return 0;
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->paths.size());
    if (index >= drop->paths.size()) return 0;
    const std::string& p = drop->paths[index];
    if (!buf) return static_cast<UINT>(p.size());
    if (size == 0) return 0;
    size_t n = std::min<size_t>(p.size(), size - 1);
    std::memcpy(buf, p.data(), n);
    buf[n] = '\0';
    return static_cast<UINT>(n);
}

void DragFinish(HDROP drop) {
    delete drop;
}
