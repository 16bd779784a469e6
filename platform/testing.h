// Seams for tests of the programs' code: never used by the programs.
#pragma once

#include "platform/win32.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace zorv::testing {

// Creates the application object for a test process (offscreen unless
// QT_QPA_PLATFORM says otherwise) and starts the socket server.
void InitApplication(int argc, char** argv);

// Runs the event loop until pred() holds or timeoutMs passes; returns pred().
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs);
// Runs the event loop for ms milliseconds (posted messages, timers, sockets).
void Pump(int ms);

// The period in milliseconds of a window's running timer as the layer
// serves it; 0 when there is none.
UINT TimerPeriod(HWND hwnd, UINT_PTR id);

// Replaces the common file dialogs: the hook fills ofn->lpstrFile and
// returns TRUE for OK, FALSE for cancel. Pass nullptr to restore.
using FileDialogHook = std::function<BOOL(OPENFILENAMEA* ofn, bool save)>;
void SetFileDialogHook(FileDialogHook hook);

// Replaces MessageBoxA: records the call and returns at once.
using MessageBoxHook =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)>;
void SetMessageBoxHook(MessageBoxHook hook);

// Replaces the cursor position seen by GetCursorPos (screen coordinates).
void SetCursorPosOverride(bool enabled, POINT pt);

// Paints a control into an image through its owner-draw path: sends
// WM_DRAWITEM to its parent with an HDC over the image. Returns false when
// the control is not owner-drawn. Pixels are 0xAARRGGBB, row-major.
bool RenderControl(HWND control, UINT itemState, std::vector<uint32_t>& pixels, int& width,
                   int& height);

// An icon as a window shows it at size x size pixels (0xAARRGGBB,
// row-major); false when there is no such icon.
bool IconPicture(HICON icon, int size, std::vector<uint32_t>& pixels);

// A window as it is drawn on the screen now, itself and its controls, in
// its client coordinates (0xAARRGGBB, row-major); false when it has none.
bool GrabWindow(HWND hwnd, std::vector<uint32_t>& pixels, int& width, int& height);

// An HDC over an offscreen image of w x h pixels, filled with fill.
HDC CreateImageDC(int w, int h, COLORREF fill);
COLORREF ImageDCPixel(HDC dc, int x, int y);
void DeleteImageDC(HDC dc);

// Presses and releases a key on a window as the keyboard would ("Space",
// "Ctrl+O", "Shift+F10", "["), through the layer's key delivery.
bool PressKey(HWND target, const char* keys);
// The control of this window's top level that has (or will get) the focus.
HWND FocusedControl(HWND window);
// The widget behind a window of this process, for accessibility checks.
QWidget* WidgetOfWindow(HWND hwnd);

} // namespace zorv::testing
