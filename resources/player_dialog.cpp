// The player panel "ZorvKP_player": every control with its place in dialog
// units. Everything above the separator IDC_SEPARATOR is the compact panel.
#include "common/protocol.h"
#include "platform/win32.h"
#include "player/ids.h"

namespace {

constexpr int kLabel = -1;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kOwnerDraw = kChild | BS_OWNERDRAW;
constexpr DWORD kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kRadio = kChild | BS_AUTORADIOBUTTON;
constexpr DWORD kEdit = kChild | WS_TABSTOP | WS_BORDER | ES_NUMBER | ES_CENTER;
constexpr DWORD kDisplay = kChild | WS_BORDER | SS_CENTER; // white, painted by the panel
constexpr DWORD kText = kChild | SS_LEFT;
constexpr DWORD kGroup = kChild | BS_GROUPBOX;
// Speed tick marks: clickable, one per 100 speed units above the bar.
constexpr DWORD kTickGray = kChild | SS_NOTIFY | SS_GRAYRECT;
constexpr DWORD kTickBlack = kChild | SS_NOTIFY | SS_BLACKRECT;
constexpr DWORD kTickSunken = kChild | SS_NOTIFY | SS_GRAYRECT | SS_SUNKEN;

constexpr int Tick(int n) {
    return 93 + 8 * n;
}

const DialogItemTemplate kItems[] = {
    // Top strip.
    {IDC_OPEN, "BUTTON", "", 3, 1, 11, 9, kOwnerDraw, 0},
    {IDC_TO_START, "BUTTON", "", 17, 1, 11, 9, kOwnerDraw, 0},
    {IDC_PLAY, "BUTTON", "", 30, 1, 11, 9, kOwnerDraw, 0},
    {IDC_FILE_NAME, "STATIC", "", 44, 1, 136, 9, kDisplay, 0},
    {IDC_COUNTER, "STATIC", "", 181, 1, 69, 9, kDisplay, 0},
    {IDC_CLOSE, "BUTTON", "", 252, 1, 11, 9, kOwnerDraw, 0},
    {IDC_TO_ZERO, "BUTTON", "", 3, 11, 4, 4, kOwnerDraw, 0},
    {IDC_SEEK_BAR, "BUTTON", "", 7, 11, 250, 4, kOwnerDraw, 0},
    {IDC_NEAR_END, "BUTTON", "", 258, 11, 4, 4, kOwnerDraw, 0},
    {IDC_SEPARATOR, "STATIC", "", 0, 17, 267, 1, kChild | SS_BLACKFRAME, 0},

    // Transport row.
    {IDC_STEP_BACK, "BUTTON", "", 6, 19, 11, 9, kOwnerDraw, 0},
    {IDC_STEP_FORWARD, "BUTTON", "", 19, 19, 11, 9, kOwnerDraw, 0},
    {IDC_FREEZE, "BUTTON", "Freeze", 37, 18, 40, 10, kCheck, 0},
    {kLabel, "STATIC", "DIR:", 79, 19, 16, 8, kText, 0},
    {IDC_DIR, "STATIC", "", 98, 19, 152, 9, kDisplay, 0},
    {IDC_MINIMISE, "BUTTON", "", 252, 19, 11, 9, kOwnerDraw, 0},

    // Speed group.
    {kLabel, "BUTTON", "", 3, 26, 260, 18, kGroup, 0},
    {kLabel, "STATIC", "Speed", 6, 33, 28, 8, kText, 0},
    {IDC_HOLD, "BUTTON", "Hold", 37, 32, 32, 10, kCheck, 0},
    {IDC_SPEED_DEF, "BUTTON", "", 72, 33, 11, 9, kOwnerDraw, 0},
    {2030, "STATIC", "", Tick(0), 34, 1, 4, kTickGray, 0},
    {2031, "STATIC", "", Tick(1), 35, 1, 3, kTickSunken, 0},
    {2032, "STATIC", "", Tick(2), 35, 1, 3, kTickSunken, 0},
    {2033, "STATIC", "", Tick(3), 35, 1, 3, kTickSunken, 0},
    {2034, "STATIC", "", Tick(4), 35, 1, 3, kTickSunken, 0},
    {2035, "STATIC", "", Tick(5), 33, 1, 5, kTickBlack, 0},
    {2036, "STATIC", "", Tick(6), 35, 1, 3, kTickSunken, 0},
    {2037, "STATIC", "", Tick(7), 35, 1, 3, kTickSunken, 0},
    {2038, "STATIC", "", Tick(8), 35, 1, 3, kTickSunken, 0},
    {2039, "STATIC", "", Tick(9), 35, 1, 3, kTickSunken, 0},
    {2040, "STATIC", "", Tick(10), 34, 1, 4, kTickGray, 0},
    {2041, "STATIC", "", Tick(11), 35, 1, 3, kTickSunken, 0},
    {2042, "STATIC", "", Tick(12), 35, 1, 3, kTickSunken, 0},
    {2043, "STATIC", "", Tick(13), 35, 1, 3, kTickSunken, 0},
    {2044, "STATIC", "", Tick(14), 35, 1, 3, kTickSunken, 0},
    {2045, "STATIC", "", Tick(15), 33, 1, 5, kTickGray, 0},
    {IDC_SPEED_MIN, "BUTTON", "", 89, 37, 4, 4, kOwnerDraw, 0},
    {IDC_SPEED_BAR, "BUTTON", "", 93, 37, 120, 4, kOwnerDraw, 0},
    {IDC_SPEED_MAX, "BUTTON", "", 214, 37, 4, 4, kOwnerDraw, 0},
    {IDC_SPEED_EDIT, "EDIT", "", 222, 32, 25, 11, kEdit, 0},
    {IDC_SPEED_SET, "BUTTON", "", 247, 33, 11, 9, kOwnerDraw, 0},

    // Action group.
    {kLabel, "BUTTON", "", 3, 42, 260, 31, kGroup, 0},
    {kLabel, "STATIC", "Action", 6, 49, 26, 8, kText, 0},
    {IDC_ONE_TIME, "BUTTON", "1 Time", 34, 48, 38, 10, kCheck, 0},
    {IDC_REPEAT, "BUTTON", "Repeat", 74, 48, 40, 10, kCheck, 0},
    {IDC_CAPTURE, "BUTTON", "", 119, 50, 7, 6, kOwnerDraw, 0},
    {IDC_CENTER, "BUTTON", "Center", 131, 48, 40, 10, kCheck, 0},
    {IDC_END_CLOSE, "BUTTON", "End Close", 173, 48, 50, 10, kCheck, 0},
    {IDC_MOVE, "BUTTON", "Move", 229, 48, 35, 10, kCheck, 0},
    {IDC_TOPMOST, "BUTTON", "Top Most", 216, 60, 48, 10, kCheck, 0},
    {IDC_RANGE_CLR, "BUTTON", "", 7, 61, 11, 9, kOwnerDraw, 0},
    {IDC_RANGE_SET, "BUTTON", "", 22, 61, 11, 9, kOwnerDraw, 0},
    {IDC_S_CHECK, "BUTTON", "S:", 41, 60, 24, 10, kCheck, 0},
    {IDC_S_EDIT, "EDIT", "", 61, 60, 45, 11, kEdit, 0},
    {IDC_S_TAKE, "BUTTON", "", 106, 61, 11, 9, kOwnerDraw, 0},
    {IDC_E_CHECK, "BUTTON", "E:", 126, 61, 23, 10, kCheck, 0},
    {IDC_E_EDIT, "EDIT", "", 145, 60, 45, 11, kEdit, 0},
    {IDC_E_TAKE, "BUTTON", "", 190, 61, 11, 9, kOwnerDraw, 0},

    // Screen group: the six modes are one radio group.
    {kLabel, "BUTTON", "", 3, 71, 166, 31, kGroup, 0},
    {kLabel, "STATIC", "Screen", 6, 79, 28, 8, kText, 0},
    {2070, "BUTTON", "1/2", 40, 78, 27, 10, kRadio | WS_GROUP | WS_TABSTOP, 0},
    {2071, "BUTTON", "x 1", 70, 78, 27, 10, kRadio, 0},
    {2072, "BUTTON", "x 2", 100, 78, 27, 10, kRadio, 0},
    {2073, "BUTTON", "x 3", 130, 78, 27, 10, kRadio, 0},
    {2074, "BUTTON", "Max", 9, 89, 30, 10, kRadio, 0},
    {2075, "BUTTON", "Fix", 40, 89, 25, 10, kRadio, 0},
    {kLabel, "STATIC", "H:", 61, 90, 10, 8, kText | WS_GROUP, 0},
    {IDC_FIX_HEIGHT, "EDIT", "", 71, 89, 25, 11, kEdit | WS_GROUP, 0},
    {IDC_FIX_SET, "BUTTON", "", 96, 90, 11, 9, kOwnerDraw, 0},
    {IDC_ASPECT_16_9, "BUTTON", "16:9", 114, 89, 31, 10, kCheck, 0},
    {IDC_ASPECT_4_3, "BUTTON", "4:3", 144, 89, 27, 10, kCheck, 0},

    // Volume, the mailbox and the version.
    {kLabel, "STATIC", "Volume", 196, 77, 26, 8, kText, 0},
    {IDC_VOLUME_EDIT, "EDIT", "", 224, 76, 28, 11, kEdit, 0},
    {IDC_VOLUME_SET, "BUTTON", "", 252, 77, 11, 9, kOwnerDraw, 0},
    {IDC_VOLUME_MIN, "BUTTON", "", 173, 88, 4, 4, kOwnerDraw, 0},
    {IDC_VOLUME_BAR, "BUTTON", "", 177, 88, 80, 4, kOwnerDraw, 0},
    {IDC_VOLUME_MAX, "BUTTON", "", 258, 88, 4, 4, kOwnerDraw, 0},
    // Never shown: its text carries a path from another process.
    {IDC_PLAYER_MAILBOX, "STATIC", "", 178, 77, 8, 8, WS_CHILD | SS_LEFT, 0},
    {kLabel, "STATIC", "v1.4", 174, 94, 91, 9, kChild | SS_CENTER, 0},
};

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

static_assert((WS_POPUP | WS_VISIBLE | WS_BORDER | DS_SETFONT | DS_NOIDLEMSG) == 0x90800140);

struct Registrar {
    Registrar() { RegisterDialogTemplate(&kPanel); }
} registrar;

} // namespace
