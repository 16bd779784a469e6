#include "platform/media/device.h"

namespace zorv::media {
namespace {

constexpr const char* kClassName = "ZorvVideoWindow";

// A placement that moves or sizes the window shows it again: the picture
// of a window the user closed comes back with the next screen mode. It
// comes back without the focus, which stays with the window the person
// works in (the filer, as it starts the next entry).
void OnPosChanging(WINDOWPOS* pos) {
    if ((pos->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE))
        pos->flags |= SWP_SHOWWINDOW | SWP_NOACTIVATE;
}

// Closing the window (its title bar's close, or End Close) only hides it:
// the device stays open and plays on until MCI_CLOSE.
LRESULT VideoWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CLOSE: ShowWindow(hwnd, SW_HIDE); return 0;
    case WM_WINDOWPOSCHANGING: OnPosChanging(reinterpret_cast<WINDOWPOS*>(lParam)); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

void RegisterOnce() {
    static bool done = false;
    if (done) return;
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS; // a double-click on the picture is the player's
    wc.lpfnWndProc = VideoWindowProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    done = RegisterClassA(&wc) != 0;
}

// The outer size of a window whose picture is width x height.
void OuterSize(int& width, int& height) {
    width += 2 * GetSystemMetrics(SM_CXDLGFRAME);
    height += GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
}

} // namespace

HWND CreateVideoWindow(const std::string& title, int width, int height) {
    RegisterOnce();
    OuterSize(width, height);
    return CreateWindowExA(0, kClassName, title.c_str(), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                           0, 0, width, height, 0, nullptr, nullptr, nullptr);
}

void SizeVideoWindow(HWND hwnd, int width, int height) {
    OuterSize(width, height);
    SetWindowPos(hwnd, HWND_TOP, 0, 0, width, height, SWP_NOMOVE);
}

} // namespace zorv::media
