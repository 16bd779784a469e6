// The MCI digital-video device and the wave-out volume, as the player
// uses them. Implemented over libmpv (platform/media); tests link a
// simulated device instead.
#pragma once

#include "platform/win32.h"

using MCIDEVICEID = UINT;
using MCIERROR = DWORD;
using MMRESULT = UINT;
using HWAVEOUT = uintptr_t; // wave-out device 0 is the number 0

// Commands.
constexpr UINT MCI_OPEN = 0x0803;
constexpr UINT MCI_CLOSE = 0x0804;
constexpr UINT MCI_PLAY = 0x0806;
constexpr UINT MCI_SEEK = 0x0807;
constexpr UINT MCI_STOP = 0x0808;
constexpr UINT MCI_SET = 0x080D;
constexpr UINT MCI_STEP = 0x080E;
constexpr UINT MCI_STATUS = 0x0814;
constexpr UINT MCI_PUT = 0x0842;
constexpr UINT MCI_WHERE = 0x0843;
// The picture on screen into a file (MCI_DGV_CAPTURE_PARMS).
constexpr UINT MCI_CAPTURE = 0x0870;

// Flags.
constexpr DWORD MCI_NOTIFY = 0x00000001;
constexpr DWORD MCI_WAIT = 0x00000002;
constexpr DWORD MCI_FROM = 0x00000004;
constexpr DWORD MCI_TO = 0x00000008;
constexpr DWORD MCI_TRACK = 0x00000010;
constexpr DWORD MCI_STATUS_ITEM = 0x00000100;
constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;
constexpr DWORD MCI_SET_TIME_FORMAT = 0x00000400;
constexpr DWORD MCI_OPEN_TYPE = 0x00002000;
constexpr DWORD MCI_DGV_SET_SPEED = 0x00020000;
constexpr DWORD MCI_DGV_STEP_FRAMES = 0x00020000;
constexpr DWORD MCI_DGV_WHERE_DESTINATION = 0x00040000;
constexpr DWORD MCI_DGV_RECT = 0x00010000;
constexpr DWORD MCI_DGV_PUT_DESTINATION = 0x00040000;
constexpr DWORD MCI_DGV_CAPTURE_AS = 0x00010000; // lpstrFileName names the file

// Status items and answers.
constexpr DWORD MCI_STATUS_LENGTH = 1;
constexpr DWORD MCI_STATUS_POSITION = 2;
constexpr DWORD MCI_STATUS_MODE = 4;
constexpr DWORD MCI_STATUS_MEDIA_PRESENT = 5;
constexpr DWORD MCI_DGV_STATUS_FRAME_RATE = 0x0000400E; // thousandths of a frame a second
// Not an MCI item: the presentation time of frame dwTrack (given with
// MCI_TRACK), in microseconds from the first picture.
constexpr DWORD MCI_DGV_STATUS_FRAME_TIME = 0x00010001;
constexpr DWORD MCI_FORMAT_MILLISECONDS = 0;
constexpr DWORD MCI_FORMAT_FRAMES = 3;
constexpr DWORD MCI_MODE_NOT_READY = 524;
constexpr DWORD MCI_MODE_STOP = 525;
constexpr DWORD MCI_MODE_PLAY = 526;
constexpr DWORD MCI_MODE_SEEK = 528;
constexpr DWORD MCI_MODE_PAUSE = 529;

// MM_MCINOTIFY wParam.
constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 1;
constexpr WPARAM MCI_NOTIFY_SUPERSEDED = 2;
constexpr WPARAM MCI_NOTIFY_ABORTED = 4;
constexpr WPARAM MCI_NOTIFY_FAILURE = 8;

// Error codes returned by the device.
constexpr MCIERROR MCIERR_BASE = 256;
constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5;
constexpr MCIERROR MCIERR_HARDWARE = MCIERR_BASE + 6;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7;
constexpr MCIERROR MCIERR_OUT_OF_MEMORY = MCIERR_BASE + 8;
constexpr MCIERROR MCIERR_CANNOT_LOAD_DRIVER = MCIERR_BASE + 10;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = MCIERR_BASE + 17;
constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = MCIERR_BASE + 18;
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19;
constexpr MCIERROR MCIERR_OUTOFRANGE = MCIERR_BASE + 26;
constexpr MCIERROR MCIERR_FLAGS_NOT_COMPATIBLE = MCIERR_BASE + 28;
constexpr MCIERROR MCIERR_DEVICE_TYPE_REQUIRED = MCIERR_BASE + 31;
constexpr MCIERROR MCIERR_INVALID_FILE = MCIERR_BASE + 40;
constexpr MCIERROR MCIERR_DEVICE_NOT_INSTALLED = MCIERR_BASE + 50; // the engine's library
// The device's own codes.
constexpr MCIERROR MCIERR_CUSTOM_DRIVER_BASE = MCIERR_BASE + 256;
constexpr MCIERROR MCIERR_FILE_EXISTS = MCIERR_CUSTOM_DRIVER_BASE + 1; // a capture never overwrites
constexpr MCIERROR MCIERR_FILE_NOT_SAVED = MCIERR_CUSTOM_DRIVER_BASE + 2;
constexpr MCIERROR MCIERR_NO_PICTURE = MCIERR_CUSTOM_DRIVER_BASE + 3;

// Parameter records. dwCallback holds the window to notify.
struct MCI_GENERIC_PARMS {
    DWORD_PTR dwCallback;
};
struct MCI_OPEN_PARMS {
    DWORD_PTR dwCallback;
    MCIDEVICEID wDeviceID;
    LPCSTR lpstrDeviceType;
    LPCSTR lpstrElementName;
    LPCSTR lpstrAlias;
};
struct MCI_SET_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwTimeFormat;
    DWORD dwAudio;
};
struct MCI_STATUS_PARMS {
    DWORD_PTR dwCallback;
    DWORD_PTR dwReturn;
    DWORD dwItem;
    DWORD dwTrack;
};
struct MCI_SEEK_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwTo;
};
struct MCI_PLAY_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwFrom;
    DWORD dwTo;
};
struct MCI_DGV_STEP_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwFrames;
};
struct MCI_DGV_RECT_PARMS {
    DWORD_PTR dwCallback;
    RECT rc; // right holds the width, bottom the height
};
// MCI_PUT with MCI_DGV_PUT_DESTINATION: the picture is shaped to the
// rectangle's width and height (right, bottom); without MCI_DGV_RECT it
// takes the file's own shape again.
struct MCI_DGV_PUT_PARMS {
    DWORD_PTR dwCallback;
    RECT rc;
};
struct MCI_DGV_SET_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwTimeFormat;
    DWORD dwAudio;
    DWORD dwFileFormat;
    DWORD dwSpeed;
};

// MCI_CAPTURE: the picture on screen as a PNG at the movie's own size,
// without subtitles, into a new file (MCIERR_FILE_EXISTS when the name is
// taken; nothing is overwritten). rc is not used: always the whole picture.
struct MCI_DGV_CAPTURE_PARMS {
    DWORD_PTR dwCallback;
    LPSTR lpstrFileName;
    RECT rc;
};

// Not MCI commands: the file's sound and subtitle tracks, and the choice
// of one. A subtitle file beside the movie with the movie's own name
// (.srt, .ass, .vtt) is a subtitle track too. A choice lasts while the
// device is open; a newly opened file plays its own default tracks.
constexpr UINT MCI_TRACKS = 0x0C01;       // MCI_TRACKS_PARMS
constexpr UINT MCI_SELECT_TRACK = 0x0C02; // MCI_SELECT_TRACK_PARMS
constexpr DWORD MCI_TRACK_AUDIO = 1;
constexpr DWORD MCI_TRACK_SUBTITLE = 2;
struct MCI_TRACK_INFO {
    DWORD kind; // MCI_TRACK_AUDIO, MCI_TRACK_SUBTITLE
    DWORD id;   // 1 upwards within its kind
    BOOL selected;
    BOOL external; // from a file beside the movie
    char language[16];
    char title[120]; // the track's title, or the external file's name
};
struct MCI_TRACKS_PARMS {
    DWORD_PTR dwCallback;
    MCI_TRACK_INFO* tracks;
    DWORD capacity; // entries in tracks
    DWORD count;    // filled in: how many there are (at most capacity)
};
struct MCI_SELECT_TRACK_PARMS {
    DWORD_PTR dwCallback;
    DWORD kind;
    DWORD id; // 0: none of that kind (no sound, no subtitles)
};

MCIERROR mciSendCommandA(MCIDEVICEID id, UINT command, DWORD_PTR flags, DWORD_PTR params);
BOOL mciGetErrorStringA(MCIERROR error, LPSTR buf, UINT size);

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
MMRESULT waveOutGetVolume(HWAVEOUT device, LPDWORD volume);
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);

// ---------------------------------------------------------------- media remote

// The desktop's media remote (MPRIS2 on the session bus): media keys and
// media widgets see what the program shows and drive it as a person would.
// Each request becomes what a click does: a WM_COMMAND posted to the
// window, a value typed into an edit before its set button is clicked, a
// path written into the mailbox before the reopen request, or, where no
// control takes a value (a seek to a frame, the move to the next entry), a
// posted WM_MEDIAREMOTE.

// What the remote shows, filled in by the program when asked.
struct MEDIAREMOTEINFO {
    DWORD playMode;  // 0 no file, MCI_MODE_STOP, MCI_MODE_PLAY
    char path[1024]; // the open file, "" for none
    DWORD position;  // frames
    DWORD length;    // frames
    DWORD frameRate; // thousandths of a frame a second, 0 when unknown
    DWORD speed;     // thousandths of normal speed
    DWORD volume;    // the wave-out level, 0 to 0xFFFF
    BOOL canGoNext;  // a list to move on through, and back
    DWORD loop;      // MR_LOOP_NONE, MR_LOOP_TRACK, MR_LOOP_PLAYLIST
};
using MEDIAREMOTEQUERY = void (*)(HWND window, MEDIAREMOTEINFO* info);

// Posted to the program's window: wParam MR_SEEK with lParam the frame,
// MR_NEXT (end the current entry so the list moves on), MR_PREVIOUS (back
// to the entry before), or MR_LOOP with lParam the loop asked for.
constexpr UINT WM_MEDIAREMOTE = 0x8001;
constexpr WPARAM MR_SEEK = 1;
constexpr WPARAM MR_NEXT = 2;
constexpr WPARAM MR_PREVIOUS = 3;
constexpr WPARAM MR_LOOP = 4;
constexpr DWORD MR_LOOP_NONE = 0;
constexpr DWORD MR_LOOP_TRACK = 1;    // the file again and again
constexpr DWORD MR_LOOP_PLAYLIST = 2; // the list, from its first entry after the last

struct MEDIAREMOTE {
    const char* name;      // the bus name's last part and the Identity: "ZorvKP"
    const char* desktopId; // its launcher, without ".desktop"
    HWND window;           // receives every request
    MEDIAREMOTEQUERY query;
    int playCommand;           // play / stop, as its button
    int speedEdit, speedSet;   // the speed typed, then set
    int volumeEdit, volumeSet; // the volume typed, then set
    int mailbox;               // a new file's path goes here, then
    UINT openMessage;          // this message is posted
    WPARAM openCode;           // with this wParam
};

// On the session bus as org.mpris.MediaPlayer2.<name> (with
// ".instance<pid>" when taken). FALSE, with one line on stderr, when there
// is no bus: the program runs on without.
BOOL MediaRemoteStart(const MEDIAREMOTE* remote);
// Asks the program what it shows and tells the bus what changed (status,
// file, speed, volume, whether a next entry exists). Cheap when nothing did.
void MediaRemoteUpdate();
void MediaRemoteStop();
