// The owner-drawn bars and glyph buttons, drawn into images, and the
// glyph strip they take their pictures from.
#include "tests/player_panel/fixture.h"

#include <set>
#include <utility>

namespace zorv::test {
namespace {

using namespace zorv::player;
using zorv::testing::ImageDCPixel;

constexpr COLORREF kUntouched = RGB(1, 2, 3);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kGray = RGB(128, 128, 128);

// Dialog units to the panel's pixels (2 a unit at a device pixel ratio of 1).
constexpr int DialogPx(int du) {
    return du * 2;
}

// An image of one control as the panel draws it.
class Drawn {
  public:
    Drawn(int id, int w, int h, UINT state = 0, UINT action = ODA_DRAWENTIRE)
        : dc_(zorv::testing::CreateImageDC(w, h, kUntouched)) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = static_cast<UINT>(id);
        dis.itemAction = action;
        dis.itemState = state;
        dis.hDC = dc_;
        dis.rcItem = RECT{0, 0, w, h};
        OnDrawItem(0, &dis);
    }
    ~Drawn() { zorv::testing::DeleteImageDC(dc_); }
    Drawn(const Drawn&) = delete;
    Drawn& operator=(const Drawn&) = delete;
    COLORREF at(int x, int y) const { return ImageDCPixel(dc_, x, y); }

  private:
    HDC dc_;
};

// The fill of a bar along its middle row: colour up to f, the untouched
// column at f, white after it, black frame at both ends.
void ExpectBar(const Drawn& img, int w, int f, COLORREF fill) {
    const int y = 4;
    EXPECT_EQ(img.at(0, y), kBlack);
    EXPECT_EQ(img.at(w - 1, y), kBlack);
    EXPECT_EQ(img.at(w / 2, 0), kBlack);
    for (int x = 1; x < w - 1; ++x) {
        const COLORREF want = x < f ? fill : x == f ? kUntouched : kWhite;
        ASSERT_EQ(img.at(x, y), want) << "x " << x << " with f " << f;
    }
}

TEST(Draw, SeekBar) {
    ResetPlayer();
    PlayerState& p = Player();
    const int w = 500;
    {
        // No file: an empty bar, white inside its frame, whatever was there.
        Drawn img(IDC_SEEK_BAR, w, 8);
        for (auto [x, y] : {std::pair{0, 4}, {w - 1, 4}, {w / 2, 0}, {w / 2, 7}})
            EXPECT_EQ(img.at(x, y), kBlack) << x << "," << y;
        for (int x = 1; x < w - 1; x += 7)
            ASSERT_EQ(img.at(x, 4), kWhite) << x;
    }
    p.length = 3000;
    const struct {
        DWORD position, speed;
        int f;
        COLORREF colour;
    } cases[] = {
        {1500, 1000, 250, RGB(0, 128, 255)}, {1500, 999, 250, RGB(0, 0, 255)},
        {1500, 1001, 250, RGB(128, 0, 255)}, {3000, 1000, 500, RGB(0, 128, 255)},
        {4000, 1000, 500, RGB(0, 128, 255)}, // past the length (a failed seek): full
        {0, 1000, 0, RGB(0, 128, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        SCOPED_TRACE(c.speed);
        p.position = c.position;
        p.speed = c.speed;
        ExpectBar(Drawn(IDC_SEEK_BAR, w, 8), w, c.f, c.colour);
    }
}

TEST(Draw, SpeedBar) {
    ResetPlayer();
    const struct {
        DWORD speed;
        int f;
    } cases[] = {{1250, 60}, {500, 0}, {2000, 120}, {3000, 120}, {400, 0}, {70000, 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        Player().speed = c.speed;
        ExpectBar(Drawn(IDC_SPEED_BAR, 120, 8), 120, c.f, RGB(255, 0, 128));
    }
}

TEST(Draw, VolumeBar) {
    ResetPlayer();
    sim::Reset();
    const struct {
        DWORD left, right;
        int f;
    } cases[] = {{65535, 65535, 160}, {32767, 32767, 79}, {0, 65535, 0}, {65535, 0, 160}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        waveOutSetVolume(0, c.left | (c.right << 16));
        ExpectBar(Drawn(IDC_VOLUME_BAR, 160, 8), 160, c.f, RGB(0, 255, 0));
    }
    // An unreadable level shows an empty bar.
    sim::SetVolumeFails(true);
    ExpectBar(Drawn(IDC_VOLUME_BAR, 160, 8), 160, 0, RGB(0, 255, 0));
    sim::Reset();
}

std::set<std::pair<int, int>> BlackPixels(const Drawn& img, int w, int h) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (img.at(x, y) == kBlack) out.insert({x, y});
    return out;
}

TEST(Draw, GlyphButtonBevelAndPressedGlyph) {
    ResetPlayer();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const int w = 22, h = 18;
    Drawn up(IDC_PLAY, w, h);
    Drawn down(IDC_PLAY, w, h, ODS_SELECTED, ODA_SELECT);

    // Released: white top and left, gray bottom and right.
    EXPECT_EQ(up.at(0, 0), kWhite);
    EXPECT_EQ(up.at(w - 2, 0), kWhite);
    EXPECT_EQ(up.at(0, h - 2), kWhite);
    EXPECT_EQ(up.at(w - 1, 1), kGray);
    EXPECT_EQ(up.at(w - 1, h - 1), kGray);
    EXPECT_EQ(up.at(1, h - 1), kGray);
    EXPECT_EQ(up.at(w - 1, 0), face);
    EXPECT_EQ(up.at(0, h - 1), face);
    // Pressed: gray top and left only.
    EXPECT_EQ(down.at(0, 0), kGray);
    EXPECT_EQ(down.at(w - 1, 0), kGray);
    EXPECT_EQ(down.at(0, h - 1), kGray);
    EXPECT_EQ(down.at(w - 1, h / 2), face);
    EXPECT_EQ(down.at(w / 2, h - 1), face);

    // The same picture, one row lower, nowhere else but black on the face.
    const auto released = BlackPixels(up, w, h);
    const auto pressed = BlackPixels(down, w, h);
    ASSERT_GT(released.size(), 20u);
    std::set<std::pair<int, int>> shifted;
    for (auto [x, y] : released)
        shifted.insert({x, y + 1});
    EXPECT_EQ(pressed, shifted);
    for (auto [x, y] : released) {
        EXPECT_GE(x, w / 2 - 6);
        EXPECT_LT(x, w / 2 + 6);
    }

    // While playing the button shows another cell.
    Player().playMode = MCI_MODE_PLAY;
    Drawn playing(IDC_PLAY, w, h);
    EXPECT_NE(BlackPixels(playing, w, h), released);
}

TEST(Draw, EveryGlyphButtonShowsItsOwnCell) {
    ResetPlayer();
    const int ids[] = {IDC_OPEN,      IDC_TO_START,  IDC_PLAY,         IDC_MINIMISE,
                       IDC_CLOSE,     IDC_STEP_BACK, IDC_STEP_FORWARD, IDC_SPEED_SET,
                       IDC_SPEED_DEF, IDC_RANGE_CLR, IDC_S_TAKE,       IDC_CAPTURE};
    std::set<std::set<std::pair<int, int>>> pictures;
    for (int id : ids) {
        Drawn img(id, 22, 18);
        const auto black = BlackPixels(img, 22, 18);
        EXPECT_FALSE(black.empty()) << id;
        pictures.insert(black);
    }
    EXPECT_EQ(pictures.size(), std::size(ids));
    // Buttons that share a cell draw the same picture.
    for (auto [a, b] : {std::pair{IDC_SPEED_SET, IDC_VOLUME_SET},
                        {IDC_RANGE_SET, IDC_FIX_SET},
                        {IDC_S_TAKE, IDC_E_TAKE}}) {
        Drawn one(a, 22, 18), other(b, 22, 18);
        EXPECT_EQ(BlackPixels(one, 22, 18), BlackPixels(other, 22, 18)) << a << " " << b;
    }
}

TEST(Draw, BarEndButtonsShowFaceAndBevelOnly) {
    ResetPlayer();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (int id : {IDC_TO_ZERO, IDC_NEAR_END, IDC_SPEED_MIN, IDC_SPEED_MAX, IDC_VOLUME_MIN,
                   IDC_VOLUME_MAX}) {
        for (UINT state : {0u, ODS_SELECTED}) {
            Drawn img(id, 8, 8, state);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const COLORREF c = img.at(x, y);
                    const bool edge = x == 0 || y == 0 || x == 7 || y == 7;
                    if (edge)
                        EXPECT_TRUE(c == kWhite || c == kGray || c == face) << id << " " << x;
                    else
                        EXPECT_EQ(c, face) << id << " at " << x << "," << y;
                }
        }
    }
}

COLORREF Inverted(COLORREF c) {
    return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c));
}

TEST(Draw, FocusShowsAsADottedRectangleInsideTheItem) {
    ResetPlayer();
    const int w = 22, h = 18;
    // A change of focus draws the whole item, with or without the mark.
    for (UINT action : {ODA_DRAWENTIRE, ODA_FOCUS}) {
        SCOPED_TRACE(action);
        Drawn plain(IDC_OPEN, w, h), lost(IDC_OPEN, w, h, 0, action);
        Drawn focused(IDC_OPEN, w, h, ODS_FOCUS, action);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                EXPECT_EQ(lost.at(x, y), plain.at(x, y)) << x << "," << y;
                const bool outline = (x == 1 || x == w - 2 || y == 1 || y == h - 2) && x >= 1 &&
                                     x <= w - 2 && y >= 1 && y <= h - 2;
                const bool dot = outline && (x + y) % 2 == 0;
                const COLORREF want = dot ? Inverted(plain.at(x, y)) : plain.at(x, y);
                ASSERT_EQ(focused.at(x, y), want) << x << "," << y;
            }
    }
    // A bar with the focus keeps its fill inside the dots.
    Player().length = 100;
    Player().position = 50;
    Drawn bar(IDC_SEEK_BAR, 100, 8), barFocused(IDC_SEEK_BAR, 100, 8, ODS_FOCUS);
    EXPECT_EQ(barFocused.at(3, 1), Inverted(bar.at(3, 1)));
    EXPECT_EQ(barFocused.at(2, 1), bar.at(2, 1));
    EXPECT_EQ(barFocused.at(10, 4), bar.at(10, 4));
}

TEST(Draw, OtherControlTypesDrawNothing) {
    ResetPlayer();
    HDC dc = zorv::testing::CreateImageDC(22, 18, kUntouched);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = 3; // a list box
    dis.CtlID = IDC_OPEN;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.hDC = dc;
    dis.rcItem = RECT{0, 0, 22, 18};
    OnDrawItem(0, &dis);
    EXPECT_EQ(ImageDCPixel(dc, 11, 9), kUntouched);
    zorv::testing::DeleteImageDC(dc);
}

TEST(GlyphStrip, CellsAndMarksStayInTheirColumns) {
    const HBITMAP strip = LoadBitmapA(nullptr, MAKEINTRESOURCEA(IDB_GLYPHS));
    ASSERT_NE(strip, nullptr);
    HDC img = zorv::testing::CreateImageDC(170, 14, kUntouched);
    HDC mem = CreateCompatibleDC(img);
    HGDIOBJ old = SelectObject(mem, strip);
    ASSERT_TRUE(BitBlt(img, 0, 0, 170, 14, mem, 0, 0, SRCCOPY));
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(strip);

    for (int x = 0; x < 170; ++x) {
        const COLORREF mark = ImageDCPixel(img, x, 13);
        EXPECT_EQ(mark, x % 13 == 0 ? kBlack : kWhite) << "row 13, column " << x;
        const bool unused = x % 13 == 12 || x == 169;
        for (int y : {0, 11, 12})
            EXPECT_EQ(ImageDCPixel(img, x, y), kWhite) << x << "," << y;
        if (unused) {
            for (int y = 0; y < 13; ++y)
                EXPECT_EQ(ImageDCPixel(img, x, y), kWhite) << x << "," << y;
        }
    }
    zorv::testing::DeleteImageDC(img);
}

// An icon's pixels at 32 x 32, as a window shows it.
struct IconImage {
    std::vector<uint32_t> px;
    explicit IconImage(int id) {
        EXPECT_TRUE(zorv::testing::IconPicture(LoadIconA(nullptr, MAKEINTRESOURCEA(id)), 32, px));
        px.resize(32 * 32);
    }
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * 32 + x]; }
    bool opaque(int x, int y) const { return (at(x, y) >> 24) == 0xFF; }
    // A colour by its channels: strong red and green, little blue.
    bool yellow(int x, int y) const {
        const uint32_t c = at(x, y);
        return opaque(x, y) && ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 140 &&
               (c & 0xFF) < 80;
    }
    bool light(int x, int y) const { return opaque(x, y) && (at(x, y) & 0xFF) > 180; }
};

// The player's icon is a film frame around a play mark: yellow rows that
// start in one column and grow, then shrink, a triangle pointing right.
TEST(Icons, PlayerShowsAPlayMarkPointingRight) {
    const IconImage icon(IDI_PLAYER);
    EXPECT_FALSE(icon.opaque(0, 0));       // the corners let the desktop through
    std::vector<std::pair<int, int>> runs; // first column and length of each row's mark
    for (int y = 0; y < 32; ++y) {
        int first = -1, n = 0;
        for (int x = 0; x < 32; ++x)
            if (icon.yellow(x, y)) {
                if (first < 0) first = x;
                ++n;
            }
        if (n > 0) runs.push_back({first, n});
    }
    ASSERT_GE(runs.size(), 6u);
    size_t widest = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].first, runs[0].first) << "row " << i << " of the mark";
        if (runs[i].second > runs[widest].second) widest = i;
    }
    for (size_t i = 1; i < runs.size(); ++i) {
        if (i <= widest)
            EXPECT_GE(runs[i].second, runs[i - 1].second) << "row " << i;
        else
            EXPECT_LE(runs[i].second, runs[i - 1].second) << "row " << i;
    }
    EXPECT_GE(runs[widest].second, 2 * runs.front().second + 4);
}

// The filer's icon is a page of list lines: light paper, dark lines across
// it in several rows, and a folded top-right corner.
TEST(Icons, FilerShowsAPageOfListLines) {
    constexpr int kFilerIcon = 400; // IDI_FILER
    const IconImage icon(kFilerIcon);
    EXPECT_FALSE(icon.opaque(0, 0));
    int lines = 0;
    for (int y = 0; y < 32; ++y) {
        int run = 0, longest = 0;
        for (int x = 0; x < 32; ++x) {
            const uint32_t c = icon.at(x, y);
            const bool dark = icon.opaque(x, y) && ((c >> 8) & 0xFF) < 0x90;
            run = dark ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        // An outline row spans the page; a list line sits inside it.
        if (longest >= 8 && longest < 20) ++lines;
    }
    EXPECT_GE(lines, 8); // five lines, two pixel rows each, less what a wrong picture keeps
    // Paper fills the middle; the top-right corner is folded, not paper.
    EXPECT_TRUE(icon.light(15, 14));
    EXPECT_TRUE(icon.light(7, 3));
    EXPECT_FALSE(icon.light(24, 3));
    EXPECT_NE(IconImage(IDI_PLAYER).px, icon.px);
}

class PanelDraw : public PanelFixture {};

// As the full panel is drawn: the three display fields stand out white,
// and a label shows the panel's face through it.
TEST_F(PanelDraw, DisplayFieldsAreWhiteAndTheRestHollow) {
    Start();
    ToggleFullPanel(dlg_); // the full panel, with the DIR field
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(zorv::testing::GrabWindow(dlg_, px, w, h));
    const auto colourAt = [&](int x, int y) -> uint32_t {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0x1000000; // outside: matches nothing
        return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
    };
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const uint32_t faceRgb = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    for (int id : {IDC_FILE_NAME, IDC_COUNTER, IDC_DIR}) {
        SCOPED_TRACE(id);
        RECT rc{};
        ASSERT_TRUE(GetWindowRect(GetDlgItem(dlg_, id), &rc));
        POINT corner{rc.left, rc.top};
        ASSERT_TRUE(ScreenToClient(dlg_, &corner));
        // Inside the border, just below the top-left corner: no text there.
        EXPECT_EQ(colourAt(corner.x + 1, corner.y + 1), 0xFFFFFFu);
        EXPECT_EQ(colourAt(corner.x + 1, corner.y + (rc.bottom - rc.top) / 2), 0xFFFFFFu);
    }
    // The "DIR:" label (79, 19, 16 x 8 dialog units): its right end, past its text.
    EXPECT_EQ(colourAt(DialogPx(79 + 15), DialogPx(19) + 2), faceRgb);
    // The panel answers the message with the brush.
    EXPECT_EQ(SendMessageA(dlg_, WM_CTLCOLORSTATIC, 0,
                           static_cast<LPARAM>(GetDlgItem(dlg_, IDC_COUNTER))),
              reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH)));
}

TEST_F(PanelDraw, ControlsOfThePanelDrawThroughIt) {
    Start();
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(zorv::testing::RenderControl(GetDlgItem(dlg_, IDC_SPEED_BAR), 0, px, w, h));
    ASSERT_GT(w, 2);
    // Speed 1000 on a 500..2000 scale: a third filled.
    const int y = h / 2;
    EXPECT_EQ(px[y * w + 1] & 0xFFFFFF, 0xFF0080u);
    EXPECT_EQ(px[y * w + w - 2] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(px[y * w] & 0xFFFFFF, 0u);

    ASSERT_TRUE(zorv::testing::RenderControl(GetDlgItem(dlg_, IDC_OPEN), 0, px, w, h));
    EXPECT_EQ(px[0], 0xFFFFFFFFu); // highlight in the top-left corner
    EXPECT_FALSE(zorv::testing::RenderControl(GetDlgItem(dlg_, IDC_FREEZE), 0, px, w, h));
}

} // namespace
} // namespace zorv::test
