// Controls and messages of the transport tests' target program.
#pragma once

#include "platform/win32.h"

namespace zorv::ipctest {

constexpr const char* kClass = "ZorvIpcTarget_class";
constexpr int kMailbox = 100;   // hidden static
constexpr int kCheck = 101;     // auto check box
constexpr int kFixedList = 102; // "alpha", "beta", "gamma", entry 1 selected
constexpr int kLog = 103;       // what the target received, one entry each
constexpr int kSequence = 104;  // "<next expected> <1 while in order>"
constexpr int kTicks = 105;     // timer ticks so far

// Logs "<wParam>:<mailbox text>".
constexpr UINT kMsgMailbox = WM_USER + 1;
// Checks wParam against the count of such posts so far.
constexpr UINT kMsgSequence = WM_USER + 2;
// Logs "find:<hex handle>" of FindWindowA(NULL, <mailbox text>).
constexpr UINT kMsgFind = WM_USER + 4;
// Ignored: load for floods.
constexpr UINT kMsgNothing = WM_USER + 3;

} // namespace zorv::ipctest
