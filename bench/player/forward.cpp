// forward_client PATH: the reference for a second start's forwarding. A bare
// client (plain sockets, no Qt, no movie engine) that makes the requests a
// second start makes: find the player, store PATH in its mailbox, post the
// reopen.
#include "common/protocol.h"
#include "tests/support/peer.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (argc < 2 || !runtime) return 2;
    zorv::test::Peer peer(runtime);
    uint64_t panel = peer.Find(std::nullopt, std::string(PLAYER_TITLE));
    if (panel == 0) return 1;
    if (!peer.SetText(panel, IDC_PLAYER_MAILBOX, argv[1])) return 1;
    return peer.Post(panel, WM_DEFERRED_ACTION, ACT_REOPEN, static_cast<int64_t>(panel)) ? 0 : 1;
}
