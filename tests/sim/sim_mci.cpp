/*
 * Stands in for the MCI command interface and the wave volume calls, so that a player can be
 * tested without real media. Tests register movies by path; mciSendCommandA then logs every
 * command and passes it to Open, Status or Run, which work on the device records in one shared
 * State. Playback time moves just when a test calls Advance, and slow moves land when it calls
 * FinishMoves. Notices are posted as window messages, so a test has to pump messages before the
 * player sees them. Reset drops all of this between tests.
 */
#include "tests/sim/sim_mci.h"

#include "platform/media/error_text.h"

#include <algorithm>
#include <map>
#include <optional>
#include <strings.h>

namespace zorv::sim {
namespace {

constexpr MMRESULT kVolumeError = 1; // MMSYSERR_ERROR

// One opened file. The record stays in the list after MCI_CLOSE with open set to false, because
// ids are positions in that list.
struct Device {
    MCIDEVICEID id = 0;
    bool open = false;
    SimulatedMovie movie;
    std::string path;
    DWORD position = 0;
    std::optional<DWORD> target; // a move under way (SlowMoves)
    bool playing = false;
    // Stored for Speed() to report. Advance goes by the movie's fps alone, so a changed speed does
    // not make frames pass faster.
    DWORD speed = 1000;
    long long residue = 0; // thousandths of a frame carried between Advance calls
    RECT shape{};          // the last MCI_PUT destination; empty: the file's own
    HWND playCallback = 0; // owed a notice when the pending play ends
    HWND window = 0;
};

struct State {
    std::map<std::string, SimulatedMovie> media;
    std::vector<Device> devices; // index id - 1
    std::vector<Command> log;
    DWORD volume = 0xFFFFFFFF;
    bool statusFails = false;
    bool slowMoves = false;
    bool volumeFails = false;
    std::string lastOpenType;
    // The id of the device opened last, or 0 before the first open. Closing the device does not
    // clear it.
    MCIDEVICEID current = 0;
};

State& S() {
    static State s;
    return s;
}

// Ids start at 1, so id 2 is devices[1], and 0 or an id past the end gives null. Closed devices
// are returned as well, so callers check open themselves. The pointer must not be kept across an
// Open, whose push_back can move the records.
Device* Find(MCIDEVICEID id) {
    auto& d = S().devices;
    if (id == 0 || id > d.size()) return nullptr;
    return &d[id - 1];
}

Device* Current() {
    return Find(S().current);
}

// Posted and not sent: the window gets the notice from its message queue, after the command that
// caused it has returned. A callback of 0 posts nothing.
void Notify(DWORD_PTR callback, WPARAM code, MCIDEVICEID id) {
    if (callback) PostMessageA(static_cast<HWND>(callback), MM_MCINOTIFY, code, id);
}

// A pending play's notice when it is cut short by another command.
void EndPlay(Device& d, WPARAM code) {
    d.playing = false;
    // Clearing the callback after the notice means one play reports its end at most once, and
    // ending a device that is not playing posts nothing.
    if (d.playCallback) Notify(d.playCallback, code, d.id);
    d.playCallback = 0;
}

// With slow moves on, position keeps its old value and the device reports MCI_MODE_SEEK until
// FinishMoves.
void MoveTo(Device& d, DWORD frame) {
    if (S().slowMoves)
        d.target = frame;
    else
        d.position = frame;
}

bool KnownType(const char* type) {
    static const char* const kTypes[] = {"MPEGVideo", "AVIVideo", "digitalvideo"};
    if (!type) return false;
    return std::any_of(std::begin(kTypes), std::end(kTypes),
                       [&](const char* t) { return strcasecmp(t, type) == 0; });
}

MCIERROR Open(DWORD_PTR flags, MCI_OPEN_PARMS* p) {
    if (!p || !(flags & MCI_OPEN_ELEMENT) || !p->lpstrElementName) return MCIERR_MISSING_PARAMETER;
    if (!(flags & MCI_OPEN_TYPE) || !p->lpstrDeviceType) return MCIERR_DEVICE_TYPE_REQUIRED;
    // Recorded before the type is checked, so OpenType() also shows a type that was refused.
    S().lastOpenType = p->lpstrDeviceType;
    if (!KnownType(p->lpstrDeviceType)) return MCIERR_INVALID_DEVICE_NAME;
    auto it = S().media.find(p->lpstrElementName);
    if (it == S().media.end()) return MCIERR_FILE_NOT_FOUND;
    if (it->second.openError) return it->second.openError;
    Device d;
    // The id is the index the record is about to get, plus one. Ids are not used again until
    // Reset, so a stale id finds its closed device and not a newer one.
    d.id = static_cast<MCIDEVICEID>(S().devices.size() + 1);
    d.open = true;
    // A copy, so registering the path again later does not alter a device already open.
    d.movie = it->second;
    d.path = it->first;
    if (d.movie.videoWindow) {
        d.window = CreateWindowExA(0, nullptr, d.path.c_str(), WS_VISIBLE, 0, 0, d.movie.width,
                                   d.movie.height, 0, nullptr, nullptr, nullptr);
    }
    S().devices.push_back(d);
    S().current = d.id;
    p->wDeviceID = d.id;
    if (flags & MCI_NOTIFY) Notify(p->dwCallback, MCI_NOTIFY_SUCCESSFUL, d.id);
    return 0;
}

MCIERROR Status(Device* d, MCI_STATUS_PARMS* p) {
    if (!p) return MCIERR_MISSING_PARAMETER;
    // A closed device answers this one question with 0 and no error, even while statusFails is
    // set. An id that was never given out still fails below.
    if (d && !d->open && p->dwItem == MCI_STATUS_MEDIA_PRESENT) {
        p->dwReturn = 0;
        return 0;
    }
    if (!d || !d->open) return MCIERR_INVALID_DEVICE_ID;
    if (S().statusFails) return MCIERR_HARDWARE;
    switch (p->dwItem) {
    case MCI_STATUS_LENGTH: p->dwReturn = d->movie.length; return 0;
    case MCI_STATUS_POSITION: p->dwReturn = d->position; return 0;
    case MCI_STATUS_MODE:
        // Playing comes before a pending move here. Mode() differs: it gives MCI_MODE_STOP while a
        // move is under way.
        p->dwReturn = d->playing ? MCI_MODE_PLAY : d->target ? MCI_MODE_SEEK : MCI_MODE_STOP;
        return 0;
    case MCI_STATUS_MEDIA_PRESENT: p->dwReturn = 1; return 0;
    default: return MCIERR_UNSUPPORTED_FUNCTION;
    }
}

// Expects an open device, which mciSendCommandA has checked. Seek and play test their ranges
// before they change anything, so a refused one leaves a running play and its notice alone.
MCIERROR Run(Device& d, UINT command, DWORD_PTR flags, DWORD_PTR params) {
    switch (command) {
    case MCI_CLOSE:
        EndPlay(d, MCI_NOTIFY_ABORTED);
        if (d.window) DestroyWindow(d.window);
        d.window = 0;
        d.open = false;
        return 0;
    case MCI_SET: {
        auto* p = reinterpret_cast<MCI_DGV_SET_PARMS*>(params);
        if (!p) return MCIERR_MISSING_PARAMETER;
        if (flags & MCI_SET_TIME_FORMAT) {
            // Positions are always frames, as on the real device.
            if (p->dwTimeFormat != MCI_FORMAT_FRAMES) return MCIERR_UNSUPPORTED_FUNCTION;
        }
        if (flags & MCI_DGV_SET_SPEED) {
            if (d.movie.refuseSpeed || p->dwSpeed < 10 || p->dwSpeed > 100000)
                return MCIERR_OUTOFRANGE;
            d.speed = p->dwSpeed;
        }
        return 0;
    }
    case MCI_SEEK: {
        auto* p = reinterpret_cast<MCI_SEEK_PARMS*>(params);
        if (!p || !(flags & MCI_TO)) return MCIERR_MISSING_PARAMETER;
        if (p->dwTo > d.movie.length) return MCIERR_OUTOFRANGE;
        EndPlay(d, MCI_NOTIFY_ABORTED);
        MoveTo(d, p->dwTo);
        d.residue = 0;
        return 0;
    }
    case MCI_STEP: {
        auto* p = reinterpret_cast<MCI_DGV_STEP_PARMS*>(params);
        // The count is read as signed, so 0xFFFFFFFF steps one frame back. Without the flag the
        // step is one frame forward.
        long long frames =
            (p && (flags & MCI_DGV_STEP_FRAMES)) ? static_cast<int32_t>(p->dwFrames) : 1;
        EndPlay(d, MCI_NOTIFY_ABORTED);
        // Steps add up from where a pending move will land: with position 20 and target 50, a step
        // of 5 sets the target to 55. The clamp then keeps the result between 0 and the movie's
        // length.
        const DWORD from = d.target.value_or(d.position);
        MoveTo(d, static_cast<DWORD>(std::clamp<long long>(from + frames, 0, d.movie.length)));
        return 0;
    }
    case MCI_WHERE: {
        auto* p = reinterpret_cast<MCI_DGV_RECT_PARMS*>(params);
        if (!p) return MCIERR_MISSING_PARAMETER;
        p->rc = RECT{0, 0, d.movie.width, d.movie.height};
        return 0;
    }
    case MCI_PUT: {
        auto* p = reinterpret_cast<MCI_DGV_PUT_PARMS*>(params);
        if (!(flags & MCI_DGV_PUT_DESTINATION)) return MCIERR_UNSUPPORTED_FUNCTION;
        // A destination without a rectangle puts the file's own shape back, which PictureShape()
        // shows as an empty RECT.
        if (!(flags & MCI_DGV_RECT)) {
            d.shape = RECT{};
            return 0;
        }
        if (!p) return MCIERR_MISSING_PARAMETER;
        if (p->rc.right <= 0 || p->rc.bottom <= 0) return MCIERR_OUTOFRANGE;
        d.shape = p->rc;
        return 0;
    }
    case MCI_PLAY: {
        auto* p = reinterpret_cast<MCI_PLAY_PARMS*>(params);
        if (flags & MCI_TO) return MCIERR_UNSUPPORTED_FUNCTION;
        if (flags & MCI_FROM) {
            if (!p || p->dwFrom > d.movie.length) return MCIERR_OUTOFRANGE;
            d.position = p->dwFrom;
        }
        // The earlier play's notice goes out before the new callback is stored. The other order
        // would report the new play as superseded.
        EndPlay(d, MCI_NOTIFY_SUPERSEDED);
        if (d.position >= d.movie.length) {
            // Already at the end: nothing to play, the notice comes at once.
            if (flags & MCI_NOTIFY && p) Notify(p->dwCallback, MCI_NOTIFY_SUCCESSFUL, d.id);
            return 0;
        }
        d.playing = true;
        d.residue = 0;
        d.playCallback = (flags & MCI_NOTIFY && p) ? static_cast<HWND>(p->dwCallback) : 0;
        return 0;
    }
    case MCI_STOP: EndPlay(d, MCI_NOTIFY_ABORTED); return 0;
    default: return MCIERR_UNRECOGNIZED_COMMAND;
    }
}

// Picks the one parameter worth checking in a test. When MCI_SET carries both a speed and a time
// format, the speed is logged.
DWORD LoggedValue(UINT command, DWORD_PTR flags, DWORD_PTR params) {
    if (!params) return 0;
    switch (command) {
    case MCI_SEEK: return reinterpret_cast<MCI_SEEK_PARMS*>(params)->dwTo;
    case MCI_STATUS: return reinterpret_cast<MCI_STATUS_PARMS*>(params)->dwItem;
    case MCI_SET:
        if (flags & MCI_DGV_SET_SPEED) return reinterpret_cast<MCI_DGV_SET_PARMS*>(params)->dwSpeed;
        if (flags & MCI_SET_TIME_FORMAT)
            return reinterpret_cast<MCI_SET_PARMS*>(params)->dwTimeFormat;
        return 0;
    case MCI_STEP: return reinterpret_cast<MCI_DGV_STEP_PARMS*>(params)->dwFrames;
    default: return 0;
    }
}

} // namespace

// The windows go first, since their handles are lost once the state is replaced. Ids start from 1
// again afterwards.
void Reset() {
    for (auto& d : S().devices)
        if (d.window) DestroyWindow(d.window);
    S() = State{};
}

void AddMedia(const std::string& path, const SimulatedMovie& movie) {
    S().media[path] = movie;
}

// Changes the length of devices already open and pulls their position back inside it. The
// registered media keep their length, so a later open gets the old one.
void Recount(DWORD length) {
    for (auto& d : S().devices) {
        if (!d.open) continue;
        d.movie.length = length;
        d.position = std::min(d.position, length);
    }
}

void Advance(int ms) {
    for (auto& d : S().devices) {
        if (!d.open || !d.playing || ms <= 0) continue;
        // Works in thousandths of a frame so that short steps lose nothing. At 30 fps, 50 ms is
        // 1500: one frame now and 500 carried over. The next 50 ms makes 2000: two frames, three
        // in all for 100 ms.
        long long milli = d.residue + static_cast<long long>(d.movie.fps) * ms;
        long long to = d.position + milli / 1000;
        d.residue = milli % 1000;
        if (to >= d.movie.length) {
            d.position = d.movie.length;
            EndPlay(d, MCI_NOTIFY_SUCCESSFUL);
        } else {
            d.position = static_cast<DWORD>(to);
        }
    }
}

// Ends playback with an aborted notice but no entry in the log, so the player learns of it from
// the notice or the mode alone.
void StopByItself() {
    for (auto& d : S().devices)
        if (d.open && d.playing) EndPlay(d, MCI_NOTIFY_ABORTED);
}

void SlowMoves(bool slow) {
    S().slowMoves = slow;
}

void FinishMoves() {
    for (auto& d : S().devices) {
        if (d.target) d.position = *d.target;
        d.target.reset();
    }
}

// Shifts devices that are not playing past the frame they were sent to: position 10 with 3 frames
// becomes 13, but not more than the length.
void LandFurther(DWORD frames) {
    for (auto& d : S().devices)
        if (d.open && !d.playing) d.position = std::min(d.position + frames, d.movie.length);
}

void SetStatusFails(bool fails) {
    S().statusFails = fails;
}

std::vector<Command> Log() {
    return S().log;
}
void ClearLog() {
    S().log.clear();
}

bool IsOpen() {
    Device* d = Current();
    return d && d->open;
}
// Does not look at open, so the last position can still be read after a close. OpenPath and Speed
// behave alike.
DWORD Position() {
    Device* d = Current();
    return d ? d->position : 0;
}
DWORD Target() {
    Device* d = Current();
    return d ? d->target.value_or(d->position) : 0;
}
DWORD Mode() {
    Device* d = Current();
    return d && d->open && d->playing ? MCI_MODE_PLAY : MCI_MODE_STOP;
}
DWORD Speed() {
    Device* d = Current();
    return d ? d->speed : 1000;
}
std::string OpenPath() {
    Device* d = Current();
    return d ? d->path : std::string();
}
std::string OpenType() {
    return S().lastOpenType;
}
DWORD Volume() {
    return S().volume;
}
void SetVolumeFails(bool fails) {
    S().volumeFails = fails;
}
MCIDEVICEID CurrentDevice() {
    return S().current;
}
HWND VideoWindow() {
    Device* d = Current();
    return d && d->open ? d->window : 0;
}

RECT PictureShape() {
    Device* d = Current();
    return d && d->open ? d->shape : RECT{};
}

} // namespace zorv::sim

using namespace zorv::sim;

MCIERROR mciSendCommandA(MCIDEVICEID id, UINT command, DWORD_PTR flags, DWORD_PTR params) {
    // Logged before anything is checked, so refused commands appear too.
    S().log.push_back({id, command, flags, LoggedValue(command, flags, params)});
    if (command == MCI_OPEN) return Open(flags, reinterpret_cast<MCI_OPEN_PARMS*>(params));
    Device* d = Find(id);
    // Handled ahead of the check for an open device, because Status has an answer for closed ones.
    if (command == MCI_STATUS) {
        MCIERROR e = Status(d, reinterpret_cast<MCI_STATUS_PARMS*>(params));
        if (e == 0 && (flags & MCI_NOTIFY))
            Notify(reinterpret_cast<MCI_STATUS_PARMS*>(params)->dwCallback, MCI_NOTIFY_SUCCESSFUL,
                   id);
        return e;
    }
    if (!d || !d->open) return MCIERR_INVALID_DEVICE_ID;
    MCIERROR e = Run(*d, command, flags, params);
    // A play reports when it ends; everything else as soon as it is done.
    if (e == 0 && (flags & MCI_NOTIFY) && params && command != MCI_PLAY)
        Notify(reinterpret_cast<MCI_GENERIC_PARMS*>(params)->dwCallback, MCI_NOTIFY_SUCCESSFUL, id);
    return e;
}

BOOL mciGetErrorStringA(MCIERROR error, LPSTR buf, UINT size) {
    return zorv::media::FormatErrorText(error, buf, size) ? TRUE : FALSE;
}

MMRESULT waveOutGetVolume(HWAVEOUT device, LPDWORD volume) {
    if (device != 0) return MMSYSERR_BADDEVICEID;
    // A null pointer gives the same error as the simulated failure, and nothing is written.
    if (S().volumeFails || !volume) return kVolumeError;
    *volume = S().volume;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume) {
    if (device != 0) return MMSYSERR_BADDEVICEID;
    // A failed set leaves the old volume in place, so Volume() shows that nothing changed.
    if (S().volumeFails) return kVolumeError;
    S().volume = volume;
    return MMSYSERR_NOERROR;
}
