// Window-layer facts the movie device needs beyond the Win32 calls.
#pragma once

#include "platform/win32.h"

#include <cstdint>

namespace zorv::native {

// True when windows reach a real display (not Qt's offscreen platform).
bool HasDisplay();

// The native (X11) window id of a top-level window, creating it if needed;
// 0 when there is none.
uintptr_t NativeWindowId(HWND hwnd);

// Runs a callable on the GUI thread after the current handler (used by
// libmpv's wakeup callback, which may run on any thread).
void PostToGuiThread(void (*fn)(void*), void* arg);

} // namespace zorv::native
