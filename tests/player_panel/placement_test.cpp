// Size and place of the video window: the arithmetic, the capture of a
// moved window, and playback paused around a replayed move.
#include "common/protocol.h"
#include "tests/player_panel/fixture.h"

namespace zorv::test {
namespace {

using namespace zorv::player;

// kNone leaves both aspect flags off in Input, so the picture keeps its own width. The other two
// replace the width with one worked out from the height.
enum Aspect { kNone, k16x9, k4x3 };

// One row of a placement table. The fields from W to PY go into Input, and x, y, w and h are the
// rectangle expected back. Rows that expect no valid rectangle leave those four at 0, and they are
// not compared.
struct PlaceCase {
    const char* what;
    LONG W, H;
    Aspect aspect;
    DWORD mode;
    LONG FH;
    bool centred;
    // With 1, PX counts from the right edge of the screen to the right edge of the window: 1024 -
    // 0 - 352 gives x = 672 for the unknown mode row. With 0, PX is the left edge itself. Centred
    // rows ignore PX and PY.
    DWORD J;
    LONG PX, PY;
    LONG x, y, w, h;
};

// Fixes the screen at 1024 x 768, the frame at 3 and the caption at 18, so the expected numbers do
// not depend on the desktop the tests run on. Changing one of these means working out the tables
// again.
PlacementInput Input(const PlaceCase& c) {
    PlacementInput in{};
    in.pictureWidth = c.W;
    in.pictureHeight = c.H;
    in.aspect16x9 = c.aspect == k16x9;
    in.aspect4x3 = c.aspect == k4x3;
    in.mode = c.mode;
    in.fixHeight = c.FH;
    in.centred = c.centred;
    in.rightJustified = c.J;
    in.offsetX = c.PX;
    in.offsetY = c.PY;
    in.screenWidth = 1024;
    in.screenHeight = 768;
    in.frameWidth = 3;
    in.frameHeight = 3;
    in.captionHeight = 18;
    return in;
}

// For "x 2 centred" the width is 2 * 352 + 2 * 3 = 710 and the height 2 * 240 + 18 + 2 * 3 = 504,
// which puts the corner at (1024 - 710) / 2 = 157 and (768 - 504) / 2 = 132. The 16:9 row pins the
// order of the integer arithmetic: 480 / 9 = 53, then 53 * 16 = 848, where multiplying first would
// give 853.
TEST(VideoRect, FollowsModeAspectAndPosition) {
    const PlaceCase cases[] = {
        {"x 2 centred", 352, 240, kNone, 2, 640, true, 1, 0, 39, 157, 132, 710, 504},
        {"1/2 centred", 352, 240, kNone, 0, 640, true, 1, 0, 39, 421, 312, 182, 144},
        {"x 1 has no frame allowance", 352, 240, kNone, 1, 640, true, 1, 0, 39, 336, 264, 352, 240},
        {"x 3 wider than the screen", 352, 240, kNone, 3, 640, true, 1, 0, 39, 0, 12, 1062, 744},
        {"x 3 taller than the screen", 352, 300, kNone, 3, 640, true, 1, 0, 39, 0, 0, 1062, 924},
        {"16:9 divides first", 100, 480, k16x9, 1, 640, true, 1, 0, 39, 88, 144, 848, 480},
        {"4:3", 100, 352, k4x3, 1, 640, true, 1, 0, 39, 278, 208, 468, 352},
        {"Max centred", 320, 240, kNone, 4, 640, true, 1, 0, 39, 13, 0, 998, 768},
        {"Max from the right", 320, 240, kNone, 4, 640, false, 1, 0, 39, 79, 39, 945, 728},
        {"Max from the left", 320, 240, kNone, 4, 640, false, 0, 100, 39, 100, 39, 923, 712},
        {"Fix", 320, 240, kNone, 5, 640, false, 1, 0, 39, 165, 39, 859, 664},
        {"x 2 past the left edge", 640, 480, kNone, 2, 640, false, 1, 200, 39, 0, 39, 1286, 984},
        {"Max with X offset past the screen", 320, 240, kNone, 4, 640, false, 1, 2000, 39, 0, 39,
         945, 728},
        {"unknown mode is x 1", 352, 240, kNone, 7, 640, false, 1, 0, 39, 672, 39, 352, 240},
        {"left edge is not clamped", 352, 240, kNone, 1, 640, false, 0, 1500, -10, 1500, -10, 352,
         240},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const VideoRect r = ComputeVideoRect(Input(c));
        EXPECT_TRUE(r.valid);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.w, c.w);
        EXPECT_EQ(r.h, c.h);
    }
}

// Max and Fix scale by the ratio of the picture's sides, so a side of 0 gives no rectangle. The
// aspect rows get there by integer division: 8 / 9 and 2 / 3 are both 0, which makes the width 0
// although the picture has rows.
TEST(VideoRect, NoPictureSizeLeavesTheWindowAlone) {
    const PlaceCase cases[] = {
        {"Max, width 0", 0, 240, kNone, 4, 640, true, 1, 0, 39, 0, 0, 0, 0},
        {"Max, height 0", 320, 0, kNone, 4, 640, false, 1, 0, 39, 0, 0, 0, 0},
        {"Fix, height 0", 320, 0, kNone, 5, 640, false, 1, 0, 39, 0, 0, 0, 0},
        {"Fix, width 0", 0, 240, kNone, 5, 640, false, 1, 0, 39, 0, 0, 0, 0},
        {"Max, 16:9 of 8 rows", 320, 8, k16x9, 4, 640, true, 1, 0, 39, 0, 0, 0, 0},
        {"Fix, 4:3 of 2 rows", 320, 2, k4x3, 5, 640, true, 1, 0, 39, 0, 0, 0, 0},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ComputeVideoRect(Input(c)).valid);
    }
    // Modes that only multiply still place a window of the frame's size.
    const VideoRect r =
        ComputeVideoRect(Input({"", 0, 0, kNone, 2, 640, true, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(r.valid);
    // Twice nothing plus the frame: 2 * 3 = 6 wide, and 18 + 2 * 3 = 24 high.
    EXPECT_EQ(r.w, 6);
    EXPECT_EQ(r.h, 24);
}

// What the window is handed stays within what X11 and the engine can hold
// (a side of 16384): a fix height of 30000 once crashed the engine.
TEST(VideoRect, BoundToWhatADisplayCanHold) {
    // The bound holds for sizes and offsets alike: 70000 and -70000 become 16384 and -16384, and
    // an empty picture at x 1 still gets a 1 x 1 window. A fix height of -1 ends as -1 + 18 + 6 =
    // 23 rows, while the width stops at the bound.
    const PlaceCase cases[] = {
        {"Fix 30000", 352, 240, kNone, 5, 30000, false, 0, 0, 39, 0, 39, 16384, 16384},
        {"Fix 16360 just fits", 240, 240, kNone, 5, 16360, false, 0, 0, 39, 0, 39, 16365, 16384},
        {"Fix of 4294967295", 352, 240, kNone, 5, -1, false, 0, 0, 39, 0, 39, 16384, 23},
        {"x 1 of nothing", 0, 0, kNone, 1, 640, false, 0, 0, 39, 0, 39, 1, 1},
        {"x 3 of a huge picture", 8000, 6000, kNone, 3, 640, true, 1, 0, 39, 0, 0, 16384, 16384},
        {"offsets past what X holds", 352, 240, kNone, 1, 640, false, 0, 70000, -70000, 16384,
         -16384, 352, 240},
        {"from the right past the left edge", 352, 240, kNone, 1, 640, false, 1, 70000, 39, 0, 39,
         352, 240},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const VideoRect r = ComputeVideoRect(Input(c));
        EXPECT_TRUE(r.valid);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.w, c.w);
        EXPECT_EQ(r.h, c.h);
    }
}

// With J at 1 the kept distance is the one from the right edge, 1024 - 500 = 524; with J at 0 it
// is the left edge. Windows partly off the screen give 0 and not a negative offset: 1024 - 1100 =
// -76 becomes 0.
TEST(CaptureOffsets, KeepTheEdgeTheUserLeft) {
    struct Case {
        RECT window;
        DWORD J;
        LONG PX, PY;
    } cases[] = {
        {{100, 50, 500, 400}, 1, 524, 50},
        {{100, 50, 500, 400}, 0, 100, 50},
        {{-20, -5, 380, 345}, 0, 0, 0},
        {{700, 10, 1100, 300}, 1, 0, 10},
    };
    for (const Case& c : cases) {
        const CaptureResult r = CaptureOffsets(c.window, 1024, c.J);
        EXPECT_EQ(r.offsetX, c.PX) << c.window.left << " J " << c.J;
        EXPECT_EQ(r.offsetY, c.PY) << c.window.left << " J " << c.J;
    }
}

class Placement : public PanelFixture {
  protected:
    static constexpr const char* kClip = "/clips/walk.mpg";

    // The video window is made before Start so that the player can find it. The wait takes a left
    // edge other than 0 as the sign of placement, so the keys passed in must lead to one. Clearing
    // the log last means that later checks count just the commands a test itself causes.
    void StartWithClip(const std::string& keys) {
        sim::SimulatedMovie movie;
        movie.length = 500;
        sim::AddMedia(kClip, movie);
        video_ = MakeVideoWindow(kClip);
        Start(kClip, keys);
        ASSERT_NE(video_, 0u);
        // The placement that follows the start has run.
        ASSERT_TRUE(zorv::testing::PumpUntil([&] { return WindowRect(video_).left != 0; }, 2000));
        zorv::testing::Pump(0);
        sim::ClearLog();
    }

    // The placement the shell asks for once a file is open, which plays a
    // playing file again from where the move stopped it.
    void ReplayedPlacement() {
        SendMessageA(dlg_, WM_DEFERRED_ACTION, ACT_PLACE_AFTER_START, static_cast<LPARAM>(dlg_));
        zorv::testing::Pump(0);
    }

    // "x 2", centred, for the 352 x 240 picture and this screen.
    RECT ExpectedDouble() {
        // Taken from the system metrics and not from the constants in Input, because these tests
        // move a real window on whatever screen they run on. The lower limit of 0 matches
        // ComputeVideoRect when the window is larger than the screen.
        const LONG w = 704 + 2 * GetSystemMetrics(SM_CXDLGFRAME);
        const LONG h = 480 + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
        const LONG x = std::max<LONG>(0, (GetSystemMetrics(SM_CXSCREEN) - w) / 2);
        const LONG y = std::max<LONG>(0, (GetSystemMetrics(SM_CYSCREEN) - h) / 2);
        return RECT{x, y, x + w, y + h};
    }

    HWND video_ = 0;
};

void ExpectRect(const RECT& got, const RECT& want) {
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}

// The picture is moved away first, so that the placement shows.
TEST_F(Placement, ReplayedMoveStopsAndRestartsAPlayingFile) {
    StartWithClip("ScrMode=2\nScrCenter=1\n");
    ASSERT_EQ(sim::Mode(), MCI_MODE_PLAY);
    SetWindowPos(video_, HWND_TOP, 5, 5, 100, 100, 0);
    sim::ClearLog();
    ReplayedPlacement();
    // The whole list is compared, so the order matters and a second stop or play would fail the
    // test too.
    EXPECT_EQ(SentKinds(), (std::vector<UINT>{MCI_STOP, MCI_PLAY}));
    ExpectRect(WindowRect(video_), ExpectedDouble());
    EXPECT_EQ(sim::Mode(), MCI_MODE_PLAY);
}

// Freeze=1 leaves the file stopped after the start. The placement must then send nothing, since a
// stop and play pair would set a frozen picture running.
TEST_F(Placement, FrozenFileIsMovedWithoutTouchingPlayback) {
    StartWithClip("ScrMode=2\nScrCenter=1\nFreeze=1\n");
    ASSERT_EQ(sim::Mode(), MCI_MODE_STOP);
    SetWindowPos(video_, HWND_TOP, 5, 5, 100, 100, 0);
    sim::ClearLog();
    ReplayedPlacement();
    EXPECT_TRUE(SentKinds().empty());
    ExpectRect(WindowRect(video_), ExpectedDouble());
}

TEST_F(Placement, ControlsMoveWithoutTouchingPlayback) {
    StartWithClip("ScrMode=1\nScrCenter=1\n");
    // CheckDlgButton changes the box without sending a notice, so Command has to follow it for the
    // dialog to act.
    CheckDlgButton(dlg_, IDC_MODE_X2, BST_CHECKED);
    Command(IDC_MODE_X2);
    ASSERT_TRUE(zorv::testing::PumpUntil(
        [&] { return WindowRect(video_).right - WindowRect(video_).left > 352; }, 2000));
    EXPECT_TRUE(SentKinds().empty());
    ExpectRect(WindowRect(video_), ExpectedDouble());
}

// The aspect boxes shape the picture itself: the device hears 16:9, 4:3
// and the file's own once each, and a move that changes no box says
// nothing to it.
TEST_F(Placement, AspectBoxesShapeThePicture) {
    StartWithClip("ScrMode=1\nScrCenter=1\nFreeze=1\n");
    auto shape = [] {
        RECT r = sim::PictureShape();
        return std::to_string(r.right) + ":" + std::to_string(r.bottom);
    };
    // Sets the box first and sends its command second, as the handler runs after a real click has
    // already changed the state.
    auto click = [&](int id, UINT state) {
        CheckDlgButton(dlg_, id, state);
        Command(id);
        zorv::testing::Pump(50);
    };
    EXPECT_EQ(shape(), "0:0");
    click(IDC_ASPECT_16_9, BST_CHECKED);
    EXPECT_EQ(shape(), "16:9");
    click(IDC_ASPECT_4_3, BST_CHECKED);
    EXPECT_EQ(shape(), "4:3");
    // The log is cleared here once and then covers both the mode change and the unticking. The
    // single MCI_PUT at the end therefore belongs to the unticking.
    sim::ClearLog();
    Command(IDC_MODE_X2);
    zorv::testing::Pump(50);
    EXPECT_TRUE(SentKinds().empty());
    click(IDC_ASPECT_4_3, BST_UNCHECKED);
    EXPECT_EQ(shape(), "0:0");
    EXPECT_EQ(SentKinds(), (std::vector<UINT>{MCI_PUT}));
}

TEST_F(Placement, MissingVideoWindowTouchesNoPlayback) {
    sim::SimulatedMovie movie;
    sim::AddMedia(kClip, movie); // and no picture window
    Start(kClip, "ScrMode=2\n");
    zorv::testing::Pump(0);
    sim::ClearLog();
    ReplayedPlacement();
    EXPECT_TRUE(SentKinds().empty());
}

// Runs once for each edge an offset can count from. Whether the capture kept the right edge at 472
// or the left edge at 120, clearing the centring must bring back the same rectangle. Mode 1 adds
// no frame, so the size stays 352 x 240 and the far corner is 120 + 352 = 472 and 70 + 240 = 310.
TEST_F(Placement, CaptureKeepsTheMovedEdgeOnceCentringIsCleared) {
    for (DWORD J : {1u, 0u}) {
        SCOPED_TRACE(J);
        StartWithClip("ScrMode=1\nScrCenter=1\nScrJustRight=" + std::to_string(J) + "\n");
        // The user drags the window elsewhere.
        SetWindowPos(video_, HWND_TOP, 120, 70, 352, 240, 0);
        Command(IDC_CAPTURE);
        // Still centred: the capture's placement centres it again.
        zorv::testing::PumpUntil([&] { return WindowRect(video_).left != 120; }, 2000);
        EXPECT_NE(WindowRect(video_).left, 120);

        Tick(IDC_CENTER, false);
        ASSERT_TRUE(zorv::testing::PumpUntil([&] { return WindowRect(video_).left == 120; }, 2000));
        ExpectRect(WindowRect(video_), RECT{120, 70, 472, 310});
        // Clears away the windows, the simulated device and the player state, so that the second
        // pass starts as a fresh test would.
        DestroyWindow(dlg_);
        DestroyWindow(video_);
        dlg_ = 0;
        sim::Reset();
        ResetPlayer();
    }
}

} // namespace
} // namespace zorv::test
