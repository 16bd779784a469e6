// Screen and frame metrics. The frame is what the window manager draws
// around our framed windows, as measured on one of them; 0 where nothing
// frames windows (Qt's offscreen platform, a bare X server).
#include "platform/qt/layer.h"
#include "platform/qt/window_internal.h"
#include "platform/registry.h"

#include <QGuiApplication>
#include <QScreen>

namespace zorv::qt {
namespace {

FrameExtents& Measured() {
    static FrameExtents f;
    return f;
}

FrameExtents Measure(const QWidget* widget) {
    // Qt's offscreen platform makes up a frame that nothing draws.
    if (!zorv::native::HasDisplay()) return {};
    // What the window manager says of its frame holds; Qt's own frame
    // geometry lags behind while a window is being moved.
    if (FrameExtents f; WindowFrameExtents(widget, f)) return f;
    const QRect g = widget->geometry();
    const QRect f = widget->frameGeometry();
    return FrameExtents{g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                        f.bottom() - g.bottom()};
}

bool IsEmpty(const FrameExtents& f) {
    return f.left == 0 && f.top == 0 && f.right == 0 && f.bottom == 0;
}

} // namespace

FrameExtents SystemFrame() {
    return Measured();
}

FrameExtents FrameOf(const Window& w) {
    if (!w.framed || !w.widget) return {};
    if (w.widget->isVisible()) {
        FrameExtents f = Measure(w.widget);
        if (!IsEmpty(f)) return f;
    }
    return Measured();
}

void NoteFrame(const Window& w) {
    if (!w.framed || !w.widget || !w.widget->isVisible()) return;
    FrameExtents f = Measure(w.widget);
    if (!IsEmpty(f)) Measured() = f;
}

void ProbeSystemFrame() {
    if (!zorv::native::HasDisplay()) return;
    // A window of the kind the layer frames (title, system menu, minimise
    // box, fixed size), created but never shown.
    QWidget probe(nullptr, TopLevelFlags(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
    probe.setWindowTitle(QStringLiteral("frame probe"));
    probe.setFixedSize(320, 180);
    FrameExtents f;
    if (RequestFrameExtents(&probe, f)) Measured() = f;
}

} // namespace zorv::qt

int GetSystemMetrics(int index) {
    using namespace zorv::qt;
    // The frame metrics are probed as the application starts.
    EnsureApplication();
    const FrameExtents f = SystemFrame();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        QScreen* s = QGuiApplication::primaryScreen();
        if (!s) return 0;
        return index == SM_CXSCREEN ? s->geometry().width() : s->geometry().height();
    }
    case SM_CXDLGFRAME: return f.left;
    case SM_CYDLGFRAME: return f.bottom;
    case SM_CYCAPTION: return std::max(0, f.top - f.bottom);
    default: return 0;
    }
}
