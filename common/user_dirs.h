// The desktop's folders for a person's own files (xdg-user-dirs).
#pragma once

#include <string>

namespace zorv {

// XDG_PICTURES_DIR from the environment, else from user-dirs.dirs in the
// config folder ($XDG_CONFIG_HOME, ~/.config when unset), with $HOME
// expanded; "" when neither names one.
std::string PicturesFolder();

// Whether folder is a folder this process can make files in.
bool IsWritableFolder(const std::string& folder);

// One user-dirs.dirs line's value for key (XDG_PICTURES_DIR="$HOME/Pictures"),
// or "" when the line sets another key or is no such line.
std::string UserDirsValue(const std::string& line, const std::string& key, const std::string& home);

} // namespace zorv
