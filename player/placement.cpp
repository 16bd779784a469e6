// Size and place the movie device's own picture window.
#include "common/deferred.h"
#include "common/protocol.h"
#include "player/ids.h"
#include "player/player.h"

#include <cstdint>

namespace zorv::player {

namespace {

// The placement arithmetic is 32-bit and wraps as the hardware does; doing
// it in uint32_t keeps that defined in C++.
LONG Mul(LONG a, LONG b) {
    return static_cast<LONG>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
LONG Add(LONG a, LONG b) {
    return static_cast<LONG>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
LONG Sub(LONG a, LONG b) {
    return static_cast<LONG>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// Signed division, truncating toward zero; the one overflowing case wraps.
LONG Div(LONG a, LONG b) {
    if (b == -1) return Sub(0, a);
    return a / b;
}
LONG UDiv(LONG a, LONG b) {
    return static_cast<LONG>(static_cast<uint32_t>(a) / static_cast<uint32_t>(b));
}

// Width and height allowances for the frame and caption of a framed mode.
struct Scale {
    LONG num; // picture scale as num / den
    LONG den;
    bool framed;
};

// Modes 0..3; "Max" and "Fix" compute their scale from the screen.
constexpr Scale kFixedScales[] = {
    {1, 2, true},  // "1/2"
    {1, 1, false}, // "x 1": the picture size itself, no allowance
    {2, 1, true},  // "x 2"
    {3, 1, true},  // "x 3"
};

constexpr DWORD MODE_MAX = 4;
constexpr DWORD MODE_FIX = 5;

// X11 sizes and positions are 16-bit, and the engine's X11 output crashes
// on a window of 32767 x 30000: what the placement hands the window stays
// within a square of this side (about twice the widest screens made), so
// that the arithmetic above holds for every window a screen can show.
constexpr LONG kLargestSide = 16384;

LONG Bound(LONG v, LONG low, LONG high) {
    return v < low ? low : v > high ? high : v;
}

} // namespace

VideoRect ComputeVideoRect(const PlacementInput& in) {
    // H and the aspect-corrected width A, as the formulas name them.
    const LONG H = in.pictureHeight;
    LONG A = in.pictureWidth;
    if (in.aspect16x9)
        A = Mul(Div(H, 9), 16);
    else if (in.aspect4x3)
        A = Mul(Div(H, 3), 4);

    const LONG frameW = Mul(2, in.frameWidth);
    const LONG frameH = Add(in.captionHeight, Mul(2, in.frameHeight));
    VideoRect r{true, 0, 0, 0, 0};

    if (in.mode == MODE_MAX || in.mode == MODE_FIX) {
        // Both divide by the picture size; with none known there is nothing to fit.
        if (A == 0 || H == 0) return VideoRect{false, 0, 0, 0, 0};
    }

    if (in.mode == MODE_MAX) {
        LONG kxNum = Sub(Mul(1000, in.screenWidth), Mul(2000, in.frameWidth));
        LONG kyNum = Sub(Sub(Mul(1000, in.screenHeight), Mul(1000, in.captionHeight)),
                         Mul(2000, in.frameHeight));
        if (!in.centred) {
            kxNum = Sub(kxNum, Mul(1000, in.offsetX));
            kyNum = Sub(kyNum, Mul(1000, in.offsetY));
        }
        const LONG kx = UDiv(kxNum, A);
        const LONG ky = UDiv(kyNum, H);
        const LONG k = kx > ky ? ky : kx;
        r.w = Add(Div(Mul(A, k), 1000), frameW);
        r.h = Add(Div(Mul(H, k), 1000), frameH);
    } else if (in.mode == MODE_FIX) {
        const LONG ratio = UDiv(Mul(in.fixHeight, 1000), H);
        r.w = Add(Div(Mul(A, ratio), 1000), frameW);
        r.h = Add(in.fixHeight, frameH);
    } else {
        // Any mode value outside the six buttons (only the settings file can
        // give one) is taken as "x 1".
        const Scale& s = in.mode < 4 ? kFixedScales[in.mode] : kFixedScales[1];
        r.w = Div(Mul(A, s.num), s.den);
        r.h = Div(Mul(H, s.num), s.den);
        if (s.framed) {
            r.w = Add(r.w, frameW);
            r.h = Add(r.h, frameH);
        }
    }

    if (in.centred) {
        r.x = Div(Sub(in.screenWidth, r.w), 2);
        r.y = Div(Sub(in.screenHeight, r.h), 2);
        if (r.x < 0) r.x = 0;
        if (r.y < 0) r.y = 0;
    } else if (in.rightJustified == 1) {
        r.x = Sub(Sub(in.screenWidth, in.offsetX), r.w);
        if (r.x < 0) r.x = 0;
        r.y = in.offsetY;
    } else {
        r.x = in.offsetX;
        r.y = in.offsetY;
    }
    r.w = Bound(r.w, 1, kLargestSide);
    r.h = Bound(r.h, 1, kLargestSide);
    r.x = Bound(r.x, -kLargestSide, kLargestSide);
    r.y = Bound(r.y, -kLargestSide, kLargestSide);
    return r;
}

CaptureResult CaptureOffsets(const RECT& window, LONG screenWidth, DWORD rightJustified) {
    CaptureResult c{};
    c.offsetX = rightJustified == 1 ? Sub(screenWidth, window.right) : window.left;
    c.offsetY = window.top;
    if (c.offsetX < 0) c.offsetX = 0;
    if (c.offsetY < 0) c.offsetY = 0;
    return c;
}

namespace {

// An aspect override shapes the picture too, not only its window: the
// device stretches it to 16:9 or 4:3 (MCI_PUT), or gives it back its own.
// Told once per device and change; a new device starts with the file's own.
void ShapePicture(const PlacementInput& in) {
    PlayerState& p = Player();
    const LONG w = in.aspect16x9 ? 16 : in.aspect4x3 ? 4 : 0;
    const LONG h = in.aspect16x9 ? 9 : in.aspect4x3 ? 3 : 0;
    auto& shown = p.pictureShape;
    const bool fresh = shown.device != p.device;
    if ((fresh && w == 0) || (!fresh && shown.width == w && shown.height == h)) return;
    MCI_DGV_PUT_PARMS put{};
    put.rc = RECT{0, 0, w, h};
    if (mciSendCommandA(p.device, MCI_PUT, MCI_DGV_PUT_DESTINATION | (w ? MCI_DGV_RECT : 0),
                        reinterpret_cast<DWORD_PTR>(&put)) == 0)
        shown = {p.device, w, h};
}

} // namespace

void PlaceVideo(HWND dlg) {
    PlayerState& p = Player();
    if (p.currentPath[0] == '\0') return;

    const HWND video = FindWindowA(nullptr, p.currentPath);
    if (video == 0) {
        p.replayAfterMove = 0;
        return;
    }
    p.videoWindow = video;
    FollowPictureWindow(video);
    // Full screen holds over new files and screen modes until it is left.
    if (p.fullScreen) {
        ShowWindow(video, SW_SHOWFULLSCREEN);
        p.replayAfterMove = 0;
        return;
    }

    PlacementInput in{};
    in.pictureWidth = p.baseWidth;
    in.pictureHeight = p.baseHeight;
    in.aspect16x9 = IsDlgButtonChecked(dlg, IDC_ASPECT_16_9) == BST_CHECKED;
    in.aspect4x3 = IsDlgButtonChecked(dlg, IDC_ASPECT_4_3) == BST_CHECKED;
    in.mode = p.screenMode;
    in.fixHeight = static_cast<LONG>(p.fixHeight);
    in.centred = IsDlgButtonChecked(dlg, IDC_CENTER) == BST_CHECKED;
    in.rightJustified = p.rightJustified;
    in.offsetX = static_cast<LONG>(p.offsetX);
    in.offsetY = static_cast<LONG>(p.offsetY);
    in.screenWidth = p.screenWidth;
    in.screenHeight = p.screenHeight;
    in.frameWidth = p.frameWidth;
    in.frameHeight = p.frameHeight;
    in.captionHeight = p.captionHeight;
    const VideoRect r = ComputeVideoRect(in);
    ShapePicture(in);

    // Decided once: nothing between the stop and the play changes the mode.
    const bool replayed = r.valid && p.replayAfterMove == 1 && p.playMode == MCI_MODE_PLAY;
    if (replayed)
        mciSendCommandA(p.device, MCI_STOP, MCI_NOTIFY,
                        reinterpret_cast<DWORD_PTR>(&p.genericParms));
    if (r.valid) SetWindowPos(video, HWND_TOP, r.x, r.y, r.w, r.h, 0);
    if (replayed)
        mciSendCommandA(p.device, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&p.playParms));
    p.replayAfterMove = 0;
}

void CaptureVideoPosition(HWND dlg) {
    PlayerState& p = Player();
    if (p.currentPath[0] != '\0') {
        const HWND video = FindWindowA(nullptr, p.currentPath);
        RECT rc{};
        if (video != 0 && GetWindowRect(video, &rc)) {
            const CaptureResult c = CaptureOffsets(rc, p.screenWidth, p.rightJustified);
            p.offsetX = static_cast<DWORD>(c.offsetX);
            p.offsetY = static_cast<DWORD>(c.offsetY);
        }
    }
    PostDeferredAction(dlg, ACT_PLACE_VIDEO);
}

} // namespace zorv::player
