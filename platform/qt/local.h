// What the window layer offers the socket server about this process's own
// windows. Every call runs on the GUI thread.
#pragma once

#include "platform/win32.h"

#include <optional>
#include <string>
#include <vector>

namespace zorv::local {

// The first top-level window of this process whose class and title match
// exactly (an absent one matches anything); windows without a title set
// are not found by title. 0 when none.
HWND FindTopLevel(const std::optional<std::string>& className,
                  const std::optional<std::string>& title);
HWND FirstChild(HWND hwnd);     // GW_CHILD, or 0
HWND DlgItem(HWND dlg, int id); // GetDlgItem, or 0
bool Owns(HWND hwnd);           // a live window of this process

// Stores text in a control (id != 0) or the window itself (id == 0).
bool SetText(HWND hwnd, int id, const std::string& text);

// What a person sees; see docs/protocol.md (QUERY). ok is false when there
// is no such window or control.
struct QueryAnswer {
    bool ok = false;
    int32_t value = 0;
    std::string text;
};
QueryAnswer Query(HWND hwnd, int id, int32_t item);

// Queues a message for a window of this process (dropped when it is gone).
void Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Queues WM_DROPFILES with these paths.
void Drop(HWND hwnd, std::vector<std::string> paths);

} // namespace zorv::local
