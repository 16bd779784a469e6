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
    if (code != RC_PLAY && code != RC_STOP) return; // unknown codes leave the link alone
    // A request without a sender only drops the link.
    p.filerLink = static_cast<HWND>(sender);
    if (sender == 0) return;
    if (code == RC_PLAY) {
        PostDeferredAction(dlg, ACT_REOPEN);
        return;
    }
    StopPlayback(dlg);
    NotifyFiler(dlg, RC_STOPPED);
}

} // namespace zorv::player
