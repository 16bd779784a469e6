// The panel by keyboard: every key clicks the control whose command it
// stands for, so a key does exactly what the click does. Also the first
// focus, the tips that name each button's key, the bars' values for the
// accessibility interface, and the picture's full screen.
#include "common/protocol.h"
#include "player/ids.h"
#include "player/player.h"

#include <algorithm>
#include <iterator>

namespace zorv::player {
namespace {

enum class KeyRun {
    Click,      // a click on the control
    SpeedDown,  // the speed tick mark below the present speed
    SpeedUp,    // the one above
    VolumeDown, // the volume box one step down, then its SET
    VolumeUp,
    FullScreen,      // the picture full screen and back
    LeaveFullScreen, // only while full screen
    FullPanel,       // the full panel and back to the compact one
    SavePicture,     // the picture on screen into a PNG
    CopyPosition,    // path, frame and time to the clipboard
    NextSound,
    NextSubtitles,
    Menu, // the picture's context menu
};

// Modifiers, as bits.
constexpr UINT PLAIN = 0;
constexpr UINT CTRL = 1;
constexpr UINT SHIFT = 2;
constexpr UINT ALT = 4;

// A key held down repeats only where more of the same is what it asks
// for; a held Space does not toggle on and off. A held step asks for the
// next picture once the last has shown: the pictures come as fast as the
// device makes them, and letting go stops on the next one rather than on
// steps that piled up meanwhile.
enum class Held {
    Once,
    Repeats,
    AsShown,
};
constexpr Held ONCE = Held::Once;
constexpr Held REPEATS = Held::Repeats;
constexpr Held AS_SHOWN = Held::AsShown;

struct KeyBinding {
    UINT vk;
    UINT mods;
    KeyRun run;
    int control;
    Held held;
};

constexpr KeyBinding kKeys[] = {
    {VK_SPACE, PLAIN, KeyRun::Click, IDC_PLAY, ONCE},
    {'K', PLAIN, KeyRun::Click, IDC_PLAY, ONCE},
    {VK_RIGHT, PLAIN, KeyRun::Click, IDC_STEP_FORWARD, AS_SHOWN},
    {VK_OEM_PERIOD, PLAIN, KeyRun::Click, IDC_STEP_FORWARD, AS_SHOWN},
    {VK_LEFT, PLAIN, KeyRun::Click, IDC_STEP_BACK, AS_SHOWN},
    {VK_OEM_COMMA, PLAIN, KeyRun::Click, IDC_STEP_BACK, AS_SHOWN},
    {VK_HOME, PLAIN, KeyRun::Click, IDC_TO_START, ONCE},
    {VK_END, PLAIN, KeyRun::Click, IDC_NEAR_END, ONCE},
    {VK_OEM_4, PLAIN, KeyRun::SpeedDown, 0, REPEATS},
    {VK_OEM_6, PLAIN, KeyRun::SpeedUp, 0, REPEATS},
    {VK_BACK, PLAIN, KeyRun::Click, IDC_SPEED_DEF, ONCE},
    {VK_UP, PLAIN, KeyRun::VolumeUp, 0, REPEATS},
    {VK_DOWN, PLAIN, KeyRun::VolumeDown, 0, REPEATS},
    {'F', PLAIN, KeyRun::FullScreen, 0, ONCE},
    {VK_ESCAPE, PLAIN, KeyRun::LeaveFullScreen, 0, ONCE},
    {'O', PLAIN, KeyRun::Click, IDC_OPEN, ONCE},
    {'O', CTRL, KeyRun::Click, IDC_OPEN, ONCE},
    {'Q', PLAIN, KeyRun::Click, IDC_CLOSE, ONCE},
    {'Q', CTRL, KeyRun::Click, IDC_CLOSE, ONCE},
    {'H', CTRL, KeyRun::FullPanel, 0, ONCE},
    // The range as editors mark it in and out; O opens, so the end is
    // Shift+O.
    {'I', PLAIN, KeyRun::Click, IDC_S_TAKE, ONCE},
    {'O', SHIFT, KeyRun::Click, IDC_E_TAKE, ONCE},
    {'X', ALT, KeyRun::Click, IDC_RANGE_CLR, ONCE},
    // The screen modes, Alt+0 half size to Alt+5 the fixed height.
    {'0', ALT, KeyRun::Click, IDC_MODE_HALF, ONCE},
    {'1', ALT, KeyRun::Click, IDC_MODE_X1, ONCE},
    {'2', ALT, KeyRun::Click, IDC_MODE_X2, ONCE},
    {'3', ALT, KeyRun::Click, IDC_MODE_X3, ONCE},
    {'4', ALT, KeyRun::Click, IDC_MODE_MAX, ONCE},
    {'5', ALT, KeyRun::Click, IDC_MODE_FIX, ONCE},
    {'S', PLAIN, KeyRun::SavePicture, 0, ONCE},
    {'S', CTRL, KeyRun::SavePicture, 0, ONCE},
    {'C', CTRL, KeyRun::CopyPosition, 0, ONCE},
    {'A', PLAIN, KeyRun::NextSound, 0, ONCE},
    {'V', PLAIN, KeyRun::NextSubtitles, 0, ONCE},
    {VK_APPS, PLAIN, KeyRun::Menu, 0, ONCE},
    {VK_F10, SHIFT, KeyRun::Menu, 0, ONCE},
};

// The tip of each owner-drawn button and edit: what it does, and its key.
struct Tip {
    int id;
    const char* text;
};
constexpr Tip kTips[] = {
    {IDC_OPEN, "Open a file (O, Ctrl+O)"},
    {IDC_TO_START, "To the range start (Home)"},
    {IDC_PLAY, "Play / stop (Space, K)"},
    {IDC_CLOSE, "Close the player (Q, Ctrl+Q)"},
    {IDC_TO_ZERO, "To the first frame"},
    {IDC_SEEK_BAR, "Seek: click a place"},
    {IDC_NEAR_END, "Near the end (End)"},
    {IDC_STEP_BACK, "One frame back (Left, comma)"},
    {IDC_STEP_FORWARD, "One frame forward (Right, period)"},
    {IDC_MINIMISE, "Minimise the panel"},
    {IDC_SPEED_DEF, "Normal speed (Backspace)"},
    {IDC_SPEED_MIN, "Slowest speed, 500"},
    {IDC_SPEED_BAR, "Speed: click a place ([ slower, ] faster)"},
    {IDC_SPEED_MAX, "Fastest speed, 2000"},
    {IDC_SPEED_EDIT, "Speed"},
    {IDC_SPEED_SET, "Set the typed speed"},
    {IDC_CAPTURE, "Take the picture's position as the placement"},
    {IDC_RANGE_CLR, "Clear the range (Alt+X)"},
    {IDC_RANGE_SET, "Set the typed range"},
    {IDC_S_EDIT, "Range start"},
    {IDC_S_TAKE, "Range start at this frame (I)"},
    {IDC_E_EDIT, "Range end"},
    {IDC_E_TAKE, "Range end at this frame (Shift+O)"},
    {IDC_FIX_HEIGHT, "Fixed height"},
    {IDC_FIX_SET, "Set the typed height"},
    {IDC_VOLUME_EDIT, "Volume"},
    {IDC_VOLUME_SET, "Set the typed volume"},
    {IDC_VOLUME_MIN, "Silent"},
    {IDC_VOLUME_BAR, "Volume: click a place (Up, Down)"},
    {IDC_VOLUME_MAX, "Full volume"},
    {IDC_MODE_HALF, "Half size (Alt+0)"},
    {IDC_MODE_X1, "The picture's size (Alt+1)"},
    {IDC_MODE_X2, "Twice the size (Alt+2)"},
    {IDC_MODE_X3, "Three times the size (Alt+3)"},
    {IDC_MODE_MAX, "As large as the screen holds (Alt+4)"},
    {IDC_MODE_FIX, "The fixed height (Alt+5)"},
};

// The panel's own tip, over its background.
constexpr const char* kPanelTip = "Double-click or Ctrl+H: the full panel and back";

constexpr DWORD kTickStep = 100; // the tick marks stand 100 apart
constexpr DWORD kSlowestTick = std::begin(SPEED_TICKS)->speed;
constexpr DWORD kFastestTick = std::prev(std::end(SPEED_TICKS))->speed;
constexpr DWORD kVolumeStep = 65535 / 20; // twenty steps from silent to full

void Click(HWND dlg, int id) {
    SendMessageA(GetDlgItem(dlg, id), BM_CLICK, 0, 0);
}

// The nearest tick mark past the present speed, or 0 at the scale's end.
int SpeedTick(bool up) {
    const DWORD s = Player().speed;
    DWORD t = up ? (s / kTickStep + 1) * kTickStep : s == 0 ? 0 : (s - 1) / kTickStep * kTickStep;
    t = std::max(kSlowestTick, std::min(kFastestTick, t));
    if (up ? t <= s : t >= s) return 0;
    return TickOfSpeed(t);
}

void StepVolume(HWND dlg, bool up) {
    DWORD level = 0;
    waveOutGetVolume(0, &level);
    DWORD v = level & 0xFFFF;
    v = up ? std::min<DWORD>(65535, v + kVolumeStep) : (v > kVolumeStep ? v - kVolumeStep : 0);
    SetDlgItemInt(dlg, IDC_VOLUME_EDIT, v, FALSE);
    Click(dlg, IDC_VOLUME_SET);
}

HWND PictureWindow() {
    const PlayerState& p = Player();
    return p.currentPath[0] != '\0' ? FindWindowA(nullptr, p.currentPath) : 0;
}

void LeaveFullScreen(HWND dlg) {
    PlayerState& p = Player();
    p.fullScreen = 0;
    if (const HWND video = PictureWindow()) ShowWindow(video, SW_SHOWNORMAL);
    // Back to where the screen mode puts it.
    PostMessageA(dlg, WM_DEFERRED_ACTION, ACT_PLACE_VIDEO, static_cast<LPARAM>(dlg));
}

bool Run(HWND dlg, const KeyBinding& k) {
    switch (k.run) {
    case KeyRun::Click: Click(dlg, k.control); return true;
    case KeyRun::SpeedDown:
    case KeyRun::SpeedUp:
        if (const int tick = SpeedTick(k.run == KeyRun::SpeedUp)) Click(dlg, tick);
        return true;
    case KeyRun::VolumeDown:
    case KeyRun::VolumeUp: StepVolume(dlg, k.run == KeyRun::VolumeUp); return true;
    case KeyRun::FullScreen: ToggleFullScreen(dlg); return true;
    case KeyRun::LeaveFullScreen:
        if (!Player().fullScreen) return false; // Esc stays nothing on the panel
        LeaveFullScreen(dlg);
        return true;
    case KeyRun::FullPanel: ToggleFullPanel(dlg); return true;
    case KeyRun::SavePicture: SavePicture(dlg); return true;
    case KeyRun::CopyPosition: CopyPosition(dlg); return true;
    case KeyRun::NextSound: NextTrack(dlg, MCI_TRACK_AUDIO); return true;
    case KeyRun::NextSubtitles: NextTrack(dlg, MCI_TRACK_SUBTITLE); return true;
    case KeyRun::Menu: {
        const HWND video = PictureWindow();
        ShowPictureMenu(dlg, video != 0 ? video : dlg, -1);
        return true;
    }
    }
    return false;
}

// Keys and double-clicks on the picture are the panel's; everything else
// goes on to the device's own procedure.
LRESULT PictureProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    PlayerState& p = Player();
    switch (msg) {
    case WM_KEYDOWN: SendMessageA(p.dlg, WM_KEYDOWN, wParam, lParam); return 0;
    case WM_LBUTTONDBLCLK: ToggleFullScreen(p.dlg); return 0;
    case WM_CONTEXTMENU: ShowPictureMenu(p.dlg, hwnd, lParam); return 0;
    case WM_DROPFILES: SendMessageA(p.dlg, WM_DROPFILES, wParam, lParam); return 0;
    default: return CallWindowProcA(p.pictureProc, hwnd, msg, wParam, lParam);
    }
}

const KeyBinding* Binding(WPARAM vk, UINT mods) {
    for (const KeyBinding& k : kKeys)
        if (k.vk == vk && k.mods == mods) return &k;
    return nullptr;
}

} // namespace

BOOL OnKeyDown(HWND dlg, WPARAM vk, LPARAM keyData) {
    const UINT mods = (GetKeyState(VK_CONTROL) < 0 ? CTRL : PLAIN) |
                      (GetKeyState(VK_SHIFT) < 0 ? SHIFT : PLAIN) |
                      (GetKeyState(VK_MENU) < 0 ? ALT : PLAIN);
    const KeyBinding* k = Binding(vk, mods);
    // Shift adds nothing to a key that has no Shift binding of its own
    // (Shift+Right steps); Alt keys other than the panel's belong to the
    // window manager and the system.
    if (!k && (mods & SHIFT) && !(mods & ALT)) k = Binding(vk, mods & ~SHIFT);
    if (!k) return FALSE;
    const bool repeated = (keyData & (1 << 30)) != 0;
    // Held: used, but not run again (yet).
    if (repeated && (k->held == ONCE || (k->held == AS_SHOWN && PicturesToCome() > 1))) return TRUE;
    return Run(dlg, *k) ? TRUE : FALSE;
}

void ToggleFullScreen(HWND dlg) {
    PlayerState& p = Player();
    if (p.fullScreen) {
        LeaveFullScreen(dlg);
        return;
    }
    const HWND video = PictureWindow();
    if (video == 0) return;
    p.fullScreen = 1;
    FollowPictureWindow(video);
    ShowWindow(video, SW_SHOWFULLSCREEN);
}

void FollowPictureWindow(HWND video) {
    PlayerState& p = Player();
    const auto ours = reinterpret_cast<LONG_PTR>(&PictureProc);
    if (video == 0 || GetWindowLongPtrA(video, GWLP_WNDPROC) == ours) return;
    const LONG_PTR old = SetWindowLongPtrA(video, GWLP_WNDPROC, ours);
    if (old != 0) p.pictureProc = reinterpret_cast<WNDPROC>(old);
    // A movie dropped on the picture opens as one dropped on the panel.
    DragAcceptFiles(video, TRUE);
}

BOOL SetUpKeyboard(HWND dlg) {
    const HWND tips = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, 0, 0, 0, 0, 0, dlg, nullptr,
                                      Player().instance, nullptr);
    Player().tips = tips;
    auto addTip = [&](HWND tool, const char* text) {
        TOOLINFOA ti{};
        ti.cbSize = sizeof ti;
        ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        ti.hwnd = dlg;
        ti.uId = static_cast<UINT_PTR>(tool);
        ti.lpszText = const_cast<LPSTR>(text);
        SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    };
    for (const Tip& t : kTips)
        addTip(GetDlgItem(dlg, t.id), t.text);
    addTip(dlg, kPanelTip);
    // The frame's time and where the last picture went: asked for as shown.
    addTip(GetDlgItem(dlg, IDC_COUNTER), LPSTR_TEXTCALLBACKA);
    AnnounceBars(dlg);
    // Space plays from the start: the play button, not a box the compact
    // panel hides, has the first focus.
    SetFocus(GetDlgItem(dlg, IDC_PLAY));
    return FALSE;
}

void AnnounceBars(HWND) {
    PlayerState& p = Player();
    DWORD level = 0;
    waveOutGetVolume(0, &level);
    const struct {
        HWND bar;
        LONG min, max, value;
    } bars[] = {
        {p.seekBar, 0, static_cast<LONG>(p.length), static_cast<LONG>(p.position)},
        {p.speedBar, static_cast<LONG>(kSlowestTick), static_cast<LONG>(kFastestTick),
         static_cast<LONG>(p.speed)},
        {p.volumeBar, 0, 65535, static_cast<LONG>(level & 0xFFFF)},
    };
    // The play button is a toggle to screen readers: pressed while playing.
    const LONG pressed = p.playMode == MCI_MODE_PLAY ? BST_CHECKED : BST_UNCHECKED;
    std::array<LONG, 10> told{pressed};
    size_t k = 1;
    for (const auto& b : bars)
        for (LONG v : {b.min, b.max, b.value})
            told[k++] = v;
    if (p.barsAnnouncedTo == p.seekBar && told == p.barsAnnounced) return;
    const bool newTo = p.barsAnnouncedTo != p.seekBar;
    if (newTo || told[0] != p.barsAnnounced[0]) SendMessageA(p.playButton, BM_SETCHECK, pressed, 0);
    p.barsAnnounced = told;
    p.barsAnnouncedTo = p.seekBar;
    for (const auto& b : bars) {
        SendMessageA(b.bar, TBM_SETRANGEMIN, FALSE, b.min);
        SendMessageA(b.bar, TBM_SETRANGEMAX, FALSE, b.max);
        SendMessageA(b.bar, TBM_SETPOS, TRUE, b.value);
    }
}

void KeepFocusOnPanel(HWND dlg, HWND focus) {
    RECT panel{}, control{};
    if (focus == 0 || !GetWindowRect(dlg, &panel) || !GetWindowRect(focus, &control)) return;
    if (control.bottom > panel.bottom) SetFocus(GetDlgItem(dlg, IDC_PLAY));
}

} // namespace zorv::player
