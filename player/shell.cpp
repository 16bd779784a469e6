// The player's process entry and its panel's life: initialisation, message
// routing, deferred actions, drops, the poll tick and the close path.
#include "common/deferred.h"
#include "common/paths.h"
#include "common/protocol.h"
#include "player/ids.h"
#include "player/player.h"

namespace zorv::player {
namespace {

// The poll's period: the settings file may ask for any number, but below
// 10 ms the poll would do little else, a negative one (and any beyond the
// timer's range) is refused, and beyond 10 s the end of a clip goes unseen
// for too long. The key itself keeps its value.
UINT PollPeriod(DWORD requested) {
    constexpr DWORD kShortest = 10, kLongest = 10000;
    return requested < kShortest ? kShortest : requested > kLongest ? kLongest : requested;
}

// The panel's sizes as the template lays it out.
void MeasurePanel(HWND dlg) {
    PlayerState& p = Player();
    RECT client{}, window{}, separator{};
    GetClientRect(dlg, &client);
    p.fullWidth = client.right;
    p.fullHeight = client.bottom;
    GetWindowRect(dlg, &window);
    GetWindowRect(GetDlgItem(dlg, IDC_SEPARATOR), &separator);
    p.compactHeight = separator.top - window.top;
}

// Every device notice comes back to the panel, except those of stop and
// close, whose record names no window.
void NameNotifyWindow(HWND dlg) {
    PlayerState& p = Player();
    DWORD_PTR w = static_cast<DWORD_PTR>(dlg);
    p.setParms.dwCallback = w;
    p.playParms.dwCallback = w;
    p.statusParms.dwCallback = w;
    p.seekParms.dwCallback = w;
    p.stepParms.dwCallback = w;
    p.rectParms.dwCallback = w;
    p.speedParms.dwCallback = w;
}

void ReadScreenMetrics() {
    PlayerState& p = Player();
    p.screenWidth = GetSystemMetrics(SM_CXSCREEN);
    p.screenHeight = GetSystemMetrics(SM_CYSCREEN);
    p.frameWidth = GetSystemMetrics(SM_CXDLGFRAME);
    p.frameHeight = GetSystemMetrics(SM_CYDLGFRAME);
    p.captionHeight = GetSystemMetrics(SM_CYCAPTION);
}

void ShowVolume(HWND dlg) {
    DWORD volume = 0;
    if (waveOutGetVolume(0, &volume) != MMSYSERR_NOERROR) volume = 0;
    SetDlgItemInt(dlg, IDC_VOLUME_EDIT, volume & 0xFFFF, FALSE);
}

BOOL OnInitDialog(HWND dlg) {
    PlayerState& p = Player();
    p.dlg = dlg;
    LoadPlayerSettings(dlg);
    MeasurePanel(dlg);
    int x = 0;
    if (p.startAtRight != 0) {
        p.startAtRight = 1;
        x = GetSystemMetrics(SM_CXSCREEN) - p.fullWidth;
    }
    p.playButton = GetDlgItem(dlg, IDC_PLAY);
    p.seekBar = GetDlgItem(dlg, IDC_SEEK_BAR);
    p.volumeBar = GetDlgItem(dlg, IDC_VOLUME_BAR);
    p.speedBar = GetDlgItem(dlg, IDC_SPEED_BAR);
    NameNotifyWindow(dlg);
    p.pollTimer = SetTimer(dlg, 1, PollPeriod(p.pollInterval), nullptr);
    SetWindowTextA(dlg, PLAYER_TITLE);
    SendMessageA(dlg, WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(LoadIconA(p.instance, MAKEINTRESOURCEA(IDI_PLAYER))));
    StartMediaRemote(dlg);
    p.expanded = 0;
    DragAcceptFiles(dlg, TRUE);
    ReadScreenMetrics();
    p.videoWindow = 0;
    p.filerLink = 0;
    p.length = 0;
    p.position = 0;
    p.rangeStart = 0;
    p.rangeEnd = 0;
    // The range always starts switched off, whatever the last run left.
    SetTextIfChanged(dlg, IDC_S_EDIT, "");
    SetTextIfChanged(dlg, IDC_E_EDIT, "");
    CheckDlgButton(dlg, IDC_S_CHECK, BST_UNCHECKED);
    CheckDlgButton(dlg, IDC_E_CHECK, BST_UNCHECKED);
    p.replayAfterMove = 0;
    HWND order = IsDlgButtonChecked(dlg, IDC_TOPMOST) ? HWND_TOPMOST : HWND_TOP;
    SetWindowPos(dlg, order, x, 0, p.fullWidth, p.compactHeight, 0);
    // "1 Time" wins when the settings tick both.
    if (IsDlgButtonChecked(dlg, IDC_ONE_TIME)) CheckDlgButton(dlg, IDC_REPEAT, BST_UNCHECKED);
    if (IsDlgButtonChecked(dlg, IDC_REPEAT)) CheckDlgButton(dlg, IDC_ONE_TIME, BST_UNCHECKED);
    ShowVolume(dlg);
    SetDlgItemInt(dlg, IDC_SPEED_EDIT, p.speed, FALSE);
    SetDlgItemInt(dlg, IDC_FIX_HEIGHT, p.fixHeight, FALSE);
    RefreshCounter(dlg);
    if (OpenMedia(dlg)) {
        RememberOpened(p.settingsPath, p.currentPath);
        PlayOrFreeze(dlg);
        PostDeferredAction(dlg, ACT_PLACE_AFTER_START);
    }
    return SetUpKeyboard(dlg);
}

void OpenMailbox(HWND dlg) {
    PlayerState& p = Player();
    GetDlgItemTextA(dlg, IDC_PLAYER_MAILBOX, p.currentPath, sizeof p.currentPath);
    const bool fromList = p.listOpen;
    p.listOpen = false;
    if (!OpenMedia(dlg)) return;
    if (!fromList) RememberOpened(p.settingsPath, p.currentPath);
    PlayOrFreeze(dlg);
    p.replayAfterMove = 1;
    PostDeferredAction(dlg, ACT_PLACE_VIDEO);
}

void OnDeferredAction(HWND dlg, WPARAM action) {
    switch (action) {
    case ACT_PLACE_VIDEO: PlaceVideo(dlg); return;
    case ACT_REOPEN:
        CloseDevice();
        PostDeferredAction(dlg, ACT_OPEN_MAILBOX);
        return;
    case ACT_OPEN_MAILBOX: OpenMailbox(dlg); return;
    case ACT_PLACE_AFTER_START:
        Player().replayAfterMove = 1;
        PostDeferredAction(dlg, ACT_PLACE_VIDEO);
        return;
    default: return; // other codes mean nothing to the player
    }
}

// Only the first file of a drop is opened, through the mailbox as every
// other new file.
void OnDropFiles(HWND dlg, HDROP drop) {
    PlayerState& p = Player();
    UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    if (count > 0) DragQueryFileA(drop, 0, p.currentPath, sizeof p.currentPath);
    DragFinish(drop);
    if (count > 0) OpenThroughMailbox(dlg, p.currentPath);
}

void EndPlayer(HWND dlg) {
    MediaRemoteStop();
    CloseDevice();
    KillTimer(dlg, Player().pollTimer);
    SavePlayerSettings(dlg);
    EndDialog(dlg, 1);
}

void OnTimer(HWND dlg, WPARAM id) {
    if (id == NOTICE_TIMER) {
        EndNotice(dlg);
        return;
    }
    PlayerState& p = Player();
    DWORD before = p.playMode;
    // The automatic close at the end of the range tells the filer nothing
    // more: it has had its RC_FINISHED.
    if (Poll(dlg) == PollResult::Close) {
        EndPlayer(dlg);
        return;
    }
    // The desktop's media remote hears of what changed within a tick.
    MediaRemoteUpdate();
    if (IsIconic(dlg)) {
        InvalidateRect(dlg, nullptr, FALSE);
        return;
    }
    // A bar that would be drawn the same is left alone (repainting it 40
    // times a second cost more than the poll itself), and of one whose fill
    // moved only the columns it moved over are painted again. Stopped too:
    // the device may stand a picture on from where the play was stopped.
    if (RECT changed{}; p.playMode != 0 && SeekBarChange(p.seekBar, &changed))
        InvalidateRect(p.seekBar, &changed, FALSE);
    if (p.playMode != before) InvalidateRect(p.playButton, nullptr, FALSE);
    AnnounceBars(dlg);
}

void OnNotify(LPARAM lParam) {
    auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
    if (info && info->hdr.code == TTN_GETDISPINFOA &&
        GetDlgCtrlID(info->hdr.hwndFrom) == IDC_COUNTER)
        OnCounterTip(info);
}

BOOL OnClose(HWND dlg) {
    NotifyFiler(dlg, RC_CLOSED);
    EndPlayer(dlg);
    return TRUE;
}

INT_PTR OnCommandMessage(HWND dlg, WPARAM wParam) {
    if (wParam == static_cast<WPARAM>(IDC_CLOSE)) return OnClose(dlg);
    OnCommand(dlg, wParam);
    return FALSE;
}

} // namespace

void OpenThroughMailbox(HWND dlg, const char* path) {
    SetDlgItemTextA(dlg, IDC_PLAYER_MAILBOX, path);
    PostDeferredAction(dlg, ACT_REOPEN);
}

INT_PTR PlayerDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: return OnInitDialog(dlg);
    case WM_CLOSE: return OnClose(dlg);
    case WM_COMMAND: return OnCommandMessage(dlg, wParam);
    case WM_DRAWITEM:
        OnDrawItem(dlg, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return FALSE;
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<INT_PTR>(
            OnCtlColorStatic(dlg, reinterpret_cast<HDC>(wParam), static_cast<HWND>(lParam)));
    case WM_TIMER: OnTimer(dlg, wParam); return FALSE;
    case WM_NOTIFY: OnNotify(lParam); return FALSE;
    case WM_KEYDOWN: return OnKeyDown(dlg, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE: DragPanel(dlg, wParam); return FALSE;
    case WM_LBUTTONDBLCLK: ToggleFullPanel(dlg); return FALSE;
    case WM_DROPFILES: OnDropFiles(dlg, reinterpret_cast<HDROP>(wParam)); return FALSE;
    case MM_MCINOTIFY: OnDeviceNotice(dlg, wParam); return FALSE;
    case WM_DEFERRED_ACTION: OnDeferredAction(dlg, wParam); return FALSE;
    case WM_REMOTE_CONTROL: OnRemoteControl(dlg, wParam, lParam); return FALSE;
    case WM_MEDIAREMOTE: OnMediaRemote(dlg, wParam, lParam); return FALSE;
    default: return FALSE;
    }
}

} // namespace zorv::player

// A second start hands its command line to the running player and ends.
int WinMain(HINSTANCE inst, HINSTANCE, LPSTR cmdLine, int) {
    using namespace zorv::player;
    const char* line = cmdLine != nullptr ? cmdLine : "";
    HWND running = FindWindowA(nullptr, PLAYER_TITLE);
    if (running != 0) {
        SetDlgItemTextA(running, IDC_PLAYER_MAILBOX, line);
        zorv::PostDeferredAction(running, ACT_REOPEN);
        return 0;
    }
    PlayerState& p = Player();
    p.instance = inst;
    // A longer command line is cut, as the mailbox read cuts a forwarded one.
    zorv::CopyCut(p.currentPath, sizeof p.currentPath, line);
    p.playMode = 0;
    // A normal close is a success to launchers and session managers; 1
    // says that the panel could not be made.
    return DialogBoxParamA(inst, PLAYER_TEMPLATE, 0, PlayerDlgProc, 0) == -1 ? 1 : 0;
}
