// Where the shared settings file lies: "ZorvKP.cfg" beside the executables
// for a portable copy (that folder already holds a "ZorvKP.cfg", or it is
// the build tree; the folder is this user's, writable by nobody else; the
// file and any link to it are this user's too), else
// $XDG_CONFIG_HOME/zorv/ZorvKP.cfg (~/.config when unset), or a checked
// private folder of this user when there is no home either.
#pragma once

#include <string>

namespace zorv {

// From the running executable (GetModuleFileNameA).
std::string SettingsFilePath();
// The same rule for a given executable path; creates the config folder
// when it falls back to it. "" when no folder fit for settings exists.
std::string SettingsFilePathFor(const std::string& exePath);

} // namespace zorv
