// The player's state record and the operations the player's parts share.
#pragma once

#include "platform/mci.h"
#include "platform/win32.h"

#include <array>
#include <string>
#include <vector>

namespace zorv::player {

constexpr int PATH_SIZE = 640;
constexpr int DIR_SIZE = 480;
constexpr int SHORT_SIZE = 80;

// What the seek bar last showed: the tick repaints it only when that changes.
struct SeekBarLook {
    bool empty = true; // no length: the frame alone
    LONG edge = 0;
    COLORREF colour = 0;
    LONG width = -1;
    bool operator==(const SeekBarLook&) const = default;
};

// What the seek bar was drawn from: a tick that finds the same state
// measures nothing.
struct SeekBarSource {
    DWORD position = 0, length = 0, speed = 0;
    bool operator==(const SeekBarSource&) const = default;
};

// One per process; every player part reaches it through Player().
struct PlayerState {
    HINSTANCE instance = nullptr;
    HWND dlg = 0;

    // Media (open media, the poll, the counter).
    char currentPath[PATH_SIZE] = {};
    char directoryText[DIR_SIZE] = {};
    char deviceTypeName[SHORT_SIZE] = {};
    DWORD playMode = 0; // 0 no media, MCI_MODE_STOP, MCI_MODE_PLAY
    DWORD position = 0;
    bool moveAsked = false; // a step or seek asked for, not yet reported done to the filer link
    DWORD movingTo = 0;     // where the last step or seek sends the device
    DWORD length = 0;
    DWORD rangeStart = 0; // S
    DWORD rangeEnd = 0;   // E
    DWORD speed = 1000;   // thousandths of normal speed
    HWND filerLink = 0;
    bool listOpen = false; // the next mailbox open is the linked filer's entry, not a recent file
    int filerLoops = 0;    // the linked filer's LOOP, as it last told
    HWND videoWindow = 0;
    int fullScreen = 0;            // the picture fills the screen, file after file
    WNDPROC pictureProc = nullptr; // the device's own procedure of its video window
    // What refresh counter last showed: a refresh that would show the same
    // formats nothing and reads no text back (the poll runs 40 times a
    // second). Anything else that writes the file-name field clears it.
    struct CounterShown {
        HWND dlg = 0;
        bool valid = false;
        bool noMedia = false;
        DWORD position = 0, length = 0;
    } counterShown;
    // What the bars last told the platform (the play button's state, range
    // and position of the seek, speed and volume bars): a poll that would
    // tell the same sends nothing.
    std::array<LONG, 10> barsAnnounced{};
    HWND barsAnnouncedTo = 0; // the seek bar they were told to

    // The shape last given to the picture (MCI_PUT): 16:9 or 4:3 by its
    // width and height, 0 x 0 for the file's own, and the device it went to.
    struct PictureShape {
        MCIDEVICEID device = 0;
        LONG width = 0, height = 0;
    } pictureShape;

    // The device and its long-lived parameter records.
    MCIDEVICEID device = 0;
    MCI_OPEN_PARMS openParms = {};
    MCI_SET_PARMS setParms = {};
    MCI_STATUS_PARMS statusParms = {};
    MCI_SEEK_PARMS seekParms = {};
    MCI_DGV_STEP_PARMS stepParms = {};
    MCI_DGV_RECT_PARMS rectParms = {};
    MCI_PLAY_PARMS playParms = {};
    MCI_GENERIC_PARMS genericParms = {};
    MCI_DGV_SET_PARMS speedParms = {};

    // Placement of the video window.
    int replayAfterMove = 0;
    DWORD screenMode = 1;
    DWORD fixHeight = 640;
    DWORD rightJustified = 1;
    DWORD offsetX = 0;
    DWORD offsetY = 39;
    LONG baseWidth = 0; // from MCI_WHERE at each open
    LONG baseHeight = 0;

    // Panel geometry, measured at initialisation.
    int expanded = 0;
    int fullWidth = 0, fullHeight = 0, compactHeight = 0;
    int screenWidth = 0, screenHeight = 0;
    int frameWidth = 0, frameHeight = 0, captionHeight = 0;
    HWND playButton = 0, seekBar = 0, speedBar = 0, volumeBar = 0;
    SeekBarLook seekBarDrawn;
    SeekBarSource seekBarDrawnFrom;
    UINT_PTR pollTimer = 0;

    // The tools (tools.cpp): the tooltip window, where the last picture
    // went (or why it did not), and a track choice shown for a moment in
    // the file-name field in place of the name.
    HWND tips = 0;
    char savedPicture[PATH_SIZE + 40] = {};
    char counterTip[PATH_SIZE + 160] = {}; // the counter's tip, as last asked for
    bool noticeShown = false;
    char noticeText[SHORT_SIZE * 2] = {};
    char noticeHidden[PATH_SIZE] = {};

    // Settings read once at start.
    char settingsPath[PATH_SIZE] = {}; // built by the load unless given beforehand
    DWORD startAtRight = 1;
    DWORD pollInterval = 25;
    DWORD errorBox = 0;
};

PlayerState& Player();
// Back to the values at process start (tests run many dialogs in one process).
void ResetPlayer();

// The dialog procedure of the panel (shell.cpp).
INT_PTR PlayerDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// Opens a new file as every other is opened: through the mailbox, once the
// current one is closed.
void OpenThroughMailbox(HWND dlg, const char* path);

// Settings (settings.cpp).
void LoadPlayerSettings(HWND dlg);
void SavePlayerSettings(HWND dlg);

// The movies and folders opened lately, newest first (recent.cpp).
constexpr size_t kRecentMax = 10;
struct RecentLists {
    std::vector<std::string> movies, folders;
};
RecentLists ReadRecent(const char* file);    // as the settings file keeps them
RecentLists OfferedRecent(const char* file); // those of them that are there now
// A movie the person chose has opened: it and its folder come first.
void RememberOpened(const char* file, const char* path);

// Media control (media.cpp).
enum class PollResult { Keep, Close };
bool OpenMedia(HWND dlg);
void StartPlayback(HWND dlg);
void StopPlayback(HWND dlg);
void PlayOrFreeze(HWND dlg);
void TogglePlayStop(HWND dlg);
void SeekThenPlayOrFreeze(HWND dlg, DWORD frame);
void StepBack(HWND dlg);
void StepForward(HWND dlg);
// The pictures the device has still to show of the steps and seek asked for.
DWORD PicturesToCome();
void SetSpeed(HWND dlg, DWORD speed);
void SetVolume(HWND dlg, DWORD volume);
void CloseDevice();
PollResult Poll(HWND dlg);
void RefreshCounter(HWND dlg);
void OnDeviceNotice(HWND dlg, WPARAM code); // MM_MCINOTIFY: a step, seek or play has ended
void SetTextIfChanged(HWND dlg, int id, const char* text);
void DeviceErrorBox(HWND dlg, MCIERROR error);

// Remote control, the player's side (remote.cpp).
void OnRemoteControl(HWND dlg, WPARAM code, LPARAM sender);
void NotifyFiler(HWND dlg, WPARAM code); // only when linked

// The desktop's media remote (media_remote.cpp).
void StartMediaRemote(HWND dlg);
void OnMediaRemote(HWND dlg, WPARAM request, LPARAM frame);

// Video window placement (placement.cpp).
// What the video window's size and place follow; the letters are the
// placement formulas' names.
struct PlacementInput {
    LONG pictureWidth;  // W
    LONG pictureHeight; // H
    bool aspect16x9, aspect4x3;
    DWORD mode;
    LONG fixHeight; // FH
    bool centred;
    DWORD rightJustified; // J: 1 when offsetX counts from the right edge
    LONG offsetX;         // PX
    LONG offsetY;         // PY
    LONG screenWidth;     // SW
    LONG screenHeight;    // SH
    LONG frameWidth;      // CX, each side
    LONG frameHeight;     // CY, top and bottom
    LONG captionHeight;   // CAP
};
struct VideoRect {
    bool valid; // false: leave the window unchanged (a zero base size)
    LONG x, y, w, h;
};
VideoRect ComputeVideoRect(const PlacementInput& in);
struct CaptureResult {
    LONG offsetX, offsetY; // PX, PY
};
CaptureResult CaptureOffsets(const RECT& window, LONG screenWidth, DWORD rightJustified);
void PlaceVideo(HWND dlg);           // ACT_PLACE_VIDEO
void CaptureVideoPosition(HWND dlg); // IDC_CAPTURE

// Panel commands (commands.cpp).
void OnCommand(HWND dlg, WPARAM wParam);
// The drag of the panel, from the press on (WM_LBUTTONDOWN, WM_MOUSEMOVE).
void DragPanel(HWND dlg, WPARAM keys);
void ToggleFullPanel(HWND dlg); // a double-click on the background, Ctrl+H

// The keyboard (keys.cpp).
BOOL OnKeyDown(HWND dlg, WPARAM vk, LPARAM keyData); // TRUE: the key is the panel's
void ToggleFullScreen(HWND dlg);
// Keys and double-clicks on the picture come to the panel.
void FollowPictureWindow(HWND video);
// Tips, the bars' values and the first focus; the answer of WM_INITDIALOG.
BOOL SetUpKeyboard(HWND dlg);
void AnnounceBars(HWND dlg);
// The compact panel hides controls: the focus does not stay on one.
void KeepFocusOnPanel(HWND dlg, HWND focus); // focus: where it was before the change

// The tools (tools.cpp).
constexpr UINT_PTR NOTICE_TIMER = 2; // ends a track choice's notice
void SavePicture(HWND dlg);
void CopyPosition(HWND dlg);
void NextTrack(HWND dlg, DWORD kind); // MCI_TRACK_AUDIO, MCI_TRACK_SUBTITLE
void EndNotice(HWND dlg);
// The picture's context menu at the screen point (lParam of
// WM_CONTEXTMENU; -1 from the keyboard), over owner.
void ShowPictureMenu(HWND dlg, HWND owner, LPARAM at);
// The counter's tip, asked for as it shows (WM_NOTIFY): the frame's time,
// the frame rate, where the last picture went.
void OnCounterTip(NMTTDISPINFOA* info);

// Owner drawing (draw.cpp).
void OnDrawItem(HWND dlg, const DRAWITEMSTRUCT* item);
HBRUSH OnCtlColorStatic(HWND dlg, HDC dc, HWND control);
// Whether drawing the seek bar now would change what it last showed, and
// the part of it that would change (the whole bar when more than its edge).
bool SeekBarChange(HWND bar, RECT* changed);

} // namespace zorv::player
