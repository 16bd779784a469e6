// What tests and benchmarks may read about an open device directly from
// mpv (never used by the programs).
#pragma once

#include "platform/mci.h"

#include <cstddef>
#include <string>

namespace zorv::media {

struct Facts {
    bool settled = false; // no seek pending
    double timePos = -1;  // mpv's time-pos, read now
    double speed = 0;     // mpv's speed
    double volume = -1;   // mpv's volume (0..100)
    std::string vo;       // the video output in use, "" when none
    bool sound = false;   // an audio track is playing through an output
    HWND window = 0;      // the video window
    long still = -1;      // the stored picture shown over the engine's, or -1
    size_t stored = 0;    // pictures in the store
    bool storing = false; // the store's job is under way
};

// false when id names no open device.
bool ReadFacts(MCIDEVICEID id, Facts& out);

// How long the position rests on a stored picture before the engine is sent
// after it (1 s unless set).
void SetStillRestForTesting(int ms);

} // namespace zorv::media
