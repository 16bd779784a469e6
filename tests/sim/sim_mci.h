// A simulated digital-video device for unit tests of the player: it answers
// mciSendCommandA, mciGetErrorStringA and the wave-out calls (this library
// replaces zorv_media in test executables) and records every command.
//
// It answers as the libmpv device does: ids from 1 upwards, never reused;
// positions in frames (only MCI_FORMAT_FRAMES is accepted); a seek or a
// step stops playing, and a seek beyond the length fails with
// MCIERR_OUTOFRANGE leaving the position; a play at the length does
// nothing; a request to an unknown or closed id fails with
// MCIERR_INVALID_DEVICE_ID leaving the record, except that MCI_STATUS
// MCI_STATUS_MEDIA_PRESENT of a closed device answers 0. MM_MCINOTIFY goes
// to dwCallback: at once for a command that is done when it returns, when a
// play ends (SUCCESSFUL at the length, ABORTED by stop, seek, step or
// close, SUPERSEDED by another play).
#pragma once

#include "platform/mci.h"

#include <string>
#include <vector>

namespace zorv::sim {

struct Command {
    MCIDEVICEID device;
    UINT command;
    DWORD_PTR flags;
    DWORD value; // seek target, speed, status item, time format; 0 otherwise
};

// The description of a simulated movie: what the device reports for a path.
struct SimulatedMovie {
    DWORD length = 100; // frames
    DWORD fps = 25;
    LONG width = 352, height = 240;
    MCIERROR openError = 0;   // non-zero: the open fails with this code
    bool refuseSpeed = false; // every speed request fails
    // Open a video window titled with the path (CreateWindowExA, so the
    // test needs the application object), destroyed at the close.
    bool videoWindow = false;
};

// Back to no device, no files, volume 0xFFFFFFFF, an empty command log.
void Reset();
// What an open of this path finds; any path not given fails with
// MCIERR_FILE_NOT_FOUND.
void AddMedia(const std::string& path, const SimulatedMovie& movie);
// Advances the clock of a playing device by ms milliseconds: the position
// moves by fps * ms / 1000 frames and playing stops at the length.
void Advance(int ms);
// The open device has counted its pictures: its length is now `length`
// (the position stays, within it).
void Recount(DWORD length);
// The device stops or pauses by itself (as if something else paused it).
void StopByItself();
// From now on (until Reset) a seek or step is under way until
// FinishMoves: the device answers MCI_MODE_SEEK and stands where it was,
// and steps add up from where the last move will stand.
void SlowMoves(bool slow);
// The moves under way are done: the device stands where they went.
void FinishMoves();
// A stopped device stands `frames` further on, telling no one, as an engine
// paused while it shows a picture lands on the one after.
void LandFurther(DWORD frames);
// Makes MCI_STATUS fail from now on (a device that stopped answering).
void SetStatusFails(bool fails);

std::vector<Command> Log();
void ClearLog();
bool IsOpen();
DWORD Position();
DWORD Target();                  // where the move under way goes, else the position
DWORD Mode();                    // MCI_MODE_PLAY or MCI_MODE_STOP
DWORD Speed();                   // thousandths
std::string OpenPath();          // element of the last successful open
std::string OpenType();          // device type of the last open
DWORD Volume();                  // the wave-out level as last set
void SetVolumeFails(bool fails); // waveOutGetVolume and waveOutSetVolume fail

MCIDEVICEID CurrentDevice(); // id of the last successful open, 0 before any
HWND VideoWindow();          // the open device's video window, or 0
RECT PictureShape();         // the open device's last MCI_PUT destination; empty: the file's own

} // namespace zorv::sim
