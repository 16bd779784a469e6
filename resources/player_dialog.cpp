// The player panel "ZorvKP_player": every control with its place in dialog
// units. Everything above the separator IDC_SEPARATOR is the compact panel.
#include "common/protocol.h"
#include "platform/win32.h"
#include "player/ids.h"

namespace {

// Describes the player panel as a table of controls and registers it during static initialisation.
// The style constants give each kind of control its behaviour, kItems places the controls, kPanel
// wraps them with the window's own size and style, and the registrar passes on kPanel's address.
// Rows the program must address carry an id of their own; captions and group boxes share kLabel,
// so they can't be looked up singly. Positions are plain numbers except for the speed ticks, whose
// x comes from Tick.
constexpr int kLabel = -1;
// The base of the visible styles below. The mailbox row uses bare WS_CHILD instead, which is what
// keeps it hidden.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// Owner-drawn buttons show no text: theirs names them for a screen reader.
constexpr DWORD kOwnerDraw = kChild | WS_TABSTOP | BS_OWNERDRAW;
// An auto check box flips its own mark when clicked, so a click handler finds the new state
// already set.
constexpr DWORD kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
// Each mode is a tab stop: the arrow keys step the movie, not the group.
constexpr DWORD kRadio = kChild | WS_TABSTOP | BS_AUTORADIOBUTTON;
// ES_NUMBER is about digits, not range: an empty field or too large a number can still reach the
// code that reads it.
constexpr DWORD kEdit = kChild | WS_TABSTOP | WS_BORDER | ES_NUMBER | ES_CENTER;
constexpr DWORD kDisplay = kChild | WS_BORDER | SS_CENTER; // white, painted by the panel
constexpr DWORD kText = kChild | SS_LEFT;
constexpr DWORD kGroup = kChild | BS_GROUPBOX;
// Speed tick marks: clickable, one per 100 speed units above the bar.
constexpr DWORD kTickGray = kChild | SS_NOTIFY | SS_GRAYRECT;
// Marks speed 1000 alone, so that it stands out from the gray ticks at 500, 1500 and 2000.
constexpr DWORD kTickBlack = kChild | SS_NOTIFY | SS_BLACKRECT;
constexpr DWORD kTickSunken = kChild | SS_NOTIFY | SS_GRAYRECT | SS_SUNKEN;

// The x of tick n, tied to the speed bar's row: the bar starts at 93 and is 120 wide, which is 15
// steps of 8 for speeds 500 to 2000. Speed 1000 is n = 5, at 133; speed 2000 is n = 15, at 213,
// the bar's right end. Move or resize the bar and both numbers must follow.
constexpr int Tick(int n) {
    return 93 + 8 * n;
}

// Row order matters twice. It is the tab order, and it bounds the radio group: WS_GROUP on "1/2"
// opens the group and WS_GROUP on the "H:" label closes it, so the six modes must stay together
// between them for choosing one to clear the others. The tick rows take their ids from SPEED_TICKS
// by index, so entry n there has to stand for speed 500 + 100 * n.
const DialogItemTemplate kItems[] = {
    // Top strip.
    {IDC_OPEN, "BUTTON", "Open", 3, 1, 11, 9, kOwnerDraw, 0},
    {IDC_TO_START, "BUTTON", "To range start", 17, 1, 11, 9, kOwnerDraw, 0},
    {IDC_PLAY, "BUTTON", "Play", 30, 1, 11, 9, kOwnerDraw, 0},
    {IDC_FILE_NAME, "STATIC", "", 44, 1, 136, 9, kDisplay, 0},
    {IDC_COUNTER, "STATIC", "", 181, 1, 69, 9, kDisplay, 0},
    {IDC_CLOSE, "BUTTON", "Close", 252, 1, 11, 9, kOwnerDraw, 0},
    {IDC_TO_ZERO, "BUTTON", "To first frame", 3, 11, 4, 4, kOwnerDraw, 0},
    {IDC_SEEK_BAR, "BUTTON", "Seek", 7, 11, 250, 4, kOwnerDraw, 0},
    {IDC_NEAR_END, "BUTTON", "Near end", 258, 11, 4, 4, kOwnerDraw, 0},
    {IDC_SEPARATOR, "STATIC", "", 0, 17, 267, 1, kChild | SS_BLACKFRAME, 0},

    // Transport row.
    {IDC_STEP_BACK, "BUTTON", "Step back", 6, 19, 11, 9, kOwnerDraw, 0},
    {IDC_STEP_FORWARD, "BUTTON", "Step forward", 19, 19, 11, 9, kOwnerDraw, 0},
    {IDC_FREEZE, "BUTTON", "Freeze", 37, 18, 40, 10, kCheck, 0},
    {kLabel, "STATIC", "DIR:", 79, 19, 16, 8, kText, 0},
    {IDC_DIR, "STATIC", "", 98, 19, 152, 9, kDisplay, 0},
    {IDC_MINIMISE, "BUTTON", "Minimise", 252, 19, 11, 9, kOwnerDraw, 0},

    // Speed group.
    {kLabel, "BUTTON", "", 3, 26, 260, 18, kGroup, 0},
    {kLabel, "STATIC", "Speed", 6, 33, 28, 8, kText, 0},
    {IDC_HOLD, "BUTTON", "Hold", 37, 32, 32, 10, kCheck, 0},
    {IDC_SPEED_DEF, "BUTTON", "Normal speed", 72, 33, 11, 9, kOwnerDraw, 0},
    {SPEED_TICKS[0].id, "STATIC", "Speed 500", Tick(0), 34, 1, 4, kTickGray, 0},
    {SPEED_TICKS[1].id, "STATIC", "Speed 600", Tick(1), 35, 1, 3, kTickSunken, 0},
    {SPEED_TICKS[2].id, "STATIC", "Speed 700", Tick(2), 35, 1, 3, kTickSunken, 0},
    {SPEED_TICKS[3].id, "STATIC", "Speed 800", Tick(3), 35, 1, 3, kTickSunken, 0},
    {SPEED_TICKS[4].id, "STATIC", "Speed 900", Tick(4), 35, 1, 3, kTickSunken, 0},
    {SPEED_TICKS[5].id, "STATIC", "Speed 1000", Tick(5), 33, 1, 5, kTickBlack, 0},
    {SPEED_TICKS[6].id, "STATIC", "Speed 1100", Tick(6), 35, 1, 3, kTickSunken, 0},
    {SPEED_TICKS[7].id, "STATIC", "Speed 1200", Tick(7), 35, 1, 3, kTickSunken, 0},
    {SPEED_TICKS[8].id, "STATIC", "Speed 1300", Tick(8), 35, 1, 3, kTickSunken, 0},
    {SPEED_TICKS[9].id, "STATIC", "Speed 1400", Tick(9), 35, 1, 3, kTickSunken, 0},
    {SPEED_TICKS[10].id, "STATIC", "Speed 1500", Tick(10), 34, 1, 4, kTickGray, 0},
    {SPEED_TICKS[11].id, "STATIC", "Speed 1600", Tick(11), 35, 1, 3, kTickSunken, 0},
    {SPEED_TICKS[12].id, "STATIC", "Speed 1700", Tick(12), 35, 1, 3, kTickSunken, 0},
    {SPEED_TICKS[13].id, "STATIC", "Speed 1800", Tick(13), 35, 1, 3, kTickSunken, 0},
    {SPEED_TICKS[14].id, "STATIC", "Speed 1900", Tick(14), 35, 1, 3, kTickSunken, 0},
    {SPEED_TICKS[15].id, "STATIC", "Speed 2000", Tick(15), 33, 1, 5, kTickGray, 0},
    {IDC_SPEED_MIN, "BUTTON", "Slowest speed", 89, 37, 4, 4, kOwnerDraw, 0},
    {IDC_SPEED_BAR, "BUTTON", "Speed", 93, 37, 120, 4, kOwnerDraw, 0},
    {IDC_SPEED_MAX, "BUTTON", "Fastest speed", 214, 37, 4, 4, kOwnerDraw, 0},
    {IDC_SPEED_EDIT, "EDIT", "", 222, 32, 25, 11, kEdit, 0},
    {IDC_SPEED_SET, "BUTTON", "Set speed", 247, 33, 11, 9, kOwnerDraw, 0},

    // Action group.
    {kLabel, "BUTTON", "", 3, 42, 260, 31, kGroup, 0},
    {kLabel, "STATIC", "Action", 6, 49, 26, 8, kText, 0},
    {IDC_ONE_TIME, "BUTTON", "1 Time", 34, 48, 38, 10, kCheck, 0},
    {IDC_REPEAT, "BUTTON", "Repeat", 74, 48, 40, 10, kCheck, 0},
    {IDC_CAPTURE, "BUTTON", "Capture position", 119, 50, 7, 6, kOwnerDraw, 0},
    {IDC_CENTER, "BUTTON", "Center", 131, 48, 40, 10, kCheck, 0},
    {IDC_END_CLOSE, "BUTTON", "End Close", 173, 48, 50, 10, kCheck, 0},
    {IDC_MOVE, "BUTTON", "Move", 229, 48, 35, 10, kCheck, 0},
    {IDC_TOPMOST, "BUTTON", "Top Most", 216, 60, 48, 10, kCheck, 0},
    {IDC_RANGE_CLR, "BUTTON", "Clear range", 7, 61, 11, 9, kOwnerDraw, 0},
    {IDC_RANGE_SET, "BUTTON", "Set range", 22, 61, 11, 9, kOwnerDraw, 0},
    {IDC_S_CHECK, "BUTTON", "S:", 41, 60, 24, 10, kCheck, 0},
    {IDC_S_EDIT, "EDIT", "", 61, 60, 45, 11, kEdit, 0},
    {IDC_S_TAKE, "BUTTON", "Range start here", 106, 61, 11, 9, kOwnerDraw, 0},
    {IDC_E_CHECK, "BUTTON", "E:", 126, 61, 23, 10, kCheck, 0},
    {IDC_E_EDIT, "EDIT", "", 145, 60, 45, 11, kEdit, 0},
    {IDC_E_TAKE, "BUTTON", "Range end here", 190, 61, 11, 9, kOwnerDraw, 0},

    // Screen group: the six modes are one radio group.
    {kLabel, "BUTTON", "", 3, 71, 166, 31, kGroup, 0},
    {kLabel, "STATIC", "Screen", 6, 79, 28, 8, kText, 0},
    {IDC_MODE_HALF, "BUTTON", "1/2", 40, 78, 27, 10, kRadio | WS_GROUP, 0},
    {IDC_MODE_X1, "BUTTON", "x 1", 70, 78, 27, 10, kRadio, 0},
    {IDC_MODE_X2, "BUTTON", "x 2", 100, 78, 27, 10, kRadio, 0},
    {IDC_MODE_X3, "BUTTON", "x 3", 130, 78, 27, 10, kRadio, 0},
    {IDC_MODE_MAX, "BUTTON", "Max", 9, 89, 30, 10, kRadio, 0},
    {IDC_MODE_FIX, "BUTTON", "Fix", 40, 89, 25, 10, kRadio, 0},
    {kLabel, "STATIC", "H:", 61, 90, 10, 8, kText | WS_GROUP, 0},
    {IDC_FIX_HEIGHT, "EDIT", "", 71, 89, 25, 11, kEdit | WS_GROUP, 0},
    {IDC_FIX_SET, "BUTTON", "Set height", 96, 90, 11, 9, kOwnerDraw, 0},
    {IDC_ASPECT_16_9, "BUTTON", "16:9", 114, 89, 31, 10, kCheck, 0},
    {IDC_ASPECT_4_3, "BUTTON", "4:3", 144, 89, 27, 10, kCheck, 0},

    // Volume, the mailbox and the version.
    {kLabel, "STATIC", "Volume", 196, 77, 26, 8, kText, 0},
    {IDC_VOLUME_EDIT, "EDIT", "", 224, 76, 28, 11, kEdit, 0},
    {IDC_VOLUME_SET, "BUTTON", "Set volume", 252, 77, 11, 9, kOwnerDraw, 0},
    {IDC_VOLUME_MIN, "BUTTON", "Silent", 173, 88, 4, 4, kOwnerDraw, 0},
    {IDC_VOLUME_BAR, "BUTTON", "Volume", 177, 88, 80, 4, kOwnerDraw, 0},
    {IDC_VOLUME_MAX, "BUTTON", "Full volume", 258, 88, 4, 4, kOwnerDraw, 0},
    // Never shown: its text carries a path from another process.
    {IDC_PLAYER_MAILBOX, "STATIC", "", 178, 77, 8, 8, WS_CHILD | SS_LEFT, 0},
    {kLabel, "STATIC", "v1.4", 174, 94, 91, 9, kChild | SS_CENTER, 0},
};

// A popup without a caption style has no title bar, so the Close and Minimise buttons among the
// rows stand in for one. The item count is worked out from the array, so adding a row needs no
// change here.
const DialogTemplate kPanel = {
    PLAYER_TEMPLATE,
    16,
    16,
    267,
    106,
    WS_POPUP | WS_VISIBLE | WS_BORDER | DS_SETFONT | DS_NOIDLEMSG,
    WS_EX_ACCEPTFILES,
    "System",
    14,
    kItems,
    static_cast<int>(sizeof kItems / sizeof kItems[0]),
};

// Pins the combined style bits to one value at compile time. It spells the flags out again rather
// than reading kPanel, so a change of style has to be made in both places.
static_assert((WS_POPUP | WS_VISIBLE | WS_BORDER | DS_SETFONT | DS_NOIDLEMSG) == 0x90800140);

// Type and object are declared together, below the tables on purpose: initialisation within a file
// runs from top to bottom, so kItems and kPanel are complete before the constructor hands out the
// address.
struct Registrar {
    Registrar() { RegisterDialogTemplate(&kPanel); }
} registrar;

} // namespace
