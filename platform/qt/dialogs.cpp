// Window classes, windows, dialogs from templates, their default handling
// and the icon registry.
#include "platform/qt/layer.h"
#include "platform/qt/window_internal.h"

#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>

#include <map>
#include <strings.h>

namespace zorv::qt {
namespace {

// Orders names without regard to case, so a template or class registered as "Main" is also found
// as "MAIN", and the two count as one key.
struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

// Built on the first call, so a registration made during static initialisation finds the map
// ready. It holds pointers, so a registered template must outlive its use here.
std::map<std::string, const DialogTemplate*, CaseLess>& Templates() {
    static std::map<std::string, const DialogTemplate*, CaseLess> t;
    return t;
}

// The sizes of icon a desktop asks for (taskbar, switcher, title bar).
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

std::map<int, const IconResource*>& Icons() {
    static std::map<int, const IconResource*> i;
    return i;
}

// Holds copies of the class structures, but lpszClassName inside a copy still points at the
// caller's string. CreateWindowExA reads it again, so that string must stay valid.
std::map<std::string, WNDCLASSA, CaseLess>& Classes() {
    static std::map<std::string, WNDCLASSA, CaseLess> c;
    return c;
}

// A resource named by MAKEINTRESOURCEA: the low 16 bits of the pointer.
bool IntResource(LPCSTR name, int& id) {
    auto v = reinterpret_cast<uintptr_t>(name);
    // A pointer value of 101 gives id 101, while a string's address lies above 0xFFFF. Null passes
    // as id 0, which is why FindTemplate tests for null first.
    if (v > 0xFFFF) return false;
    id = static_cast<int>(v);
    return true;
}

const DialogTemplate* FindTemplate(LPCSTR name) {
    if (!name) return nullptr;
    int id = 0;
    if (IntResource(name, id)) return nullptr;
    auto it = Templates().find(name);
    return it == Templates().end() ? nullptr : it->second;
}

// Makes the record, the widget and the controls, but neither shows the dialog nor sends
// WM_INITDIALOG; both are left to the callers. Returns 0 for a child dialog whose parent has no
// widget, after removing the record already made.
HWND BuildDialog(const DialogTemplate& t, HWND parent, DLGPROC proc) {
    Window& w = Create(Kind::Dialog);
    w.className = "#32770";
    w.style = t.style;
    w.exStyle = t.exStyle;
    w.classStyle = CS_DBLCLKS;
    w.dlgProc = proc;
    w.parent = parent;
    const HWND h = w.handle;
    const bool child = (t.style & WS_CHILD) != 0;
    QWidget* parentWidget = WidgetOf(parent);
    // A top-level dialog belongs to the whole window even if the handle given is a control inside
    // it; a child dialog stays in exactly the parent named.
    if (parentWidget && !child) parentWidget = parentWidget->window();
    if (child && !parentWidget) {
        DestroyRecord(h);
        return 0;
    }
    QWidget* widget = MakeFrameWidget(w, parentWidget, !child);
    if (child) Find(parent)->children.push_back(h);
    const int cw = DialogUnitsX(t.cx), ch = DialogUnitsY(t.cy);
    if (child) {
        widget->setGeometry(DialogUnitsX(t.x), DialogUnitsY(t.y), cw, ch);
    } else {
        // A top-level dialog can't be resized, and its template position counts from the parent
        // window's corner. With the parent at (300, 200) and an offset that converts to (15, 10),
        // it goes to (315, 210).
        widget->setFixedSize(cw, ch);
        QPoint origin = parentWidget ? parentWidget->geometry().topLeft() : QPoint(0, 0);
        const QPoint at = origin + QPoint(DialogUnitsX(t.x), DialogUnitsY(t.y));
        MoveWindowTo(widget, at.x(), at.y());
    }
    if (t.exStyle & WS_EX_ACCEPTFILES) widget->setAcceptDrops(true);
    for (int i = 0; i < t.itemCount; ++i)
        CreateControl(*Find(h), t.items[i]);
    return h;
}

// Looks at direct children only, in list order, and goes by the style bits in the record rather
// than the widget's state.
HWND FirstTabStop(HWND dlg) {
    Window* w = Find(dlg);
    if (!w) return 0;
    for (HWND c : w->children) {
        Window* cw = Find(c);
        if (cw && (cw->style & WS_TABSTOP) && (cw->style & WS_VISIBLE)) return c;
    }
    return 0;
}

// A procedure that answers TRUE leaves the focus to the first tab stop;
// FALSE means it set the focus itself.
void SendInitDialog(HWND h, LPARAM init) {
    // Looked up before the message because its handle is the message's wParam, and checked again
    // afterwards because the procedure may have destroyed the control or the whole dialog.
    const HWND first = FirstTabStop(h);
    if (SendMessageA(h, WM_INITDIALOG, static_cast<WPARAM>(first), init) && first && Find(first))
        SetFocus(first);
}

// A tooltip window is a record only: its tools are tips on the controls.
HWND CreateToolTipWindow(HWND parent) {
    Window* owner = Find(parent);
    if (!owner) return 0;
    Window& w = Create(Kind::ToolTip);
    w.className = TOOLTIPS_CLASSA;
    w.parent = parent;
    // Kept among the owner's windows so that it goes with them.
    owner->children.push_back(w.handle);
    return w.handle;
}

// Tells a window before its children, while the records still exist. The second lookup is needed
// because the WM_DESTROY handler may have removed the record.
void DestroyTreeMessages(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w) return;
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    w = Find(hwnd);
    if (!w) return;
    // Walks a copy, since a handler may change the list of children during the loop.
    for (HWND c : std::vector<HWND>(w->children))
        DestroyTreeMessages(c);
}

// Marks the whole tree before any WM_DESTROY goes out, so a handler that calls DestroyWindow on a
// window in it gets FALSE instead of starting a second teardown.
void MarkDestroying(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w) return;
    w->destroying = true;
    for (HWND c : w->children)
        MarkDestroying(c);
}

// One icon serves both sizes: every size is made from the one picture. The
// first icon a program gives a top-level window becomes the application's,
// so its other windows (the video window) carry it too.
LRESULT SetIcon(HWND hwnd, LPARAM icon) {
    QWidget* widget = WidgetOf(hwnd);
    if (!widget) return 0;
    const QIcon qicon = IconOf(reinterpret_cast<HICON>(icon));
    widget->window()->setWindowIcon(qicon);
    // A null icon gives an empty QIcon, which leaves the application's icon unset, so a later real
    // one can still take its place.
    if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(qicon);
    return 0;
}

LRESULT SysCommand(HWND hwnd, WPARAM cmd) {
    if (cmd < 0xF000) return 0;
    QWidget* widget = WidgetOf(hwnd);
    if (!widget) return 0;
    // The low four bits of a system command carry extra detail and are masked off: 0xF012, a move
    // begun from the title bar, becomes 0xF010, SC_MOVE.
    switch (cmd & 0xFFF0) {
    case SC_MINIMIZE: widget->window()->showMinimized(); break;
    case SC_RESTORE: widget->window()->showNormal(); break;
    case SC_MOVE: StartMove(hwnd); break;
    // Sent as a message so that the window's procedure can decide. DefWindowProcA answers it by
    // destroying the window, DefDlgProcA does nothing.
    case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
    default: break;
    }
    return 0;
}

} // namespace

QImage IconImage(HICON icon, int size) {
    auto* res = static_cast<const IconResource*>(icon);
    if (!res || !res->pixels || size < 1) return {};
    // Nearest neighbour, each pixel taken from the picture's pixel under
    // its centre: the picture stays crisp at every size.
    QImage img(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        // Integer form of (y + 0.5) * height / size. From 32 rows to 16, row 0 reads row 1 and row
        // 15 reads row 31; the result stays below height, so the index is in range.
        const int sy = (2 * y + 1) * res->height / (2 * size);
        for (int x = 0; x < size; ++x) {
            const int sx = (2 * x + 1) * res->width / (2 * size);
            img.setPixel(x, y, res->pixels[sy * res->width + sx]);
        }
    }
    return img;
}

// A null icon, or one without pixels, gives an empty QIcon.
QIcon IconOf(HICON icon) {
    QIcon all;
    for (int size : kIconSizes)
        if (QImage img = IconImage(icon, size); !img.isNull())
            all.addPixmap(QPixmap::fromImage(img));
    return all;
}

} // namespace zorv::qt

using namespace zorv::qt;

// Registering a name again replaces the earlier template.
void RegisterDialogTemplate(const DialogTemplate* tmpl) {
    if (tmpl && tmpl->name) Templates()[tmpl->name] = tmpl;
}

void RegisterIconResource(const IconResource* icon) {
    if (icon) Icons()[icon->id] = icon;
}

// Finds icons by integer id only. The handle is the registered resource itself, which IconImage
// casts back, so the caller has nothing to free.
HICON LoadIconA(HINSTANCE, LPCSTR name) {
    int id = 0;
    if (!IntResource(name, id)) return nullptr;
    auto it = Icons().find(id);
    return it == Icons().end() ? nullptr : const_cast<IconResource*>(it->second);
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
    // Only the standard arrow is asked for, which every widget has already.
    static int arrow = 0;
    return name == IDC_ARROW ? &arrow : nullptr;
}

// The first registration of a name stands; a second, even in different case, returns 0.
ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
    if (Classes().count(wc->lpszClassName)) return 0;
    Classes()[wc->lpszClassName] = *wc;
    // Classes are not removed here, so the growing count keeps atoms distinct: the first is
    // 0xC001, the next 0xC002.
    return static_cast<ATOM>(0xC000 + Classes().size());
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                     int w, int h, HWND parent, HMENU, HINSTANCE, void* param) {
    if (!className) return 0;
    // Tested before the registry because the tooltip class is built in and needs no registration.
    if (strcasecmp(className, TOOLTIPS_CLASSA) == 0) return CreateToolTipWindow(parent);
    auto it = Classes().find(className);
    if (it == Classes().end()) return 0;
    const WNDCLASSA& wc = it->second;
    const bool child = (style & WS_CHILD) != 0;
    QWidget* parentWidget = WidgetOf(parent);
    if (child && !parentWidget) return 0;

    Window& rec = Create(Kind::Frame);
    rec.className = wc.lpszClassName;
    rec.text = title ? title : "";
    rec.style = style;
    rec.exStyle = exStyle;
    rec.classStyle = wc.style;
    rec.wndProc = wc.lpfnWndProc;
    rec.parent = parent;
    const HWND hwnd = rec.handle;
    // A top-level window gets no Qt parent even when a parent handle is given; that handle is only
    // kept in the record.
    QWidget* widget = MakeFrameWidget(rec, child ? parentWidget : nullptr, !child);
    if (child) Find(parent)->children.push_back(hwnd);
    if (!child) widget->setWindowTitle(QString::fromUtf8(rec.text));
    if (wc.hIcon) SetIcon(hwnd, reinterpret_cast<LPARAM>(wc.hIcon));
    if (exStyle & WS_EX_ACCEPTFILES) widget->setAcceptDrops(true);
    Place(rec, x, y, w, h, 0);

    // An answer of -1 refuses the creation. The window is then destroyed in the usual way, so its
    // procedure still receives WM_DESTROY.
    if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
        DestroyWindow(hwnd);
        return 0;
    }
    // Looked up afresh because the WM_CREATE handler may have destroyed the window, in which case
    // 0 is returned.
    if (Window* after = Find(hwnd); after && (style & WS_VISIBLE) && after->widget)
        after->widget->show();
    return Find(hwnd) ? hwnd : 0;
}

// Marks the tree, sends the messages, then drops the record. The order matters: handlers can still
// use their handles, and a nested call on the same window returns FALSE.
BOOL DestroyWindow(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w || w->destroying) return FALSE;
    MarkDestroying(hwnd);
    DestroyTreeMessages(hwnd);
    // Lets DialogBoxParamA return when its dialog is destroyed without EndDialog.
    if (Window* still = Find(hwnd); still && still->loop) still->loop->quit();
    DestroyRecord(hwnd);
    return TRUE;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    Window* w = Find(hwnd);
    if (!w || index != GWLP_WNDPROC) return 0;
    return reinterpret_cast<LONG_PTR>(w->wndProc);
}

// Returns the previous procedure, which the new one can pass to CallWindowProcA for messages it
// doesn't handle. A record without a window procedure, or a null value, changes nothing.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    Window* w = Find(hwnd);
    if (!w || index != GWLP_WNDPROC || !w->wndProc || !value) return 0;
    const LONG_PTR old = reinterpret_cast<LONG_PTR>(w->wndProc);
    w->wndProc = reinterpret_cast<WNDPROC>(value);
    return old;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND: return SysCommand(hwnd, wParam);
    case WM_SETICON: return SetIcon(hwnd, lParam);
    default: return 0;
    }
}

LRESULT DefDlgProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SYSCOMMAND: return SysCommand(hwnd, wParam);
    case WM_SETICON: return SetIcon(hwnd, lParam);
    default: return 0;
    }
}

// Runs the dialog in a nested event loop and returns EndDialog's result, or -1 if it could not be
// built. A dialog destroyed without EndDialog gives 0.
INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM init) {
    const DialogTemplate* t = FindTemplate(templateName);
    if (!t || !proc) return -1;
    HWND h = BuildDialog(*t, owner, proc);
    if (!h) return -1;
    INT_PTR result = 0;
    QEventLoop loop;
    Window* w = Find(h);
    w->modal = true;
    w->modalResult = &result;
    w->loop = &loop;
    // Set before show(), since Qt applies a change of modality only when the widget is next shown.
    if (owner && w->widget) w->widget->setWindowModality(Qt::ApplicationModal);
    {
        ModalScope scope;
        SendInitDialog(h, init);
        w = Find(h);
        // If WM_INITDIALOG already ended the dialog, the loop must not start: a quit() made before
        // exec() has no effect, and exec() would wait on a hidden dialog.
        if (w && !w->ended) {
            if (w->widget) w->widget->show();
            loop.exec();
        }
    }
    if ((w = Find(h))) {
        // Both pointers refer to locals of this call, so they are cleared before WM_DESTROY
        // handlers run.
        w->loop = nullptr;
        w->modalResult = nullptr;
        DestroyWindow(h);
    }
    return result;
}

HWND CreateDialogParamA(HINSTANCE, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM init) {
    const DialogTemplate* t = FindTemplate(templateName);
    if (!t || !proc) return 0;
    HWND h = BuildDialog(*t, parent, proc);
    if (!h) return 0;
    SendInitDialog(h, init);
    Window* w = Find(h);
    if (!w) return 0;
    // Without WS_VISIBLE in the template the caller has to show the dialog; DialogBoxParamA shows
    // it regardless.
    if ((t->style & WS_VISIBLE) && w->widget && !w->ended) w->widget->show();
    return h;
}

// Hides the dialog but doesn't destroy it. A modal one is destroyed by DialogBoxParamA once its
// loop stops; a modeless one keeps its record until DestroyWindow.
BOOL EndDialog(HWND dlg, INT_PTR result) {
    Window* w = Find(dlg);
    if (!w || w->kind != Kind::Dialog) return FALSE;
    w->ended = true;
    if (w->modalResult) *w->modalResult = result;
    if (w->widget) {
        // A message box the dialog still shows goes with it (as if closed,
        // which answers No), so that the program can end.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top);
                box && box->isVisible() && box->parentWidget() &&
                box->parentWidget()->window() == w->widget->window())
                box->reject();
        w->widget->hide();
    }
    if (w->loop) w->loop->quit();
    return TRUE;
}
