// Readable texts for the MCI error codes the device returns; shared by the
// libmpv device and the simulated one, so both explain a failure alike.
#pragma once

#include "platform/mci.h"

#include <cstdio>
#include <cstring>

namespace zorv::media {

struct ErrorText {
    MCIERROR code;
    const char* text;
};

inline constexpr ErrorText kErrorTexts[] = {
    {MCIERR_INVALID_DEVICE_ID, "The device is not open: the device id is unknown or was closed."},
    {MCIERR_UNRECOGNIZED_COMMAND, "The device does not know this command."},
    {MCIERR_HARDWARE, "The media engine failed; the device could not carry out the command."},
    {MCIERR_INVALID_DEVICE_NAME,
     "There is no such device type. Use MPEGVideo, AVIVideo or digitalvideo."},
    {MCIERR_OUT_OF_MEMORY, "There is not enough memory to carry out the command."},
    {MCIERR_CANNOT_LOAD_DRIVER, "The media engine could not be started."},
    // The library of platform/media/engine.cpp, and the package that brings it.
    {MCIERR_DEVICE_NOT_INSTALLED,
     "The media engine's library libmpv.so.2 cannot be loaded: install the package libmpv2."},
    {MCIERR_MISSING_PARAMETER, "The command needs a parameter that was not given."},
    {MCIERR_UNSUPPORTED_FUNCTION, "The device cannot carry out this command or option."},
    {MCIERR_FILE_NOT_FOUND, "The file cannot be found. Check that the path is right."},
    {MCIERR_OUTOFRANGE, "The value is out of the range the device accepts."},
    {MCIERR_FLAGS_NOT_COMPATIBLE, "The options given cannot be used together."},
    {MCIERR_DEVICE_TYPE_REQUIRED, "The open needs a device type."},
    {MCIERR_INVALID_FILE,
     "The file cannot be played: it is not a regular, readable movie file in a known format."},
    {MCIERR_FILE_EXISTS, "A file of that name exists already; it is left as it is."},
    {MCIERR_FILE_NOT_SAVED, "The file could not be written."},
    {MCIERR_NO_PICTURE, "There is no picture on screen to save yet."},
};

// The text for error, or a generic one naming the code; false for 0.
inline bool FormatErrorText(MCIERROR error, char* buf, unsigned size) {
    if (!buf || size == 0) return false;
    const char* text = nullptr;
    for (const auto& e : kErrorTexts)
        if (e.code == error) text = e.text;
    char generic[64];
    if (!text) {
        std::snprintf(generic, sizeof generic, "Unknown device error %u.",
                      static_cast<unsigned>(error));
        text = generic;
    }
    std::strncpy(buf, text, size - 1);
    buf[size - 1] = '\0';
    return error != 0 && (text != generic);
}

} // namespace zorv::media
