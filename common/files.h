// Whole-file reads and writes for the programs' own files (settings, lists),
// so that the program folders need no POSIX file calls of their own.
#pragma once

#include <string>

namespace zorv {

// Reads a whole regular file into bytes; false when it cannot be opened or
// read. A FIFO or device is refused rather than waited on.
bool ReadRegularFile(const char* path, std::string& bytes);

// Writes bytes over path in place (created with mode 0666 less the umask,
// truncated when it exists); false when the file cannot be opened or written.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

// Writes bytes to a temporary file beside path, flushes it to disk and
// renames it over path, so that a reader or a crash sees the old file or the
// new one, never half of one. The temporary is ".<name>.XXXXXX" in the same
// folder; on failure it is removed, path is left as it was and errno tells
// why.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes, unsigned mode);

// Removes the temporaries ReplaceFileAtomically left for path when a
// writer died mid-write. Call it only while a WriteLock on path is held:
// every writer holds that lock while its temporary exists.
void RemoveStaleTemporaries(const std::string& path);

// The file a write to path lands in: path itself, or the end of the chain
// of symbolic links that starts there (a relative link read from its own
// folder), so that a write through a link keeps the link. "" for a chain
// that loops, or with a link of another user in it: nobody else may point
// our writes elsewhere (the kernel's protected_symlinks does the same in
// sticky folders, but a link resolved here by hand is not covered).
std::string LinkTarget(const std::string& path);

// An exclusive lock on the writes to path that no other user can take or
// hold: a lock file in the private runtime folder, named after path's real
// place. It waits while the holder is saving (a temporary of path exists, or
// path was just replaced: another program of ours, up to ten seconds), and
// gives up once nothing has moved for a second and a half; once such a wait
// has failed, locks in the next few seconds try only once. held() is
// false then, or without a private runtime folder, and the caller writes
// anyway: a stuck writer must not cost the settings.
class WriteLock {
  public:
    explicit WriteLock(const std::string& path);
    ~WriteLock();
    bool held() const { return held_; }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

  private:
    int fd_ = -1;
    bool held_ = false;
};

// The permission bits of the file at path, or fallback when it has none.
unsigned PermissionsOf(const std::string& path, unsigned fallback);

// True when something (of any kind, a dangling link too) is at path.
bool PathExists(const std::string& path);

// The mode a new file gets: 0666 less the process's umask.
unsigned NewFileMode();

// The file a path names with its links followed, so that replacing it
// replaces the file and keeps the link; the path itself when it names
// nothing yet or is no link.
std::string ResolvedPath(const std::string& path);

// The working directory, or "" when it cannot be read.
std::string CurrentDirectory();

} // namespace zorv
