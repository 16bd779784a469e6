// The player's side of the remote-control link with the filer.
#include "common/deferred.h"
#include "common/protocol.h"
#include "player/player.h"

namespace zorv::player {

void NotifyFiler(HWND dlg, WPARAM code) {
    HWND link = Player().filerLink;
    if (link != 0) PostMessageA(link, WM_REMOTE_CONTROL, code, static_cast<LPARAM>(dlg));
}

void OnRemoteControl(HWND dlg, WPARAM code, LPARAM sender) {
    PlayerState& p = Player();
    if (code == RC_UNLINK) {
        p.filerLink = 0;
        return;
    }
    // Only the linked filer's word counts, and it links nothing.
    if (code == RC_LOOP_ON || code == RC_LOOP_OFF) {
        if (p.filerLink != 0 && static_cast<HWND>(sender) == p.filerLink)
            p.filerLoops = code == RC_LOOP_ON ? 1 : 0;
        return;
    }
    if (code != RC_PLAY && code != RC_STOP) return; // unknown codes leave the link alone
    // A request without a sender only drops the link; a new filer has not
    // told its LOOP yet.
    if (static_cast<HWND>(sender) != p.filerLink) p.filerLoops = 0;
    p.filerLink = static_cast<HWND>(sender);
    if (sender == 0) return;
    if (code == RC_PLAY) {
        // The list's entries are the list's: the recent files are the
        // movies a person opened one by one.
        p.listOpen = true;
        PostDeferredAction(dlg, ACT_REOPEN);
        return;
    }
    StopPlayback(dlg);
    NotifyFiler(dlg, RC_STOPPED);
}

} // namespace zorv::player
