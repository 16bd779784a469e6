// The video output of the devices that draw into a window, decided once
// per process.
#pragma once

#include <string>

namespace zorv::media {

// The mpv "vo" value for the next open.
std::string VideoOutput();

// What an open ended on ("current-vo"): the GPU output refused in favour
// of the plain X11 one settles the choice for every later open.
void NoteVideoOutput(const std::string& vo);

} // namespace zorv::media
