// The movie device: opening a file and its range, transport, speed and
// volume, the poll that follows the device, and the display fields.
#include "common/paths.h"
#include "common/protocol.h"
#include "player/ids.h"
#include "player/player.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace zorv::player {
namespace {

constexpr LONG kMaxSignedFrame = 2147483647;

DWORD_PTR Rec(void* record) {
    return reinterpret_cast<DWORD_PTR>(record);
}

void Repaint(HWND control) {
    InvalidateRect(control, nullptr, FALSE);
}

// The answer of one status request; a rejected request leaves the record's
// last answer in place, which is what the poll then reads.
DWORD Status(DWORD item, DWORD flags) {
    PlayerState& p = Player();
    p.statusParms.dwItem = item;
    p.statusParms.dwTrack = 0;
    mciSendCommandA(p.device, MCI_STATUS, flags, Rec(&p.statusParms));
    return static_cast<DWORD>(p.statusParms.dwReturn);
}

void Seek(DWORD frame) {
    PlayerState& p = Player();
    p.movingTo = frame;
    p.seekParms.dwTo = frame;
    mciSendCommandA(p.device, MCI_SEEK, MCI_NOTIFY | MCI_TO, Rec(&p.seekParms));
}

// Steps add up in the device: one asked for while the last is still being
// decoded counts from where that one will stand.
void StepDevice(LONG frames) {
    PlayerState& p = Player();
    const bool moving = Status(MCI_STATUS_MODE, MCI_STATUS_ITEM) == MCI_MODE_SEEK;
    const long long from = moving ? p.movingTo : Status(MCI_STATUS_POSITION, MCI_STATUS_ITEM);
    p.movingTo = static_cast<DWORD>(std::clamp<long long>(from + frames, 0, p.length));
    p.moveAsked = true;
    p.stepParms.dwFrames = static_cast<DWORD>(frames);
    mciSendCommandA(p.device, MCI_STEP, MCI_NOTIFY | MCI_DGV_STEP_FRAMES, Rec(&p.stepParms));
}

void PlayDevice() {
    PlayerState& p = Player();
    mciSendCommandA(p.device, MCI_PLAY, MCI_NOTIFY, Rec(&p.playParms));
}

void StopDevice() {
    PlayerState& p = Player();
    mciSendCommandA(p.device, MCI_STOP, MCI_NOTIFY, Rec(&p.genericParms));
}

// Shows the name and directory of the path just opened. A path without a
// separator is all name; a directory that does not fit its field keeps the
// previous directory text rather than a cut, wrong one.
void ShowOpenedPath(HWND dlg) {
    PlayerState& p = Player();
    std::string_view path(p.currentPath);
    size_t sep = LastSeparator(path);
    const char* name = p.currentPath;
    if (sep != std::string_view::npos) {
        name = p.currentPath + sep + 1;
        if (sep < sizeof p.directoryText) {
            std::memcpy(p.directoryText, p.currentPath, sep);
            p.directoryText[sep] = '\0';
        }
    } else {
        p.directoryText[0] = '\0';
    }
    p.counterShown.valid = false;
    SetTextIfChanged(dlg, IDC_FILE_NAME, name);
    SetTextIfChanged(dlg, IDC_DIR, p.directoryText);
}

DWORD ResolveRangeStart(HWND dlg) {
    if (IsDlgButtonChecked(dlg, IDC_S_CHECK) == 0) return 0;
    DWORD v = GetDlgItemInt(dlg, IDC_S_EDIT, nullptr, FALSE);
    return v >= 1 && v <= static_cast<DWORD>(kMaxSignedFrame) ? v : 0;
}

DWORD ResolveRangeEnd(HWND dlg, DWORD length) {
    if (IsDlgButtonChecked(dlg, IDC_E_CHECK) == 0) return length;
    DWORD v = GetDlgItemInt(dlg, IDC_E_EDIT, nullptr, FALSE);
    if (v == 0) return length;
    return static_cast<LONG>(length) >= static_cast<LONG>(v) ? v : length;
}

} // namespace

void SetTextIfChanged(HWND dlg, int id, const char* text) {
    char shown[20] = {};
    UINT n = GetDlgItemTextA(dlg, id, shown, sizeof shown);
    // A full buffer may hold only the start of a longer text, which must not
    // pass for the same text.
    if (n >= sizeof shown - 1 || std::strcmp(shown, text) != 0) SetDlgItemTextA(dlg, id, text);
}

void RefreshCounter(HWND dlg) {
    PlayerState& p = Player();
    auto& shown = p.counterShown;
    const bool noMedia = p.playMode == 0;
    if (shown.valid && shown.dlg == dlg && shown.noMedia == noMedia &&
        (noMedia || (shown.position == p.position && shown.length == p.length)))
        return;
    shown = {dlg, true, noMedia, p.position, p.length};
    if (noMedia) {
        SetTextIfChanged(dlg, IDC_FILE_NAME, "File Empty");
        SetTextIfChanged(dlg, IDC_COUNTER, " ");
        return;
    }
    char text[80];
    std::snprintf(text, sizeof text, "%lu / %lu", static_cast<unsigned long>(p.position),
                  static_cast<unsigned long>(p.length));
    SetTextIfChanged(dlg, IDC_COUNTER, text);
}

void DeviceErrorBox(HWND dlg, MCIERROR error) {
    if (Player().errorBox == 0 || error == 0) return;
    char text[1024] = {};
    mciGetErrorStringA(error, text, sizeof text);
    MessageBoxA(dlg, text, "ZorvKP Error", MB_OK);
}

namespace {

// "Unknown File" lasts only until the next poll: one line on stderr names
// the file the device refused and why. Control bytes in the path are shown
// as '?', so the line stays one line and cannot drive the terminal.
void ReportRefusedFile(const char* path, MCIERROR error) {
    char text[1024] = {};
    mciGetErrorStringA(error, text, sizeof text);
    char shown[PATH_SIZE];
    size_t n = 0;
    for (; path[n] != '\0' && n + 1 < sizeof shown; ++n)
        shown[n] = static_cast<unsigned char>(path[n]) < 0x20 || path[n] == 0x7F ? '?' : path[n];
    shown[n] = '\0';
    std::fprintf(stderr, "ZorvKP: cannot open \"%s\": %s\n", shown, text);
}

} // namespace

bool OpenMedia(HWND dlg) {
    PlayerState& p = Player();
    if (p.currentPath[0] == '\0') {
        NotifyFiler(dlg, RC_FAILED);
        return false;
    }
    p.openParms.lpstrDeviceType = p.deviceTypeName;
    p.openParms.lpstrElementName = p.currentPath;
    MCIERROR error =
        mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, Rec(&p.openParms));
    if (error != 0) {
        p.counterShown.valid = false;
        SetTextIfChanged(dlg, IDC_FILE_NAME, "Unknown File");
        NotifyFiler(dlg, RC_FAILED);
        ReportRefusedFile(p.currentPath, error);
        DeviceErrorBox(dlg, error);
        return false;
    }
    p.device = p.openParms.wDeviceID;
    ShowOpenedPath(dlg);

    p.setParms.dwTimeFormat = MCI_FORMAT_FRAMES;
    mciSendCommandA(p.device, MCI_SET, MCI_SET_TIME_FORMAT, Rec(&p.setParms));
    p.length = Status(MCI_STATUS_LENGTH, MCI_STATUS_ITEM | MCI_TRACK);

    p.rangeStart = ResolveRangeStart(dlg);
    p.rangeEnd = ResolveRangeEnd(dlg, p.length);
    p.position = p.rangeStart;
    Seek(p.rangeStart);
    p.stepParms.dwFrames = 0;
    mciSendCommandA(p.device, MCI_STEP, MCI_NOTIFY | MCI_DGV_STEP_FRAMES, Rec(&p.stepParms));
    p.playMode = MCI_MODE_STOP;

    mciSendCommandA(p.device, MCI_WHERE, MCI_NOTIFY | MCI_DGV_WHERE_DESTINATION, Rec(&p.rectParms));
    p.baseWidth = p.rectParms.rc.right;
    p.baseHeight = p.rectParms.rc.bottom;
    Repaint(p.seekBar);
    NotifyFiler(dlg, RC_OPENED);

    // A new file starts at normal speed unless "Hold" keeps the one in use.
    if (IsDlgButtonChecked(dlg, IDC_HOLD) == 0) p.speed = 1000;
    SetSpeed(dlg, p.speed);
    RefreshCounter(dlg);
    return true;
}

void StartPlayback(HWND dlg) {
    PlayerState& p = Player();
    p.playMode = MCI_MODE_PLAY;
    p.moveAsked = false; // playing on, there is no picture to wait for
    PlayDevice();
    Repaint(p.playButton);
    RefreshCounter(dlg);
}

void StopPlayback(HWND dlg) {
    PlayerState& p = Player();
    p.playMode = MCI_MODE_STOP;
    StopDevice();
    Repaint(p.playButton);
    RefreshCounter(dlg);
}

void PlayOrFreeze(HWND dlg) {
    if (IsDlgButtonChecked(dlg, IDC_FREEZE) != 0)
        StopPlayback(dlg);
    else
        StartPlayback(dlg);
}

void TogglePlayStop(HWND dlg) {
    if (Player().playMode == MCI_MODE_PLAY)
        StopPlayback(dlg);
    else
        StartPlayback(dlg);
}

namespace {

// The counter names the picture on screen: until the device has shown the
// new one, that is the one before.
void ReadPosition() {
    PlayerState& p = Player();
    p.position = Status(MCI_STATUS_POSITION, MCI_STATUS_ITEM);
}

} // namespace

// A step or seek has finished (or a play): the picture on screen is the new
// one from now on. Once the device stands still on it, a remote control
// hears so, as it hears of an open.
void OnDeviceNotice(HWND dlg, WPARAM code) {
    PlayerState& p = Player();
    if (p.playMode != 0) {
        DWORD was = p.position;
        ReadPosition();
        if (p.position != was) Repaint(p.seekBar);
    }
    RefreshCounter(dlg);
    if (code == MCI_NOTIFY_SUCCESSFUL && p.moveAsked && p.playMode == MCI_MODE_STOP &&
        Status(MCI_STATUS_MODE, MCI_STATUS_ITEM) == MCI_MODE_STOP) {
        p.moveAsked = false;
        NotifyFiler(dlg, RC_POSITIONED);
    }
}

void SeekThenPlayOrFreeze(HWND dlg, DWORD frame) {
    PlayerState& p = Player();
    Seek(frame);
    p.moveAsked = true;
    ReadPosition();
    Repaint(p.seekBar);
    PlayOrFreeze(dlg);
}

void StepBack(HWND dlg) {
    PlayerState& p = Player();
    if (p.position > 0) {
        StepDevice(-1);
        ReadPosition();
    }
    Repaint(p.seekBar);
    StopPlayback(dlg);
}

DWORD PicturesToCome() {
    PlayerState& p = Player();
    if (p.playMode == 0) return 0;
    ReadPosition();
    if (Status(MCI_STATUS_MODE, MCI_STATUS_ITEM) != MCI_MODE_SEEK) return 0;
    return p.movingTo > p.position ? p.movingTo - p.position : p.position - p.movingTo;
}

void StepForward(HWND dlg) {
    PlayerState& p = Player();
    if (p.position < p.length) {
        StepDevice(1);
        ReadPosition();
    }
    Repaint(p.seekBar);
    StopPlayback(dlg);
}

void SetSpeed(HWND dlg, DWORD speed) {
    PlayerState& p = Player();
    p.speedParms.dwSpeed = speed;
    if (mciSendCommandA(p.device, MCI_SET, MCI_DGV_SET_SPEED, Rec(&p.speedParms)) == 0)
        p.speed = speed;
    SetDlgItemInt(dlg, IDC_SPEED_EDIT, p.speed, FALSE);
    Repaint(p.speedBar);
}

void SetVolume(HWND dlg, DWORD volume) {
    DWORD level = volume & 0xFFFF;
    waveOutSetVolume(0, level * 65537u);
    SetDlgItemInt(dlg, IDC_VOLUME_EDIT, volume, FALSE);
    Repaint(Player().volumeBar);
}

void CloseDevice() {
    PlayerState& p = Player();
    mciSendCommandA(p.device, MCI_CLOSE, MCI_WAIT, Rec(&p.genericParms));
}

PollResult Poll(HWND dlg) {
    PlayerState& p = Player();
    if (Status(MCI_STATUS_MEDIA_PRESENT, MCI_STATUS_ITEM) == 0) {
        p.playMode = 0;
        p.position = 1;
        RefreshCounter(dlg);
        return PollResult::Keep;
    }
    p.position = Status(MCI_STATUS_POSITION, MCI_STATUS_ITEM);
    // The length changes once when the device has counted the pictures of
    // a file it numbered by its rate until then.
    if (DWORD length = Status(MCI_STATUS_LENGTH, MCI_STATUS_ITEM); length != p.length) {
        p.length = length;
        p.rangeEnd = ResolveRangeEnd(dlg, length);
        Repaint(p.seekBar);
    }
    if (p.playMode != MCI_MODE_PLAY) {
        RefreshCounter(dlg);
        return PollResult::Keep;
    }
    // With E at the length the device's own stop at the end of the media
    // ends the range; the position is not compared.
    DWORD mode = Status(MCI_STATUS_MODE, MCI_STATUS_ITEM);
    if (mode == MCI_MODE_PLAY && (p.rangeEnd == p.length || p.position < p.rangeEnd)) {
        RefreshCounter(dlg);
        return PollResult::Keep;
    }

    p.playMode = MCI_MODE_STOP;
    StopDevice();
    Repaint(p.playButton);
    if (IsDlgButtonChecked(dlg, IDC_REPEAT) == 0) NotifyFiler(dlg, RC_FINISHED);
    if (IsDlgButtonChecked(dlg, IDC_END_CLOSE) != 0) {
        p.videoWindow = FindWindowA(nullptr, p.currentPath);
        if (p.videoWindow != 0) SendMessageA(p.videoWindow, WM_CLOSE, 0, 0);
    }
    if (IsDlgButtonChecked(dlg, IDC_ONE_TIME) != 0) return PollResult::Close;

    p.position = p.rangeStart;
    Seek(p.rangeStart);
    Repaint(p.seekBar);
    if (IsDlgButtonChecked(dlg, IDC_REPEAT) != 0) {
        p.playMode = MCI_MODE_PLAY;
        PlayDevice();
        Repaint(p.playButton);
    }
    RefreshCounter(dlg);
    return PollResult::Keep;
}

} // namespace zorv::player
