// Drawing into offscreen images: exact pixels for fills, frames and the
// glyph blit, and the object bookkeeping the player's renderer relies on.
#include "platform/qt/window_internal.h"
#include "platform/testing.h"
#include "platform/win32.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using zorv::testing::CreateImageDC;
using zorv::testing::DeleteImageDC;
using zorv::testing::ImageDCPixel;

// Blue goes in the high byte of a COLORREF, so a failure message that prints in hex shows this
// colour as 1e140a.
constexpr COLORREF kFill = RGB(10, 20, 30);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr int kW = 10, kH = 8;

// An image context that goes away with the test.
struct ImageDC {
    HDC dc;
    ImageDC(int w, int h, COLORREF fill) : dc(CreateImageDC(w, h, fill)) {}
    ~ImageDC() { DeleteImageDC(dc); }
    // Lets an ImageDC be passed straight to the drawing calls, which take a plain HDC.
    operator HDC() const { return dc; }
};

// Every pixel of the surface against what it should be.
void ExpectPixels(HDC dc, int w, int h, const std::function<COLORREF(int, int)>& want,
                  const std::string& what) {
    // The && puts the count after the comparison, so only wrong pixels raise it, and only the
    // first five of them are reported. A fill that misses the whole 10 x 8 surface gives five
    // failures instead of eighty.
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ImageDCPixel(dc, x, y) != want(x, y) && ++wrong <= 5)
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex
                              << ImageDCPixel(dc, x, y) << ", want " << want(x, y);
}

// Right and bottom are excluded, as in a RECT: 1, 1, 6, 5 covers x from 1 to 5 and y from 1 to 4.
// An empty or inverted rectangle holds no point, so the all-zero painted entries below mean that
// nothing changes.
bool Inside(int x, int y, int l, int t, int r, int b) {
    return x >= l && x < r && y >= t && y < b;
}

struct RectCase {
    const char* name;
    RECT rect;
    RECT painted; // the part that must change, right and bottom excluded
};

TEST(GdiFillRect, PaintsTheRectangleLessItsRightAndBottomEdgesClippedToTheSurface) {
    // Each rectangle stands beside the part of it that is left on the surface. {8, 6, 20, 20} is
    // cut at 10 and 8, which leaves four pixels, and the inverted one is not turned round but
    // paints nothing.
    const RectCase cases[] = {
        {"inner", {2, 1, 5, 4}, {2, 1, 5, 4}},
        {"single pixel", {3, 3, 4, 4}, {3, 3, 4, 4}},
        {"empty width", {3, 3, 3, 6}, {0, 0, 0, 0}},
        {"empty height", {1, 5, 6, 5}, {0, 0, 0, 0}},
        {"inverted", {5, 5, 2, 2}, {0, 0, 0, 0}},
        {"past top left", {-3, -2, 4, 3}, {0, 0, 4, 3}},
        {"past bottom right", {8, 6, 20, 20}, {8, 6, 10, 8}},
        {"off the surface", {12, 0, 15, 5}, {0, 0, 0, 0}},
        {"whole surface", {0, 0, kW, kH}, {0, 0, kW, kH}},
    };
    HBRUSH red = CreateSolidBrush(kRed);
    for (const auto& c : cases) {
        // A new surface for each case, so that no pixel painted by an earlier case can hide a miss
        // in this one.
        ImageDC dc(kW, kH, kFill);
        // Success is expected even where nothing gets painted: the result speaks for the
        // arguments, not for the pixels.
        EXPECT_NE(FillRect(dc, &c.rect, red), 0) << c.name;
        const RECT p = c.painted;
        ExpectPixels(
            dc, kW, kH,
            [&](int x, int y) {
                return Inside(x, y, p.left, p.top, p.right, p.bottom) ? kRed : kFill;
            },
            c.name);
    }
    // FillRect takes the brush as an argument and leaves it unselected, so nothing holds it here
    // and the deletion goes through.
    EXPECT_TRUE(DeleteObject(red));
}

TEST(GdiFrameRect, DrawsAOnePixelBorderInsideTheRectangle) {
    struct FrameCase {
        const char* name;
        RECT rect;
        std::function<bool(int, int)> border;
    };
    // The border is the outermost ring of the rectangle, so the last column is right - 1 and the
    // last row bottom - 1: 5 and 4 for the box. A rectangle one pixel wide is all border. With
    // left and top at -1 those two sides fall off the surface, and only column 3 and row 3 are
    // seen.
    const FrameCase cases[] = {
        {"box",
         {1, 1, 6, 5},
         [](int x, int y) {
             return Inside(x, y, 1, 1, 6, 5) && (x == 1 || x == 5 || y == 1 || y == 4);
         }},
        {"one column", {2, 2, 3, 6}, [](int x, int y) { return Inside(x, y, 2, 2, 3, 6); }},
        {"clipped at top left",
         {-1, -1, 4, 4},
         [](int x, int y) { return Inside(x, y, 0, 0, 4, 4) && (x == 3 || y == 3); }},
        {"empty", {4, 4, 4, 7}, [](int, int) { return false; }},
        {"whole surface",
         {0, 0, kW, kH},
         [](int x, int y) { return x == 0 || y == 0 || x == kW - 1 || y == kH - 1; }},
    };
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    for (const auto& c : cases) {
        ImageDC dc(kW, kH, kFill);
        EXPECT_NE(FrameRect(dc, &c.rect, black), 0) << c.name;
        ExpectPixels(
            dc, kW, kH, [&](int x, int y) { return c.border(x, y) ? RGB(0, 0, 0) : kFill; },
            c.name);
    }
}

TEST(GdiBrushes, StockSolidAndNullBrushesPaintTheirColours) {
    // The null brush expects the colour the surface was filled with, since it must leave the
    // pixels alone. The button face colour is fixed here as 212, 208, 200, so a change to the
    // system colours has to be made here too.
    const struct {
        HBRUSH brush;
        COLORREF want;
    } cases[] = {
        {static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), RGB(255, 255, 255)},
        {static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)), RGB(128, 128, 128)},
        {static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), RGB(0, 0, 0)},
        {static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), kFill}, // paints nothing
        {CreateSolidBrush(RGB(128, 0, 255)), RGB(128, 0, 255)},
        {CreateSolidBrush(GetSysColor(COLOR_BTNFACE)), RGB(212, 208, 200)},
    };
    const RECT all{0, 0, 4, 4};
    for (const auto& c : cases) {
        ASSERT_NE(c.brush, nullptr);
        ImageDC dc(4, 4, kFill);
        FillRect(dc, &all, c.brush);
        // Two opposite corners stand for the whole 4 x 4 fill; the exact edges are checked by the
        // FillRect test.
        EXPECT_EQ(ImageDCPixel(dc, 0, 0), c.want);
        EXPECT_EQ(ImageDCPixel(dc, 3, 3), c.want);
        // For the two solid brushes this frees the object. For the stock brushes it has to report
        // success as well, yet keep them, which the white fill after the loop relies on.
        EXPECT_TRUE(DeleteObject(c.brush));
    }
    // Deleting a stock object leaves it usable.
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    ImageDC dc(2, 2, kFill);
    // The rectangle is 4 x 4 and the surface 2 x 2, so the fill is clipped.
    FillRect(dc, &all, white);
    EXPECT_EQ(ImageDCPixel(dc, 1, 1), RGB(255, 255, 255));
    EXPECT_EQ(GetStockObject(99), nullptr);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
}

TEST(GdiObjects, SelectObjectReturnsThePreviousObjectAndSelectedObjectsStay) {
    ImageDC dc(4, 4, kFill);
    HGDIOBJ gray = GetStockObject(GRAY_BRUSH);
    // SelectObject hands back what it replaces, so the results form a chain: the initial white
    // brush, then gray, then the null brush, each compared with the handle selected before it.
    HGDIOBJ white = SelectObject(dc, gray);
    EXPECT_EQ(white, GetStockObject(WHITE_BRUSH)); // a fresh context's brush
    EXPECT_EQ(SelectObject(dc, GetStockObject(NULL_BRUSH)), gray);

    HBRUSH solid = CreateSolidBrush(kRed);
    HGDIOBJ null = SelectObject(dc, solid);
    EXPECT_FALSE(DeleteObject(solid)) << "a brush in use must not be freed";
    // Putting the null brush back is what releases the solid one. The same DeleteObject call fails
    // before this step, succeeds once after it, and fails again when the handle is gone.
    EXPECT_EQ(SelectObject(dc, null), solid);
    EXPECT_TRUE(DeleteObject(solid));
    EXPECT_FALSE(DeleteObject(solid)) << "a deleted handle is refused";

    // The result is the mode that was set before, so a fresh context answers OPAQUE and the second
    // call shows that the first took effect. 0 is neither mode and marks a refusal, here for an
    // unknown mode and for a null context.
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), TRANSPARENT);
    EXPECT_EQ(SetBkMode(dc, 7), 0);
    EXPECT_EQ(SetBkMode(nullptr, OPAQUE), 0);
}

// A 6 x 4 checkerboard: '0' black, '1' white; black at even x + y.
const char* const kCheckerRows[] = {"010101", "101010", "010101", "101010"};
// The id, the width and height, then the rows. The size must agree with the strings, four rows of
// six characters, and the id with kCheckerId, by which the tests load it.
const BitmapResource kChecker{9001, 6, 4, kCheckerRows};
constexpr int kCheckerId = 9001;

// Takes source coordinates and doesn't check them against the 6 x 4 size, so callers test the
// bounds first. (0, 0) is even and black, (1, 0) is odd and white, as in the first row.
bool CheckerBlack(int sx, int sy) {
    return (sx + sy) % 2 == 0;
}

class GdiBlit : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { RegisterBitmapResource(&kChecker); }
    // Leaves the bitmap selected into a memory context, ready to be a blit source. The context's
    // first bitmap is kept because TearDown has to put it back. A failed assertion here skips the
    // test body, but TearDown still runs.
    void SetUp() override {
        bitmap = LoadBitmapA(nullptr, MAKEINTRESOURCEA(kCheckerId));
        ASSERT_NE(bitmap, nullptr);
        mem = CreateCompatibleDC(nullptr);
        ASSERT_NE(mem, nullptr);
        previous = SelectObject(mem, bitmap);
        ASSERT_NE(previous, nullptr);
    }
    void TearDown() override {
        // The bitmap has to leave the context before it can be deleted. The comparison also holds
        // each test to leaving this bitmap selected.
        EXPECT_EQ(SelectObject(mem, previous), bitmap);
        EXPECT_TRUE(DeleteDC(mem));
        EXPECT_TRUE(DeleteObject(bitmap));
    }
    HBITMAP bitmap = nullptr;
    HDC mem = nullptr;
    HGDIOBJ previous = nullptr;
};

TEST_F(GdiBlit, SrcAndMakesBlackWhereTheSourceIsBlackAndLeavesTheRest) {
    // No channel is zero, so an untouched pixel can't be mistaken for a blackened one. ANDing with
    // white (all ones) keeps the colour, and ANDing with black gives zero.
    const COLORREF dest = RGB(200, 100, 50);
    struct BlitCase {
        const char* name;
        int x, y, cx, cy, x1, y1;
    };
    const BlitCase cases[] = {
        {"whole source", 2, 3, 6, 4, 0, 0},
        {"source offset", 0, 0, 4, 3, 1, 1},
        {"past the destination's right and bottom", 7, 5, 6, 4, 0, 0},
        {"past the destination's top left", -2, -1, 6, 4, 0, 0},
        {"larger than the source", 1, 1, 20, 20, 0, 0},
    };
    for (const auto& c : cases) {
        ImageDC dc(kW, kH, dest);
        EXPECT_TRUE(BitBlt(dc, c.x, c.y, c.cx, c.cy, mem, c.x1, c.y1, SRCAND)) << c.name;
        ExpectPixels(
            dc, kW, kH,
            [&](int x, int y) {
                // Works back from a surface pixel to the source pixel that lands on it. With the
                // blit at (-2, -1), surface (0, 0) reads source (2, 1), which is odd and so white,
                // and the surface keeps its colour.
                const int sx = x - c.x + c.x1, sy = y - c.y + c.y1;
                // A pixel can change only if it lies in the requested rectangle and its source
                // pixel exists. The 20 x 20 request therefore touches just 6 x 4 pixels from (1,
                // 1), and the call still succeeds.
                const bool covered =
                    Inside(x, y, c.x, c.y, c.x + c.cx, c.y + c.cy) && Inside(sx, sy, 0, 0, 6, 4);
                return covered && CheckerBlack(sx, sy) ? RGB(0, 0, 0) : dest;
            },
            c.name);
    }
}

TEST_F(GdiBlit, SrcCopyCopiesTheLoadedBitmapExactly) {
    ImageDC dc(kW, kH, kFill);
    EXPECT_TRUE(BitBlt(dc, 1, 2, 6, 4, mem, 0, 0, SRCCOPY));
    ExpectPixels(
        dc, kW, kH,
        [](int x, int y) {
            // The copy starts at (1, 2) and is 6 x 4, so it ends before column 7 and row 6.
            if (!Inside(x, y, 1, 2, 7, 6)) return kFill;
            return CheckerBlack(x - 1, y - 2) ? RGB(0, 0, 0) : RGB(255, 255, 255);
        },
        "copy");
    EXPECT_FALSE(BitBlt(dc, 0, 0, 2, 2, mem, 0, 0, 0x00EE0086)) << "unsupported operation";
}

TEST_F(GdiBlit, ABitmapInUseIsNotFreedAndOnlyMemoryContextsHoldBitmaps) {
    // SetUp has selected the bitmap into mem, so the deletion is refused and the handle stays good
    // for TearDown.
    EXPECT_FALSE(DeleteObject(bitmap));
    ImageDC dc(2, 2, kFill);
    EXPECT_EQ(SelectObject(dc, bitmap), nullptr);
}

TEST(GdiLoadBitmap, UnknownOrNamedResourcesGiveNothingAndEachLoadIsItsOwnObject) {
    // This test is outside the GdiBlit fixture and may run alone under a filter, so it registers
    // the resource itself. In a full run the same resource is registered twice.
    RegisterBitmapResource(&kChecker);
    EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(4242)), nullptr);
    EXPECT_EQ(LoadBitmapA(nullptr, "GLYPHS"), nullptr);
    HBITMAP a = LoadBitmapA(nullptr, MAKEINTRESOURCEA(kCheckerId));
    HBITMAP b = LoadBitmapA(nullptr, MAKEINTRESOURCEA(kCheckerId));
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);

    // Drawing into one loaded copy leaves the resource as it was.
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, a);
    const RECT all{0, 0, 6, 4};
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    // Only one bitmap is selected at a time, so this swaps the gray copy out. The first blit shows
    // that b still has the checkerboard, and the second, with a back in place, that the gray did
    // go into a.
    SelectObject(mem, b);
    ImageDC dc(6, 4, kFill);
    BitBlt(dc, 0, 0, 6, 4, mem, 0, 0, SRCCOPY);
    EXPECT_EQ(ImageDCPixel(dc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(ImageDCPixel(dc, 1, 0), RGB(255, 255, 255));
    SelectObject(mem, a);
    BitBlt(dc, 0, 0, 6, 4, mem, 0, 0, SRCCOPY);
    EXPECT_EQ(ImageDCPixel(dc, 0, 0), RGB(128, 128, 128));
    // Frees the last loaded bitmap from the context, without which deleting it below would be
    // refused.
    SelectObject(mem, old);
    DeleteDC(mem);
    EXPECT_TRUE(DeleteObject(a));
    EXPECT_TRUE(DeleteObject(b));
}

TEST(GdiPainterDC, DrawsThroughTheGivenPainterClippedToTheDeclaredSize) {
    // A control's painter over a surface larger than the control: nothing
    // may land outside the control's own w x h.
    QImage image(12, 12, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30));
    {
        // The inner scope ends the painter before the image's pixels are read, and EndPainterDC
        // comes before that, while the painter still exists.
        QPainter painter(&image);
        HDC dc = zorv::gdi::BeginPainterDC(&painter, 6, 5);
        ASSERT_NE(dc, nullptr);
        // Reaches past all four sides of the declared 6 x 5, so only the clipping can keep the
        // rest of the 12 x 12 image as it was.
        const RECT huge{-5, -5, 50, 50};
        EXPECT_NE(FillRect(dc, &huge, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 0);
        const RECT frame{0, 0, 6, 5};
        FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EXPECT_FALSE(DeleteDC(dc)) << "the paint event owns this context";
        zorv::gdi::EndPainterDC(dc);
    }
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(5, 4), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(4, 3), qRgb(255, 255, 255));
    // The nearest pixels outside the 6 x 5 area, to the right and below, then the far corner.
    EXPECT_EQ(image.pixel(6, 0), qRgb(10, 20, 30));
    EXPECT_EQ(image.pixel(0, 5), qRgb(10, 20, 30));
    EXPECT_EQ(image.pixel(11, 11), qRgb(10, 20, 30));
}

TEST(GdiPainterDC, BadHandlesAndArgumentsAreRefused) {
    const RECT r{0, 0, 2, 2};
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(FillRect(nullptr, &r, white), 0);
    ImageDC dc(2, 2, kFill);
    EXPECT_EQ(FillRect(dc, nullptr, white), 0);
    // A null handle is not the NULL_BRUSH object: it is refused with 0.
    EXPECT_EQ(FillRect(dc, &r, nullptr), 0);
    EXPECT_EQ(FrameRect(dc, &r, nullptr), 0);
    EXPECT_FALSE(BitBlt(dc, 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
    // None of the refused calls may have left a mark on the surface.
    EXPECT_EQ(ImageDCPixel(dc, 0, 0), kFill);
    EXPECT_EQ(zorv::gdi::BeginPainterDC(nullptr, 4, 4), nullptr);
}

} // namespace
