// What each control of the panel does, and the panel's own mouse handling.
#include "common/deferred.h"
#include "common/protocol.h"
#include "player/ids.h"
#include "player/player.h"

#include <cstdio>

namespace zorv::player {

namespace {

bool Checked(HWND dlg, int id) {
    return IsDlgButtonChecked(dlg, id) == BST_CHECKED;
}

// Edits read as unsigned; empty or non-numeric text reads as 0.
DWORD EditValue(HWND dlg, int id) {
    return GetDlgItemInt(dlg, id, nullptr, FALSE);
}
bool ReadsNegative(DWORD v) {
    return static_cast<LONG>(v) < 0;
}

void SetFrameText(HWND dlg, int id, DWORD frame) {
    char text[16];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(frame));
    SetTextIfChanged(dlg, id, text);
}

// Where the cursor is on a bar, and how wide the bar is, in its client
// coordinates. A click always lands on the bar, but a click posted from
// elsewhere (BM_CLICK) does not move the cursor there: keep x on the bar so
// that such a click cannot ask for a frame, speed or volume past the scale.
struct BarClick {
    DWORD x;
    DWORD width;
};
bool ReadBarClick(HWND dlg, int id, BarClick& click) {
    const HWND bar = GetDlgItem(dlg, id);
    POINT pt{};
    RECT rc{};
    if (bar == 0 || !GetCursorPos(&pt) || !ScreenToClient(bar, &pt) || !GetClientRect(bar, &rc))
        return false;
    if (rc.right <= 0) return false;
    LONG x = pt.x;
    if (x < 0) x = 0;
    if (x > rc.right) x = rc.right;
    click = {static_cast<DWORD>(x), static_cast<DWORD>(rc.right)};
    return true;
}

// Paths as the Open dialog takes a list: a NUL after each, then an empty one.
std::string PathList(const std::vector<std::string>& paths) {
    std::string list;
    for (const std::string& path : paths) {
        list += path;
        list += '\0';
    }
    list += '\0';
    return list;
}

void OpenFileDialog(HWND dlg) {
    PlayerState& p = Player();
    static const char filter[] = "ALL (*.*)\0*.*\0"
                                 "MPEG (*.mpg)\0*.MPG\0"
                                 "Video for Windows (*.avi)\0*.AVI\0"
                                 "QuickTime (*.mov)\0*.MOV\0";
    OPENFILENAMEA ofn{};
    ofn.hwndOwner = dlg;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    // The dialog starts from the current path and OK writes straight into it.
    ofn.lpstrFile = p.currentPath;
    ofn.nMaxFile = PATH_SIZE;
    ofn.lpstrInitialDir = p.directoryText;
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    const RecentLists recent = OfferedRecent(p.settingsPath);
    const std::string files = PathList(recent.movies), folders = PathList(recent.folders);
    ofn.lpstrRecentFiles = files.c_str();
    ofn.lpstrRecentFolders = folders.c_str();
    if (GetOpenFileNameA(&ofn)) OpenThroughMailbox(dlg, p.currentPath);
}

// Frames before the end that the near-end button goes to, by length.
DWORD NearEndFrame(DWORD length) {
    if (length < 10) return 0; // too short to stand back 10 frames
    const DWORD d = length < 10000 ? 10 : length < 100000 ? 100 : 1000;
    return length - d;
}

void TransportCommand(HWND dlg, int id) {
    PlayerState& p = Player();
    BarClick click{};
    switch (id) {
    case IDC_OPEN: OpenFileDialog(dlg); break;
    case IDC_TO_START: SeekThenPlayOrFreeze(dlg, p.rangeStart); break;
    case IDC_PLAY: TogglePlayStop(dlg); break;
    case IDC_MINIMISE: CloseWindow(dlg); break;
    case IDC_STEP_BACK: StepBack(dlg); break;
    case IDC_STEP_FORWARD: StepForward(dlg); break;
    case IDC_TO_ZERO: SeekThenPlayOrFreeze(dlg, 0); break;
    case IDC_SEEK_BAR:
        if (ReadBarClick(dlg, id, click))
            SeekThenPlayOrFreeze(dlg, p.length * click.x / click.width);
        break;
    case IDC_NEAR_END: SeekThenPlayOrFreeze(dlg, NearEndFrame(p.length)); break;
    default: break;
    }
}

void SpeedCommand(HWND dlg, int id) {
    BarClick click{};
    if (const DWORD speed = SpeedOfTick(id)) {
        SetSpeed(dlg, speed);
        return;
    }
    switch (id) {
    case IDC_SPEED_DEF:
        // Stored first, so the box shows 1000 even when the device refuses.
        Player().speed = 1000;
        SetSpeed(dlg, 1000);
        break;
    case IDC_SPEED_MIN: SetSpeed(dlg, 500); break;
    case IDC_SPEED_BAR:
        if (ReadBarClick(dlg, id, click)) SetSpeed(dlg, click.x * 1500 / click.width + 500);
        break;
    case IDC_SPEED_MAX: SetSpeed(dlg, 2000); break;
    case IDC_SPEED_SET: {
        DWORD v = EditValue(dlg, IDC_SPEED_EDIT);
        if (ReadsNegative(v)) v = 1;
        SetSpeed(dlg, v);
        break;
    }
    default: break;
    }
}

// Ticking one of an exclusive pair clears the other; clearing leaves it.
void KeepExclusive(HWND dlg, int ticked, int other) {
    if (Checked(dlg, ticked)) CheckDlgButton(dlg, other, BST_UNCHECKED);
}

// The start and end frames of the range, their edits and check boxes.
void RangeCommand(HWND dlg, int id) {
    PlayerState& p = Player();
    switch (id) {
    case IDC_RANGE_CLR:
        p.rangeStart = 0;
        p.rangeEnd = p.length;
        SetTextIfChanged(dlg, IDC_S_EDIT, "");
        SetTextIfChanged(dlg, IDC_E_EDIT, "");
        CheckDlgButton(dlg, IDC_S_CHECK, BST_UNCHECKED);
        CheckDlgButton(dlg, IDC_E_CHECK, BST_UNCHECKED);
        break;
    case IDC_RANGE_SET: {
        const DWORD s = EditValue(dlg, IDC_S_EDIT);
        if (s != 0) {
            p.rangeStart = s;
            CheckDlgButton(dlg, IDC_S_CHECK, BST_CHECKED);
        }
        const DWORD e = EditValue(dlg, IDC_E_EDIT);
        if (e != 0) {
            p.rangeEnd = e;
            CheckDlgButton(dlg, IDC_E_CHECK, BST_CHECKED);
        }
        if (Checked(dlg, IDC_S_CHECK)) SeekThenPlayOrFreeze(dlg, p.rangeStart);
        break;
    }
    case IDC_S_CHECK:
        if (Checked(dlg, IDC_S_CHECK)) {
            const DWORD s = EditValue(dlg, IDC_S_EDIT);
            p.rangeStart = ReadsNegative(s) ? 0 : s;
        } else {
            p.rangeStart = 0;
        }
        break;
    case IDC_S_TAKE:
        if (p.position < p.rangeEnd) {
            p.rangeStart = p.position;
            SetFrameText(dlg, IDC_S_EDIT, p.position);
            CheckDlgButton(dlg, IDC_S_CHECK, BST_CHECKED);
        }
        break;
    case IDC_E_CHECK: {
        const DWORD e = EditValue(dlg, IDC_E_EDIT);
        if (Checked(dlg, IDC_E_CHECK) && e != 0)
            p.rangeEnd = static_cast<LONG>(e) < static_cast<LONG>(p.length) ? e : p.length;
        else
            p.rangeEnd = p.length;
        break;
    }
    case IDC_E_TAKE:
        p.rangeEnd = p.position;
        SetFrameText(dlg, IDC_E_EDIT, p.position);
        CheckDlgButton(dlg, IDC_E_CHECK, BST_CHECKED);
        break;
    default: break;
    }
}

// Where the video window and the panel stand.
void WindowCommand(HWND dlg, int id) {
    switch (id) {
    case IDC_CAPTURE: CaptureVideoPosition(dlg); break;
    case IDC_CENTER: PostDeferredAction(dlg, ACT_PLACE_VIDEO); break;
    case IDC_TOPMOST:
        SetWindowPos(dlg, Checked(dlg, IDC_TOPMOST) ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE);
        break;
    default: break;
    }
}

// The action group: what happens at the range end, the range, the windows.
// IDC_END_CLOSE is read when the range ends; IDC_MOVE by the mouse handling.
void ActionCommand(HWND dlg, int id) {
    switch (id) {
    case IDC_ONE_TIME: KeepExclusive(dlg, IDC_ONE_TIME, IDC_REPEAT); break;
    case IDC_REPEAT: KeepExclusive(dlg, IDC_REPEAT, IDC_ONE_TIME); break;
    case IDC_CAPTURE:
    case IDC_CENTER:
    case IDC_TOPMOST: WindowCommand(dlg, id); break;
    default: RangeCommand(dlg, id); break;
    }
}

void ScreenCommand(HWND dlg, int id) {
    PlayerState& p = Player();
    if (const int mode = ModeOfButton(id); mode >= 0) {
        p.screenMode = static_cast<DWORD>(mode);
        PostDeferredAction(dlg, ACT_PLACE_VIDEO);
        return;
    }
    switch (id) {
    case IDC_FIX_SET: {
        const DWORD v = EditValue(dlg, IDC_FIX_HEIGHT);
        if (v == 0) break;
        p.fixHeight = v;
        PostDeferredAction(dlg, ACT_PLACE_VIDEO);
        break;
    }
    case IDC_ASPECT_16_9:
        KeepExclusive(dlg, IDC_ASPECT_16_9, IDC_ASPECT_4_3);
        PostDeferredAction(dlg, ACT_PLACE_VIDEO);
        break;
    case IDC_ASPECT_4_3:
        KeepExclusive(dlg, IDC_ASPECT_4_3, IDC_ASPECT_16_9);
        PostDeferredAction(dlg, ACT_PLACE_VIDEO);
        break;
    default: break;
    }
}

void VolumeCommand(HWND dlg, int id) {
    BarClick click{};
    switch (id) {
    case IDC_VOLUME_SET: {
        DWORD v = EditValue(dlg, IDC_VOLUME_EDIT);
        if (ReadsNegative(v)) v = 0;
        if (v > 65535) v = 65535;
        SetVolume(dlg, v);
        break;
    }
    case IDC_VOLUME_MIN: SetVolume(dlg, 0); break;
    case IDC_VOLUME_BAR:
        if (ReadBarClick(dlg, id, click)) SetVolume(dlg, click.x * 65535 / click.width);
        break;
    case IDC_VOLUME_MAX: SetVolume(dlg, 65535); break;
    default: break;
    }
}

// The control groups of player/ids.h.
struct CommandGroup {
    WPARAM first, last;
    void (*run)(HWND dlg, int id);
};
constexpr CommandGroup kCommandGroups[] = {
    {IDC_OPEN, IDC_DIR, TransportCommand},
    {IDC_HOLD, IDC_SPEED_TICK_LAST, SpeedCommand},
    {IDC_ONE_TIME, IDC_MOVE, ActionCommand},
    {IDC_MODE_HALF, IDC_ASPECT_4_3, ScreenCommand},
    {IDC_VOLUME_EDIT, IDC_VOLUME_MAX, VolumeCommand},
};

} // namespace

void OnCommand(HWND dlg, WPARAM wParam) {
    // The whole wParam is the command: a notification code in the high word
    // (edits, Enter and Esc as IDOK and IDCANCEL) matches no group.
    if (wParam == IDC_CLOSE) return;
    for (const CommandGroup& g : kCommandGroups)
        if (wParam >= g.first && wParam <= g.last) return g.run(dlg, static_cast<int>(wParam));
}

void DragPanel(HWND dlg, WPARAM keys) {
    // Exactly the left button: a held Shift, Ctrl or other button is no drag.
    // Started at the press, the move keeps the pressed point under the
    // pointer; started at the first motion, it would lose that motion.
    if (keys != MK_LBUTTON || !Checked(dlg, IDC_MOVE)) return;
    DefDlgProcA(dlg, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}

void ToggleFullPanel(HWND dlg) {
    PlayerState& p = Player();
    const int height = p.expanded ? p.compactHeight : p.fullHeight;
    // Asked before the compact panel hides the focused control (and the
    // focus moves on by itself).
    const HWND focus = GetFocus();
    SetWindowPos(dlg, HWND_TOP, 0, 0, p.fullWidth, height, SWP_NOMOVE);
    p.expanded = p.expanded ? 0 : 1;
    KeepFocusOnPanel(dlg, focus);
}

} // namespace zorv::player
