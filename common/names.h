// File names as a person sees them: their natural order, their extension,
// file:// URIs, and the files of a folder and its sub-folders.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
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

// A path as a URI's path part: every byte but unreserved ones and '/'
// percent-encoded. And back: "%XX" decoded, false for a NUL.
std::string PercentEncoded(std::string_view path);
bool PercentDecoded(std::string_view text, std::string& out);

// The local path of a file:// URI ("file:///a%20b" gives "/a b"; the host
// may be empty or "localhost"; "file:///C:/x" gives "C:/x"). False for
// anything else, another host, or a path that decodes to a NUL.
bool FileUriPath(std::string_view uri, std::string& path);

// True when path names a folder (links followed).
bool IsFolder(const std::string& path);

// The wanted files under a folder, one at a time: a folder's own files in
// natural order, then each of its sub-folders the same way, in natural
// order. Hidden files and folders are left out, a folder already walked
// (the same device and inode: a link that loops) is not walked again, and
// nothing lies deeper than maxDepth folders below the root.
class FolderWalk {
  public:
    FolderWalk(const std::string& root, std::function<bool(const std::string& name)> wanted,
               int maxDepth);
    // The next file's path; false when the walk is over.
    bool Next(std::string& path);

  private:
    struct Folder {
        std::string path;
        int depth;
        std::vector<std::string> files, folders;
        size_t nextFile = 0, nextFolder = 0;
    };
    void Enter(const std::string& path, int depth);

    std::function<bool(const std::string&)> wanted_;
    int maxDepth_;
    std::vector<Folder> stack_;
    std::set<std::pair<uint64_t, uint64_t>> seen_;
};

} // namespace zorv
