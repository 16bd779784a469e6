// Placeholder until the socket transport lands: every other process is
// unreachable. Delete this file when platform/ipc implements remote.h.
#include "platform/ipc/remote.h"

namespace zorv::ipc {
bool StartServer() { return false; }
void StopServer() {}
HWND FindRemote(const std::optional<std::string>&, const std::optional<std::string>&) {
    return 0;
}
HWND RemoteChild(HWND) { return 0; }
HWND RemoteItem(HWND, int) { return 0; }
bool RemoteSetText(HWND, int, const std::string&) { return false; }
local::QueryAnswer RemoteQuery(HWND, int, int32_t) { return {}; }
bool RemotePost(HWND, UINT, WPARAM, LPARAM) { return false; }
bool RemoteDrop(HWND, const std::vector<std::string>&) { return false; }
} // namespace zorv::ipc
