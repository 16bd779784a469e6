// What tests and benchmarks may read about an open device directly from
// mpv (never used by the programs).
#pragma once

#include "platform/mci.h"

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
};

// false when id names no open device.
bool ReadFacts(MCIDEVICEID id, Facts& out);

} // namespace zorv::media
