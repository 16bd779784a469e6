#include "platform/media/device.h"

namespace zorv::media {

namespace {
// One level for the process, as a wave-out device has: low 16 bits left,
// high 16 bits right.
DWORD gLevel = 0xFFFFFFFF;
} // namespace

DWORD CurrentVolume() {
    return gLevel;
}

} // namespace zorv::media

MMRESULT waveOutGetVolume(HWAVEOUT device, LPDWORD volume) {
    if (device != 0) return MMSYSERR_BADDEVICEID;
    if (!volume) return 11; // MMSYSERR_INVALPARAM
    *volume = zorv::media::CurrentVolume();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume) {
    if (device != 0) return MMSYSERR_BADDEVICEID;
    zorv::media::gLevel = volume;
    zorv::media::ApplyVolumeToAll(volume);
    return MMSYSERR_NOERROR;
}
