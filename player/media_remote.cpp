// The player on the desktop's media remote: what it shows, read from the
// state record, and the two requests that no control takes a value for.
// Everything else the remote asks arrives as the clicks of the panel.
#include "common/protocol.h"
#include "player/ids.h"
#include "player/player.h"

#include <cstring>

namespace zorv::player {
namespace {

void QueryMediaRemote(HWND, MEDIAREMOTEINFO* info) {
    PlayerState& p = Player();
    info->playMode = p.playMode;
    std::strncpy(info->path, p.playMode != 0 ? p.currentPath : "", sizeof info->path - 1);
    info->position = p.position;
    info->length = p.length;
    info->speed = p.speed;
    info->canGoNext = p.filerLink != 0;
    info->loop = IsDlgButtonChecked(p.dlg, IDC_REPEAT) == BST_CHECKED ? MR_LOOP_TRACK
                 : p.filerLink != 0 && p.filerLoops != 0              ? MR_LOOP_PLAYLIST
                                                                      : MR_LOOP_NONE;
    DWORD volume = 0;
    info->volume = waveOutGetVolume(0, &volume) == MMSYSERR_NOERROR ? volume & 0xFFFF : 0;
    MCI_STATUS_PARMS rate{};
    rate.dwItem = MCI_DGV_STATUS_FRAME_RATE;
    const bool known = p.playMode != 0 && mciSendCommandA(p.device, MCI_STATUS, MCI_STATUS_ITEM,
                                                          reinterpret_cast<DWORD_PTR>(&rate)) == 0;
    info->frameRate = known ? static_cast<DWORD>(rate.dwReturn) : 0;
}

} // namespace

void StartMediaRemote(HWND dlg) {
    static MEDIAREMOTE remote{};
    remote.name = "ZorvKP";
    remote.desktopId = "org.zorv.zorvkp";
    remote.window = dlg;
    remote.query = QueryMediaRemote;
    remote.playCommand = IDC_PLAY;
    remote.speedEdit = IDC_SPEED_EDIT;
    remote.speedSet = IDC_SPEED_SET;
    remote.volumeEdit = IDC_VOLUME_EDIT;
    remote.volumeSet = IDC_VOLUME_SET;
    remote.mailbox = IDC_PLAYER_MAILBOX;
    remote.openMessage = WM_DEFERRED_ACTION;
    remote.openCode = ACT_REOPEN;
    MediaRemoteStart(&remote);
}

namespace {

// "Track" is the panel's Repeat; "Playlist" and "None" are the linked
// filer's LOOP, clicked as a person would, besides Repeat cleared.
void SetLoop(HWND dlg, LPARAM loop) {
    PlayerState& p = Player();
    const bool track = loop == MR_LOOP_TRACK;
    if ((IsDlgButtonChecked(dlg, IDC_REPEAT) == BST_CHECKED) != track)
        SendMessageA(GetDlgItem(dlg, IDC_REPEAT), BM_CLICK, 0, 0);
    if (track || p.filerLink == 0) return;
    if ((p.filerLoops != 0) != (loop == MR_LOOP_PLAYLIST))
        if (HWND box = GetDlgItem(p.filerLink, IDC_FILER_LOOP)) PostMessageA(box, BM_CLICK, 0, 0);
}

} // namespace

// A seek lands as a click on the seek bar lands; "next" is the notice that
// ends the current entry, so a linked filer moves on, and "previous" asks
// it for the entry before.
void OnMediaRemote(HWND dlg, WPARAM request, LPARAM value) {
    PlayerState& p = Player();
    if (request == MR_SEEK && p.playMode != 0) {
        const DWORD f = value < 0 ? 0 : static_cast<DWORD>(value);
        SeekThenPlayOrFreeze(dlg, f > p.length ? p.length : f);
    }
    if (request == MR_NEXT) NotifyFiler(dlg, RC_FINISHED);
    if (request == MR_PREVIOUS) NotifyFiler(dlg, RC_PREVIOUS);
    if (request == MR_LOOP) SetLoop(dlg, value);
}

} // namespace zorv::player
