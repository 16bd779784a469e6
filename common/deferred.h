// Deferred actions: a window posts WM_DEFERRED_ACTION to itself, with its
// own handle as lParam, so that the action runs after the handler that asks
// for it. A second start posts one the same way to the running instance.
#pragma once

#include "common/protocol.h"
#include "platform/win32.h"

namespace zorv {

inline void PostDeferredAction(HWND window, uint64_t action) {
    PostMessageA(window, WM_DEFERRED_ACTION, action, static_cast<LPARAM>(window));
}

} // namespace zorv
