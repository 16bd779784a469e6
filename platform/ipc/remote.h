// The window calls on another process's windows, over the socket protocol
// of docs/protocol.md. The window layer calls these for handles whose pid
// is not ours; the server side answers from zorv::local.
#pragma once

#include "platform/registry.h"

#include <optional>
#include <string>
#include <vector>

namespace zorv::ipc {

constexpr uint32_t HandlePid(HWND h) {
    return static_cast<uint32_t>(h >> 32);
}

// Listens on D/<pid>.sock and serves it from the GUI thread's event loop.
// Called once by the layer when the application starts; false when the
// runtime directory is refused (the process then runs unreachable).
bool StartServer();
void StopServer();

// Asks every other live process of this user, in turn (1 s each at most).
HWND FindRemote(const std::optional<std::string>& className,
                const std::optional<std::string>& title);

HWND RemoteChild(HWND hwnd);
HWND RemoteItem(HWND dlg, int id);
bool RemoteSetText(HWND hwnd, int id, const std::string& text); // after it is stored
local::QueryAnswer RemoteQuery(HWND hwnd, int id, int32_t item);
bool RemotePost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
bool RemoteDrop(HWND hwnd, const std::vector<std::string>& paths);

} // namespace zorv::ipc
