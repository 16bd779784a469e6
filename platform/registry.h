// The window registry of this process, as the layer's other parts see it:
// the socket server (ipc/) answers other processes from it, the movie device
// (media/) puts its video windows on a real display through it. Inside the
// layer only; the window layer (qt/) implements it. Every call runs on the
// GUI thread unless it says otherwise.
#pragma once

#include "platform/win32.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the socket server may ask about this process's own windows.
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

// Queues a message for a window of this process, counted for origin (a
// peer's connection; 0: none). False, and nothing queued, when the window
// is gone or the queue is full.
bool Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, uint64_t origin = 0);

// Queues WM_DROPFILES with these paths (nothing when the queue is full).
void Drop(HWND hwnd, std::vector<std::string> paths, uint64_t origin = 0);

// How many of origin's posts wait in the queue; how many more it takes.
size_t PostsWaiting(uint64_t origin);
size_t QueueRoom();

// fn runs whenever a post of an origin leaves the queue (delivered or
// dropped), so a peer held back can be read again.
void WhenPostLeaves(void (*fn)(uint64_t origin));

} // namespace zorv::local

// What the movie device needs of a window beyond the Win32 calls.
namespace zorv::native {

// True when windows reach a real display (not Qt's offscreen platform).
bool HasDisplay();

// The native (X11) window id of a top-level window, creating it if needed,
// for another renderer to draw the whole window (Qt then paints none of
// it); 0 when there is none.
uintptr_t NativeWindowId(HWND hwnd);

// Runs a callable on the GUI thread after the current handler (used by
// libmpv's wakeup callback, which may run on any thread).
void PostToGuiThread(void (*fn)(void*), void* arg);

// Calls fn once a program has made its application (with its first window),
// which a second start that only forwards to a running instance never does.
// Registered during static initialisation; fn runs on the GUI thread.
void WhenApplicationStarts(void (*fn)());

} // namespace zorv::native

// What a long wait on the GUI thread (a movie that is slow to open) does
// for other processes.
namespace zorv::ipc {

// Answers the requests that have come and change nothing (FIND, CHILD,
// ITEM, QUERY), without waiting; the rest wait for the event loop.
void ServeWaiting();

} // namespace zorv::ipc
