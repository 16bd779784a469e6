// Where the shared settings file lies: "ZorvKP.cfg" beside the executables
// when that folder can be written (a build tree or a portable copy), else
// $XDG_CONFIG_HOME/zorv/ZorvKP.cfg (an installed build).
#pragma once

#include <string>

namespace zorv {

// From the running executable (GetModuleFileNameA).
std::string SettingsFilePath();
// The same rule for a given executable path; creates the config folder
// when it falls back to it.
std::string SettingsFilePathFor(const std::string& exePath);

} // namespace zorv
