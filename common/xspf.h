// XSPF playlists ("XML Shareable Playlist Format", as desktop players write
// them), read and written with libxml2.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorv {

struct XspfTrack {
    std::string location; // a URI: file://, another scheme, or relative
    std::string title;
    long milliseconds = -1; // none
};

// The tracks of an XSPF playlist, each with its first location; false,
// with why, for what is no well-formed XSPF. No network is asked and no
// entity is expanded.
bool ReadXspf(std::string_view bytes, std::vector<XspfTrack>& tracks, std::string& why);

// The XSPF text of these tracks (UTF-8; a title that is not UTF-8 is left
// out, as XML cannot hold it).
std::string WriteXspf(const std::vector<XspfTrack>& tracks);

} // namespace zorv
