// The settings (INI) file with the Windows conventions the programs rely
// on: section and key names match without regard to case and keep the
// spelling the file has; a missing key reads as the default; values are
// bytes. Every write replaces the file atomically under a lock that only
// this user can hold (common/files.h), through a symbolic link to the file
// it names. Only a regular file of at most 1 MiB is settings: anything else
// reads as no file and is never replaced. The file is parsed once and
// parsed again only when its bytes change.
//
// A section, key or value written is cut at its first CR or LF, so that no
// text starts a line of its own; an empty section or key is refused.
//
// Written lines are "key=value" with no blanks; lines end in LF, or in CR LF
// when the file already uses them; a new section is appended after a blank
// line. Blanks around keys and values are ignored when reading; lines
// starting with ';' are comments; of duplicate keys the first counts.
// Integers read as their leading decimal digits modulo 2^32, a leading '-'
// negating them ("-10" reads as 4294967286); a value with no digits reads 0.
#pragma once

#include "platform/win32.h"

#include <functional>
#include <string>
#include <vector>

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, DWORD size,
                               LPCSTR file);
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int def, LPCSTR file);
// A null value deletes the key; a null key deletes the section.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);

namespace zorv {

struct ProfileEntry {
    std::string key, value;
};

// A section's "key=value" lines in file order (comments and other lines
// left out); none when the file or the section is not there.
std::vector<ProfileEntry> ReadProfileSection(const char* file, const char* section);

// Not in Win32: one section read, changed by edit and written back in one
// go under the write lock, so that a change another program makes to it
// meanwhile is not lost (edit may run again on the newer entries). The
// section keeps its place and holds what edit leaves, one line a key
// (comments in it go); left empty it is removed. False when the file could
// not be written.
bool EditProfileSection(const char* file, const char* section,
                        const std::function<void(std::vector<ProfileEntry>&)>& edit);

} // namespace zorv
