// The private per-user runtime folder: the programs' sockets, and the locks
// that only this user may hold. No Qt, no sockets: common/ uses it too.
#pragma once

#include <optional>
#include <string>

namespace zorv::platform {

// D: $XDG_RUNTIME_DIR/zorv; without it $HOME/.cache/zorv/run-<host>; with
// no home either /tmp/zorv-<uid>. Created 0700 when missing. nullopt when
// it is not a real directory of ours without group or other permission bits.
std::optional<std::string> RuntimeDir();
// Where D lies by that rule, usable or not.
std::string RuntimeDirPath();

// Whether path is a real directory (no link) owned by this user, with no
// group or other permission bits; if not, why not, in words ("" when it is).
bool IsPrivateDir(const std::string& path);
std::string WhyNotPrivate(const std::string& path);

// Creates path with mode 0700 when missing (an existing one is never
// changed) and checks it as IsPrivateDir does.
bool MakePrivateDir(const std::string& path);

} // namespace zorv::platform
