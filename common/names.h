// File names as a person sees them: their natural order, their extension,
// file:// URIs, and the files of a folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorv {

// Natural order: runs of digits compare by their value ("9" before "10"),
// other characters without regard to ASCII case, then byte by byte.
bool NaturalLess(std::string_view a, std::string_view b);

// True when name ends in "." ext, without regard to ASCII case.
bool HasExtension(std::string_view name, std::string_view ext);

// "scheme://..." for any scheme.
bool IsUrl(std::string_view text);

// "C:..." as Windows writes a path on a drive: a letter and a colon.
bool IsDrivePath(std::string_view text);

// The local path of a file:// URI ("file:///a%20b" gives "/a b"; the host
// may be empty or "localhost"; "file:///C:/x" gives "C:/x"). False for
// anything else, another host, or a path that decodes to a NUL.
bool FileUriPath(std::string_view uri, std::string& path);

// The names of the regular files (links followed) in folder, hidden ones
// left out, in no particular order; false when it cannot be read.
bool FolderFiles(const std::string& folder, std::vector<std::string>& names);

// True when path names a folder (links followed).
bool IsFolder(const std::string& path);

} // namespace zorv
