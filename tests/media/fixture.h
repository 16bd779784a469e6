// Helpers for driving the movie device with its MCI records.
#pragma once

#include "platform/mci.h"

#include <string>
#include <vector>

namespace zorv::mediatest {

struct Opened {
    MCIERROR error = 0;
    MCIDEVICEID id = 0;
};

Opened Open(const std::string& path, const char* type = "MPEGVideo");
DWORD Status(MCIDEVICEID id, DWORD item, MCIERROR* error = nullptr);
MCIERROR SeekTo(MCIDEVICEID id, DWORD frame, HWND notify = 0);
MCIERROR Play(MCIDEVICEID id, HWND notify = 0);
MCIERROR Stop(MCIDEVICEID id);
MCIERROR SetSpeed(MCIDEVICEID id, DWORD speed);
MCIERROR Close(MCIDEVICEID id);
RECT Where(MCIDEVICEID id);
// Pumps the event loop until the device has finished its seek.
bool WaitSettled(MCIDEVICEID id, int timeoutMs = 5000);

// A top-level window that records the MM_MCINOTIFY messages it receives.
struct Notice {
    WPARAM code;
    LPARAM device;
};
HWND NoticeWindow();
std::vector<Notice>& Notices();

} // namespace zorv::mediatest
