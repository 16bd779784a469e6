// The movie device's records (platform/media only): one per open device,
// each with its libmpv handle and its video window.
#pragma once

#include "platform/mci.h"
#include "platform/media/picture_index.h"
#include "platform/media/picture_scan.h"
#include "platform/media/picture_store.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct mpv_handle;
struct mpv_event;

namespace zorv::media {

struct Device {
    MCIDEVICEID id = 0;
    std::string path; // as given to the open: the video window's title
    std::string file; // absolute, as the engine opened it
    mpv_handle* mpv = nullptr;
    HWND window = 0;

    // Known once the open returns.
    double fps = 0;
    double start = 0; // time-pos of frame 0 (streams may start apart)
    DWORD length = 0; // index.Length()
    LONG width = 0, height = 0;

    // Frame numbers: exact once the pictures are known, by the constant
    // rate until then. The job reads them from the cache, the container or
    // a scan; `token` names this device in its completion.
    PictureIndex index;
    std::unique_ptr<IndexJob> indexJob;
    uintptr_t indexToken = 0;
    double demuxerOffset = 0; // as last given to the engine
    bool roughSeeks = false;  // MPEG streams: a seek lands only near its time

    // Last state mpv reported, and what the device was asked to do. While
    // playing the position follows time-pos; while stopped it is `frame`,
    // the picture on screen: mpv's clock can read other times then (the
    // sound's, once it runs on past the last picture).
    double timePos = 0;
    DWORD frame = 0;
    bool mpvEof = false; // mpv's eof-reached: also true standing on the last frame
    bool atEnd = false;  // played or sought to the end: the position reads the length
    bool playing = false;
    DWORD speed = 1000;

    // Where the device was asked to stand and has not arrived yet. The
    // position goes on naming the picture on screen until it has. One move
    // at a time is under way: an exact seek (a newer target is sent at once,
    // mpv drops the older one) or the engine's frame step (a newer target
    // waits for the picture it is decoding), or a wait for the store of
    // decoded pictures, whose job is about to bring the target.
    enum class Move { None, Seek, Step, Store };
    std::optional<DWORD> target;
    Move move = Move::None;
    bool playAfterMove = false; // a play asked for during a frame step
    std::chrono::steady_clock::time_point stepSent;
    // Seeks are numbered; a restart counts only once mpv acknowledged the
    // latest seek, so a restart left over from an earlier seek is ignored.
    uint64_t seeksSent = 0;
    uint64_t seeksAcked = 0;
    DWORD sought = 0; // the frame the latest seek goes to

    // Pictures decoded behind the one on screen (made at the first step
    // back), and the one of them shown over the engine's picture: it stands
    // there until the engine, sent after it, shows the same picture. While
    // it is up `frame` names it, and the engine is on its way to it or is
    // sent there once the position has rested (`stills` counts them).
    std::unique_ptr<PictureStore> store;
    std::optional<DWORD> fillAfter; // the store's run, once a step back is done
    uint64_t waits = 0;             // waits for the store's job, counted
    std::optional<DWORD> still;
    std::vector<uint8_t> stillPixels[2]; // the one shown, and the next
    uint64_t stills = 0;

    // Windows owed MM_MCINOTIFY when the pending play or seek ends.
    HWND playNotify = 0;
    HWND seekNotify = 0;

    Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    ~Device();
};

// Registry: ids run from 1 upwards and are never reused.
Device* FindOpen(MCIDEVICEID id);
bool WasClosed(MCIDEVICEID id);

// The MCI commands over a device (device.cpp).
MCIERROR OpenDevice(DWORD_PTR flags, MCI_OPEN_PARMS* p);
MCIERROR CloseDevice(MCIDEVICEID id);
void Tend(Device& d);              // moves on a move that came to nothing
DWORD PositionOf(const Device& d); // the picture on screen
DWORD TargetOf(const Device& d);   // where it stands once the pending move is done
DWORD ModeOf(const Device& d);
MCIERROR Seek(Device& d, DWORD frame, HWND notify);
MCIERROR Play(Device& d, HWND notify);
MCIERROR Stop(Device& d);
MCIERROR SetSpeed(Device& d, DWORD speed);
// The picture's display aspect (width / height); 0: the file's own.
void SetPictureAspect(Device& d, double aspect);
void ApplyVolume(Device& d, DWORD level);
// Follows the engine's news until a pending seek has landed (bounded).
void WaitSettled(Device& d);
// Steps are the engine's from now on: the stored pictures are dropped (a
// still stays until the engine is sent to its picture).
void LeaveStore(Device& d);
void ApplyVolumeToAll(DWORD level);

// Beside playing (tools.cpp): the picture on screen into a new PNG file,
// a frame's own time, subtitle files beside the movie, the tracks.
MCIERROR Capture(Device& d, const char* path);
uint64_t FrameTimeMicros(const Device& d, DWORD frame);
void AddSubtitleFiles(Device& d, const std::string& file);
MCIERROR ListTracks(Device& d, MCI_TRACKS_PARMS* p);
MCIERROR SelectTrack(Device& d, DWORD kind, DWORD id);

// The wave-out level every open device plays at (volume.cpp).
DWORD CurrentVolume();

// The frame <-> engine time mapping, through the device's index.
double TimeOfFrame(const Device& d, DWORD frame);
DWORD FrameOfTime(const Device& d, double t);
// Takes the job's index in place of the constant rate, keeping the picture
// on screen where it is.
void AdoptIndex(Device& d, PictureIndex index);

// The video window (video_window.cpp).
HWND CreateVideoWindow(const std::string& title, int width, int height);
void SizeVideoWindow(HWND hwnd, int width, int height);

void PostNotify(HWND window, WPARAM code, MCIDEVICEID id);

} // namespace zorv::media
