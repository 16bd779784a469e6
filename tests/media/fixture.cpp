/*
 * Wraps the multimedia command calls the media tests make, so that a test passes plain arguments
 * and gets back an error code or a value. Each helper fills a zeroed parameter record and sends
 * one command to the device id that Open returned. Open also switches the device to frames, so
 * later seeks and positions are frame numbers. Seek and play can name a window for their
 * completion message; the window made here collects such messages in one list shared by the whole
 * process.
 */
#include "tests/media/fixture.h"

#include "platform/media/testing.h"
#include "platform/testing.h"

#include <chrono>

namespace zorv::mediatest {

Opened Open(const std::string& path, const char* type) {
    MCI_OPEN_PARMS p{};
    p.lpstrDeviceType = type;
    p.lpstrElementName = path.c_str();
    Opened o;
    o.error = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT,
                              reinterpret_cast<DWORD_PTR>(&p));
    // The id is zero after a failed open, so a caller can test the id alone before closing.
    o.id = o.error ? 0 : p.wDeviceID;
    if (o.id) {
        MCI_SET_PARMS set{};
        set.dwTimeFormat = MCI_FORMAT_FRAMES;
        mciSendCommandA(o.id, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set));
    }
    return o;
}

DWORD Status(MCIDEVICEID id, DWORD item, MCIERROR* error) {
    MCI_STATUS_PARMS p{};
    p.dwItem = item;
    // Preset so that a request that leaves the record unfilled returns this value, not a 0 that
    // would pass for the first frame.
    p.dwReturn = 0xDEADBEEF;
    MCIERROR e = mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&p));
    if (error) *error = e;
    return static_cast<DWORD>(p.dwReturn);
}

MCIERROR SeekTo(MCIDEVICEID id, DWORD frame, HWND notify) {
    MCI_SEEK_PARMS p{};
    p.dwCallback = notify;
    p.dwTo = frame;
    // The notify flag goes in only with a window to receive the message. Callers follow a seek
    // with WaitSettled before they read the position.
    return mciSendCommandA(id, MCI_SEEK, MCI_TO | (notify ? MCI_NOTIFY : 0),
                           reinterpret_cast<DWORD_PTR>(&p));
}

MCIERROR Play(MCIDEVICEID id, HWND notify) {
    MCI_PLAY_PARMS p{};
    p.dwCallback = notify;
    return mciSendCommandA(id, MCI_PLAY, notify ? MCI_NOTIFY : 0, reinterpret_cast<DWORD_PTR>(&p));
}

MCIERROR Stop(MCIDEVICEID id) {
    MCI_GENERIC_PARMS p{};
    return mciSendCommandA(id, MCI_STOP, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&p));
}

MCIERROR SetSpeed(MCIDEVICEID id, DWORD speed) {
    MCI_DGV_SET_PARMS p{};
    p.dwSpeed = speed;
    return mciSendCommandA(id, MCI_SET, MCI_DGV_SET_SPEED, reinterpret_cast<DWORD_PTR>(&p));
}

MCIERROR Close(MCIDEVICEID id) {
    MCI_GENERIC_PARMS p{};
    return mciSendCommandA(id, MCI_CLOSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&p));
}

RECT Where(MCIDEVICEID id) {
    MCI_DGV_RECT_PARMS p{};
    // No real place has these corners, so they show a caller that the device filled in nothing.
    p.rc = RECT{-1, -1, -1, -1};
    mciSendCommandA(id, MCI_WHERE, MCI_DGV_WHERE_DESTINATION, reinterpret_cast<DWORD_PTR>(&p));
    return p.rc;
}

bool WaitSettled(MCIDEVICEID id, int timeoutMs) {
    return zorv::testing::PumpUntil(
        [&] {
            zorv::media::Facts f;
            // Facts that cannot be read count as not settled, so the wait goes on until the
            // timeout and then gives false.
            return zorv::media::ReadFacts(id, f) && f.settled;
        },
        timeoutMs);
}

namespace {
LRESULT NoticeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == MM_MCINOTIFY) {
        Notices().push_back({wParam, lParam});
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
} // namespace

// The list outlives each test, so a test clears it before the command whose notices it wants.
std::vector<Notice>& Notices() {
    static std::vector<Notice> n;
    return n;
}

HWND NoticeWindow() {
    // The static initialiser runs once: the class is registered a single time and later calls
    // return the same window.
    static HWND hwnd = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = NoticeProc;
        wc.lpszClassName = "ZorvMediaTestNotices";
        RegisterClassA(&wc);
        return CreateWindowExA(0, wc.lpszClassName, "notices", 0, 0, 0, 10, 10, 0, nullptr, nullptr,
                               nullptr);
    }();
    return hwnd;
}

} // namespace zorv::mediatest
