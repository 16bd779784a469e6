// Control ids of the player panel and its resources.
#pragma once

#include <iterator>

// The player's code and its resources name these unqualified; a file that
// also sees the filer's ids (IDC_PLAY, IDC_COUNTER are in both) qualifies
// them: player::ids::IDC_COUNTER.
namespace zorv::player::ids {

// Top strip.
constexpr int IDC_OPEN = 2000;
constexpr int IDC_TO_START = 2001;
constexpr int IDC_PLAY = 2002;
constexpr int IDC_MINIMISE = 2003;
constexpr int IDC_CLOSE = 2004;
constexpr int IDC_FILE_NAME = 2010;
constexpr int IDC_COUNTER = 2011;
constexpr int IDC_TO_ZERO = 2012;
constexpr int IDC_SEEK_BAR = 2013;
constexpr int IDC_NEAR_END = 2014;
constexpr int IDC_SEPARATOR = 2015;

// Transport row.
constexpr int IDC_STEP_BACK = 2005;
constexpr int IDC_STEP_FORWARD = 2006;
constexpr int IDC_FREEZE = 2016;
constexpr int IDC_DIR = 2017;
// Both rows are one command group: IDC_OPEN to IDC_DIR.

// Speed group.
constexpr int IDC_HOLD = 2020;
constexpr int IDC_SPEED_DEF = 2021;
constexpr int IDC_SPEED_MIN = 2022;
constexpr int IDC_SPEED_BAR = 2023;
constexpr int IDC_SPEED_MAX = 2024;
constexpr int IDC_SPEED_EDIT = 2025;
constexpr int IDC_SPEED_SET = 2026;
constexpr int IDC_SPEED_TICK_FIRST = 2030;
constexpr int IDC_SPEED_TICK_LAST = 2045;
// The group: IDC_HOLD to IDC_SPEED_TICK_LAST.

// Each tick mark of the speed scale and the speed a click on it sets.
struct SpeedTick {
    int id;
    unsigned speed;
};
constexpr SpeedTick SPEED_TICKS[] = {
    {2030, 500},  {2031, 600},  {2032, 700},  {2033, 800},  {2034, 900},  {2035, 1000},
    {2036, 1100}, {2037, 1200}, {2038, 1300}, {2039, 1400}, {2040, 1500}, {2041, 1600},
    {2042, 1700}, {2043, 1800}, {2044, 1900}, {2045, 2000},
};
// The speed of a tick mark; 0 for any other control.
constexpr unsigned SpeedOfTick(int id) {
    for (const SpeedTick& t : SPEED_TICKS)
        if (t.id == id) return t.speed;
    return 0;
}
// The tick mark of a speed; 0 for a speed between or past the marks.
constexpr int TickOfSpeed(unsigned speed) {
    for (const SpeedTick& t : SPEED_TICKS)
        if (t.speed == speed) return t.id;
    return 0;
}

// Action group.
constexpr int IDC_ONE_TIME = 2050;
constexpr int IDC_REPEAT = 2051;
constexpr int IDC_CAPTURE = 2052;
constexpr int IDC_CENTER = 2053;
constexpr int IDC_RANGE_CLR = 2054;
constexpr int IDC_END_CLOSE = 2055;
constexpr int IDC_RANGE_SET = 2056;
constexpr int IDC_S_CHECK = 2057;
constexpr int IDC_S_EDIT = 2058;
constexpr int IDC_S_TAKE = 2059;
constexpr int IDC_E_CHECK = 2060;
constexpr int IDC_E_EDIT = 2061;
constexpr int IDC_E_TAKE = 2062;
constexpr int IDC_TOPMOST = 2063;
constexpr int IDC_MOVE = 2064;
// The group: IDC_ONE_TIME to IDC_MOVE.

// Screen group.
constexpr int IDC_MODE_HALF = 2070; // "1/2"
constexpr int IDC_MODE_X1 = 2071;
constexpr int IDC_MODE_X2 = 2072;
constexpr int IDC_MODE_X3 = 2073;
constexpr int IDC_MODE_MAX = 2074;
constexpr int IDC_MODE_FIX = 2075;
constexpr int IDC_FIX_HEIGHT = 2076;
constexpr int IDC_FIX_SET = 2077;
constexpr int IDC_ASPECT_16_9 = 2078;
constexpr int IDC_ASPECT_4_3 = 2079;
// The group: IDC_MODE_HALF to IDC_ASPECT_4_3.

// The screen-mode buttons in the order of the mode they set (ScrMode 0 to 5).
constexpr int MODE_BUTTONS[] = {IDC_MODE_HALF, IDC_MODE_X1,  IDC_MODE_X2,
                                IDC_MODE_X3,   IDC_MODE_MAX, IDC_MODE_FIX};
// The mode a button sets; -1 for any other control.
constexpr int ModeOfButton(int id) {
    for (unsigned m = 0; m < std::size(MODE_BUTTONS); ++m)
        if (MODE_BUTTONS[m] == id) return static_cast<int>(m);
    return -1;
}
// The button of a mode; 0 for a mode no button shows.
constexpr int ButtonOfMode(unsigned mode) {
    return mode < std::size(MODE_BUTTONS) ? MODE_BUTTONS[mode] : 0;
}

// Volume.
constexpr int IDC_VOLUME_EDIT = 2082;
constexpr int IDC_VOLUME_SET = 2083;
constexpr int IDC_VOLUME_MIN = 2084;
constexpr int IDC_VOLUME_BAR = 2085;
constexpr int IDC_VOLUME_MAX = 2086;
// The group: IDC_VOLUME_EDIT to IDC_VOLUME_MAX.

// The player mailbox is IDC_PLAYER_MAILBOX in common/protocol.h.

constexpr int IDB_GLYPHS = 500; // the 170 x 14 glyph strip
constexpr int IDI_PLAYER = 100; // the player's icon
constexpr const char* PLAYER_TEMPLATE = "ZorvKP_player";

} // namespace zorv::player::ids

using namespace zorv::player::ids;
