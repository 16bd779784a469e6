// The player's one state record.
#include "player/player.h"

namespace zorv::player {

PlayerState& Player() {
    static PlayerState state;
    return state;
}

void ResetPlayer() {
    Player() = PlayerState{};
}

} // namespace zorv::player
