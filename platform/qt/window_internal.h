// What the window layer's own parts share (platform/qt only).
#pragma once

#include "platform/win32.h"

class QWidget;
class QPainter;

namespace zorv::qt {

// The widget of a window of this process, or nullptr.
QWidget* WidgetOf(HWND hwnd);
// The handle of a widget made by the layer, or 0.
HWND HandleOf(const QWidget* widget);
HWND ParentOf(HWND hwnd);
bool IsOwnerDrawn(HWND hwnd);

// Marks a nested event loop that the layer runs (message box, file
// dialog, modal dialog): posted messages are dispatched inside it.
class ModalScope {
  public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};

} // namespace zorv::qt

namespace zorv::gdi {

// An HDC that draws through painter (owned by the caller) onto a surface
// of w x h pixels; released with EndPainterDC.
HDC BeginPainterDC(QPainter* painter, int w, int h);
void EndPainterDC(HDC dc);

} // namespace zorv::gdi
