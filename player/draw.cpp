// The owner-drawn buttons and bars of the panel, and the statics' colours.
// Every drawing makes and frees its own brushes and bitmap: nothing is kept.
#include "player/ids.h"
#include "player/player.h"

#include <algorithm>

namespace zorv::player {

namespace {

constexpr int GLYPH_SIZE = 12;
constexpr int GLYPH_PITCH = 13;
constexpr int NO_GLYPH = 13; // past the strip's last cell

struct GlyphOf {
    int id;
    int glyph;
};
// The play button is absent: its cell depends on the play mode.
constexpr GlyphOf kGlyphs[] = {
    {IDC_OPEN, 0},
    {IDC_TO_START, 1},
    {IDC_MINIMISE, 4},
    {IDC_CLOSE, 5},
    {IDC_STEP_BACK, 6},
    {IDC_STEP_FORWARD, 7},
    {IDC_SPEED_SET, 8},
    {IDC_RANGE_SET, 8},
    {IDC_FIX_SET, 8},
    {IDC_VOLUME_SET, 8},
    {IDC_SPEED_DEF, 9},
    {IDC_RANGE_CLR, 10},
    {IDC_S_TAKE, 11},
    {IDC_E_TAKE, 11},
    {IDC_CAPTURE, 12},
    {IDC_TO_ZERO, NO_GLYPH},
    {IDC_NEAR_END, NO_GLYPH},
    {IDC_SPEED_MIN, NO_GLYPH},
    {IDC_SPEED_MAX, NO_GLYPH},
    {IDC_VOLUME_MIN, NO_GLYPH},
    {IDC_VOLUME_MAX, NO_GLYPH},
};

int GlyphIndex(int id) {
    if (id == IDC_PLAY) return Player().playMode == MCI_MODE_PLAY ? 3 : 2;
    for (const GlyphOf& g : kGlyphs)
        if (g.id == id) return g.glyph;
    return NO_GLYPH;
}

HBRUSH Stock(int index) {
    return static_cast<HBRUSH>(GetStockObject(index));
}

void Fill(HDC dc, LONG l, LONG t, LONG r, LONG b, HBRUSH brush) {
    if (l >= r || t >= b) return;
    const RECT rc{l, t, r, b};
    FillRect(dc, &rc, brush);
}

// Fill edge f is in item coordinates and already within the item.
void DrawBar(HDC dc, const RECT& item, LONG f, COLORREF colour) {
    Fill(dc, f + 1, item.top + 1, item.right - 1, item.bottom - 1, Stock(WHITE_BRUSH));
    const HBRUSH fill = CreateSolidBrush(colour);
    Fill(dc, item.left + 1, item.top + 1, f, item.bottom - 1, fill);
    DeleteObject(fill);
    FrameRect(dc, &item, Stock(BLACK_BRUSH));
}

// Edge of a fill of num/den of the width, past the item's right edge clipped.
LONG FillEdge(const RECT& item, DWORD num, DWORD den) {
    const DWORD w = static_cast<DWORD>(item.right - item.left);
    const DWORD f = std::min<DWORD>(w * num / den, w);
    return item.left + static_cast<LONG>(f);
}

// What the seek bar shows for the present state.
SeekBarLook LookOfSeekBar(const RECT& item) {
    const PlayerState& p = Player();
    const COLORREF colour = p.speed > 1000    ? RGB(128, 0, 255)
                            : p.speed == 1000 ? RGB(0, 128, 255)
                                              : RGB(0, 0, 255);
    if (p.length == 0) return {true, 0, colour, item.right - item.left};
    return {false, FillEdge(item, p.position, p.length), colour, item.right - item.left};
}

void DrawSeekBar(HDC dc, const RECT& item) {
    const SeekBarLook look = LookOfSeekBar(item);
    PlayerState& p = Player();
    p.seekBarDrawn = look;
    p.seekBarDrawnFrom = {p.position, p.length, p.speed};
    // No file: an empty bar, white inside its frame (a frame alone would
    // leave whatever the surface held, black on a fresh window).
    DrawBar(dc, item, look.empty ? item.left : look.edge, look.colour);
}

void DrawSpeedBar(HDC dc, const RECT& item) {
    // The scale runs from 500 (empty) to 2000 (full); slower shows empty and
    // faster full, whatever the speed's size.
    const DWORD s = std::clamp<DWORD>(Player().speed, 500, 2000);
    DrawBar(dc, item, FillEdge(item, s - 500, 1500), RGB(255, 0, 128));
}

void DrawVolumeBar(HDC dc, const RECT& item) {
    // A failed read leaves 0: an empty bar.
    DWORD level = 0;
    waveOutGetVolume(0, &level);
    DrawBar(dc, item, FillEdge(item, level & 0xFFFF, 65535), RGB(0, 255, 0));
}

void DrawGlyphButton(HDC dc, const RECT& item, int id, bool pressed) {
    const LONG L = item.left, T = item.top, R = item.right, B = item.bottom;
    const HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(dc, &item, face);
    DeleteObject(face);

    const HBRUSH white = Stock(WHITE_BRUSH);
    const HBRUSH gray = Stock(GRAY_BRUSH);
    if (pressed) {
        Fill(dc, L, T, L + 1, B, gray);
        Fill(dc, L, T, R, T + 1, gray);
    } else {
        Fill(dc, L, T, L + 1, B - 1, white);
        Fill(dc, L, T, R - 1, T + 1, white);
        Fill(dc, R - 1, T + 1, R, B, gray);
        Fill(dc, L + 1, B - 1, R, B, gray);
    }

    const int glyph = GlyphIndex(id);
    if (glyph == NO_GLYPH) return; // the bar-end buttons: face and bevel only

    const HBITMAP strip = LoadBitmapA(Player().instance, MAKEINTRESOURCEA(IDB_GLYPHS));
    if (strip == nullptr) return;
    const HDC mem = CreateCompatibleDC(dc);
    if (mem == nullptr) {
        DeleteObject(strip);
        return;
    }
    const HGDIOBJ previous = SelectObject(mem, strip);
    // Row 0 of every cell is blank: starting there when pressed shows the
    // picture one pixel lower.
    const int w = R - L, h = B - T;
    BitBlt(dc, L + w / 2 - GLYPH_SIZE / 2, T + h / 2 - GLYPH_SIZE / 2, GLYPH_SIZE, GLYPH_SIZE, mem,
           GLYPH_PITCH * glyph, pressed ? 0 : 1, SRCAND);
    SelectObject(mem, previous);
    DeleteDC(mem);
    DeleteObject(strip);
}

} // namespace

bool SeekBarChange(HWND bar, RECT* changed) {
    const PlayerState& p = Player();
    // A resize repaints the whole bar: the same state draws the same bar.
    if (p.seekBarDrawnFrom == SeekBarSource{p.position, p.length, p.speed}) return false;
    RECT item{};
    GetClientRect(bar, &item);
    const SeekBarLook now = LookOfSeekBar(item);
    const SeekBarLook& drawn = p.seekBarDrawn;
    if (now == drawn) return false;
    *changed = item;
    if (now.empty || drawn.empty || now.colour != drawn.colour || now.width != drawn.width)
        return true;
    // Only the edge moved: the columns from the old edge to the new one, both
    // included, inside the frame. The column at the edge is never painted, so
    // this is what drawing the whole bar would change.
    const LONG from = std::max(std::min(now.edge, drawn.edge), item.left + 1);
    const LONG to = std::min(std::max(now.edge, drawn.edge) + 1, item.right - 1);
    if (from >= to) return false;
    *changed = RECT{from, item.top + 1, to, item.bottom - 1};
    return true;
}

void OnDrawItem(HWND, const DRAWITEMSTRUCT* item) {
    if (item == nullptr || item->CtlType != ODT_BUTTON) return;
    // A change of focus draws the whole item too: the focus rectangle is
    // drawn over a fresh face, never inverted twice.
    if ((item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT | ODA_FOCUS)) == 0) return;
    const HDC dc = item->hDC;
    switch (item->CtlID) {
    case IDC_SEEK_BAR: DrawSeekBar(dc, item->rcItem); break;
    case IDC_SPEED_BAR: DrawSpeedBar(dc, item->rcItem); break;
    case IDC_VOLUME_BAR: DrawVolumeBar(dc, item->rcItem); break;
    default:
        DrawGlyphButton(dc, item->rcItem, static_cast<int>(item->CtlID),
                        (item->itemState & ODS_SELECTED) != 0);
        break;
    }
    if (item->itemState & ODS_FOCUS) {
        const RECT& r = item->rcItem;
        const RECT inside{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        DrawFocusRect(dc, &inside);
    }
}

HBRUSH OnCtlColorStatic(HWND, HDC dc, HWND control) {
    const int id = GetDlgCtrlID(control);
    const bool display = id == IDC_FILE_NAME || id == IDC_COUNTER || id == IDC_DIR;
    const HBRUSH brush = Stock(display ? WHITE_BRUSH : NULL_BRUSH);
    SelectObject(dc, brush);
    SetBkMode(dc, TRANSPARENT);
    return brush;
}

} // namespace zorv::player
