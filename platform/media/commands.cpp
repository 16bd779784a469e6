// mciSendCommandA: unpacks each command's record and hands it to the device.
#include "platform/media/device.h"

#include "platform/media/error_text.h"

#include <algorithm>
#include <cmath>

namespace zorv::media {
namespace {

// The type must match the command, as nothing here can check it. Null stays null, so a handler can
// test the result.
template <class T> T* Rec(DWORD_PTR params) {
    return reinterpret_cast<T*>(params);
}

// Null when no notification was asked for or there is no record; PostNotify then posts nothing.
// The read relies on the command's record having dwCallback where MCI_GENERIC_PARMS has it.
HWND NotifyWindow(DWORD_PTR flags, DWORD_PTR params) {
    if (!(flags & MCI_NOTIFY) || !params) return 0;
    return static_cast<HWND>(Rec<MCI_GENERIC_PARMS>(params)->dwCallback);
}

// Takes an id, not a Device, because one question is still answered after the device has closed.
MCIERROR Status(MCIDEVICEID id, DWORD_PTR params) {
    auto* p = Rec<MCI_STATUS_PARMS>(params);
    if (!p) return MCIERR_MISSING_PARAMETER;
    Device* d = FindOpen(id);
    if (!d) {
        // A device that was closed has no media; an unknown id answers nothing.
        if (!WasClosed(id) || p->dwItem != MCI_STATUS_MEDIA_PRESENT)
            return MCIERR_INVALID_DEVICE_ID;
        p->dwReturn = 0;
        return 0;
    }
    // A frame step that has shown nothing for too long is given up here for an exact seek, so a
    // caller that only polls the status still sees the move go on.
    Tend(*d);
    switch (p->dwItem) {
    case MCI_STATUS_LENGTH: p->dwReturn = d->length; return 0;
    case MCI_STATUS_POSITION: p->dwReturn = PositionOf(*d); return 0;
    case MCI_STATUS_MODE: p->dwReturn = ModeOf(*d); return 0;
    case MCI_STATUS_MEDIA_PRESENT: p->dwReturn = 1; return 0;
    case MCI_DGV_STATUS_FRAME_TIME:
        // dwTrack carries a frame number here. The length itself is allowed, as the end of the
        // media: with 100 frames, 100 is answered and 101 refused.
        if (p->dwTrack > d->length) return MCIERR_OUTOFRANGE;
        p->dwReturn = FrameTimeMicros(*d, p->dwTrack);
        return 0;
    case MCI_DGV_STATUS_FRAME_RATE:
        // In thousandths of a frame per second: 29.97 gives 29970. Rounding keeps a product just
        // below the whole number from losing one.
        p->dwReturn = static_cast<DWORD>(std::lround(d->fps * 1000));
        return 0;
    default: return MCIERR_UNSUPPORTED_FUNCTION;
    }
}

MCIERROR Set(Device& d, DWORD_PTR flags, DWORD_PTR params) {
    auto* p = Rec<MCI_DGV_SET_PARMS>(params);
    if (!p) return MCIERR_MISSING_PARAMETER;
    // Positions are always frames; the set only confirms it.
    if ((flags & MCI_SET_TIME_FORMAT) && p->dwTimeFormat != MCI_FORMAT_FRAMES)
        return MCIERR_UNSUPPORTED_FUNCTION;
    // Reached only once the time format has passed, so a refused format leaves the speed as it
    // was. The unit is thousandths: 1000 is normal speed.
    if (flags & MCI_DGV_SET_SPEED) return SetSpeed(d, p->dwSpeed);
    return 0;
}

MCIERROR SeekCommand(Device& d, DWORD_PTR flags, DWORD_PTR params) {
    auto* p = Rec<MCI_SEEK_PARMS>(params);
    if (!p || !(flags & MCI_TO)) return MCIERR_MISSING_PARAMETER;
    return Seek(d, p->dwTo, NotifyWindow(flags, params));
}

MCIERROR Step(Device& d, DWORD_PTR flags, DWORD_PTR params) {
    auto* p = Rec<MCI_DGV_STEP_PARMS>(params);
    // The count is read as signed, so 0xFFFFFFFF is one frame back. Without a record or the flag
    // the step is one frame forward.
    long long frames = (p && (flags & MCI_DGV_STEP_FRAMES)) ? static_cast<int32_t>(p->dwFrames) : 1;
    // No seek follows to post the notification, and MCI_STEP is not in NotifiesAtOnce, so it is
    // posted here.
    if (frames == 0) {
        PostNotify(NotifyWindow(flags, params), MCI_NOTIFY_SUCCESSFUL, d.id);
        return 0;
    }
    // Steps add up: a step asked for while one is under way counts from
    // where that one will stand.
    long long to = std::clamp<long long>(TargetOf(d) + frames, 0, d.length);
    // The sum is signed and clamped before it becomes a DWORD: from frame 3, a step of -5 gives -2
    // and then 0, where unsigned arithmetic would wrap. The upper bound is the length, which Seek
    // accepts as the end.
    return Seek(d, static_cast<DWORD>(to), NotifyWindow(flags, params));
}

MCIERROR Where(Device& d, DWORD_PTR flags, DWORD_PTR params) {
    auto* p = Rec<MCI_DGV_RECT_PARMS>(params);
    if (!p) return MCIERR_MISSING_PARAMETER;
    if (!(flags & MCI_DGV_WHERE_DESTINATION)) return MCIERR_UNSUPPORTED_FUNCTION;
    // The movie's own picture size, whatever size the window has now.
    p->rc = RECT{0, 0, d.width, d.height};
    return 0;
}

MCIERROR Put(Device& d, DWORD_PTR flags, DWORD_PTR params) {
    if (!(flags & MCI_DGV_PUT_DESTINATION)) return MCIERR_UNSUPPORTED_FUNCTION;
    // Comes before the record is looked at, since a call without a rectangle needs none. An aspect
    // of 0 gives the picture its own shape back.
    if (!(flags & MCI_DGV_RECT)) {
        SetPictureAspect(d, 0);
        return 0;
    }
    auto* p = Rec<MCI_DGV_PUT_PARMS>(params);
    if (!p) return MCIERR_MISSING_PARAMETER;
    if (p->rc.right <= 0 || p->rc.bottom <= 0) return MCIERR_OUTOFRANGE;
    // Only the shape counts: 640 by 480 and 320 by 240 both give 1.333. The check above also keeps
    // the divisor from being zero.
    SetPictureAspect(d, static_cast<double>(p->rc.right) / p->rc.bottom);
    return 0;
}

MCIERROR PlayCommand(Device& d, DWORD_PTR flags, DWORD_PTR params) {
    // Playing to a chosen frame is not offered; the player never asks.
    if (flags & MCI_TO) return MCIERR_UNSUPPORTED_FUNCTION;
    if (flags & MCI_FROM) {
        auto* p = Rec<MCI_PLAY_PARMS>(params);
        if (!p) return MCIERR_MISSING_PARAMETER;
        // Seek gets no window, so the caller hears only of the play. It must come before Play,
        // because Seek cuts the play under way and would abort the new one.
        if (MCIERROR e = Seek(d, p->dwFrom, 0)) return e;
    }
    return Play(d, NotifyWindow(flags, params));
}

MCIERROR CaptureCommand(Device& d, DWORD_PTR flags, DWORD_PTR params) {
    auto* p = Rec<MCI_DGV_CAPTURE_PARMS>(params);
    if (!p || !(flags & MCI_DGV_CAPTURE_AS)) return MCIERR_MISSING_PARAMETER;
    return Capture(d, p->lpstrFileName);
}

MCIERROR SelectTrackCommand(Device& d, DWORD_PTR params) {
    auto* p = Rec<MCI_SELECT_TRACK_PARMS>(params);
    if (!p) return MCIERR_MISSING_PARAMETER;
    return SelectTrack(d, p->kind, p->id);
}

// Commands whose completion is the return itself notify at once; seeks and
// plays notify when mpv has finished them.
bool NotifiesAtOnce(UINT command) {
    // A command added to Dispatch belongs here only if its handler does not pass the window on;
    // otherwise its caller would be notified twice.
    return command == MCI_SET || command == MCI_WHERE || command == MCI_PUT ||
           command == MCI_STOP || command == MCI_STATUS || command == MCI_CAPTURE ||
           command == MCI_TRACKS || command == MCI_SELECT_TRACK;
}

MCIERROR Dispatch(Device& d, UINT command, DWORD_PTR flags, DWORD_PTR params) {
    switch (command) {
    case MCI_SET: return Set(d, flags, params);
    case MCI_SEEK: return SeekCommand(d, flags, params);
    case MCI_STEP: return Step(d, flags, params);
    case MCI_WHERE: return Where(d, flags, params);
    case MCI_PUT: return Put(d, flags, params);
    case MCI_PLAY: return PlayCommand(d, flags, params);
    case MCI_STOP: return Stop(d);
    case MCI_CAPTURE: return CaptureCommand(d, flags, params);
    case MCI_TRACKS: return ListTracks(d, Rec<MCI_TRACKS_PARMS>(params));
    case MCI_SELECT_TRACK: return SelectTrackCommand(d, params);
    default: return MCIERR_UNRECOGNIZED_COMMAND;
    }
}

} // namespace
} // namespace zorv::media

using namespace zorv::media;

MCIERROR mciSendCommandA(MCIDEVICEID id, UINT command, DWORD_PTR flags, DWORD_PTR params) {
    MCIERROR e = 0;
    // Returns directly: there is no id before the open, and OpenDevice posts the notification
    // itself with the id it gives out.
    if (command == MCI_OPEN) return OpenDevice(flags, Rec<MCI_OPEN_PARMS>(params));
    if (command == MCI_CLOSE) {
        HWND notify = NotifyWindow(flags, params);
        // Posts the aborted notifications of a pending play or seek, so these come before the
        // close's own success. The id is still sent, though it no longer names an open device.
        e = CloseDevice(id);
        if (e == 0) PostNotify(notify, MCI_NOTIFY_SUCCESSFUL, id);
        return e;
    }
    if (command == MCI_STATUS) {
        e = Status(id, params);
    } else {
        Device* d = FindOpen(id);
        if (!d) return MCIERR_INVALID_DEVICE_ID;
        e = Dispatch(*d, command, flags, params);
    }
    // A failure is told by the return value alone, with no notification posted here.
    if (e == 0 && NotifiesAtOnce(command))
        PostNotify(NotifyWindow(flags, params), MCI_NOTIFY_SUCCESSFUL, id);
    return e;
}

BOOL mciGetErrorStringA(MCIERROR error, LPSTR buf, UINT size) {
    return FormatErrorText(error, buf, size) ? TRUE : FALSE;
}
