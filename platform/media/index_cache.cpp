/*
 * Saves the finished picture list of a movie to disk and reads it back, so a later open need not
 * read the movie for it. Both directions build the same header from the movie's current path, size
 * and modification time: its hash names the file and the header itself opens it, so another size
 * or time, or a hash collision, is a miss. Loading checks lengths, checksum and order before it
 * builds an index; storing writes a temporary file, renames it over the entry and then trims the
 * folder. Failures are silent: a load returns nothing, a store just returns.
 */
#include "platform/media/index_cache.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zorv::media {
namespace {

// These bytes open the header and so feed both the file name and the comparison on load. A change
// of layout must change them too, or entries in the old layout still match.
constexpr char kMagic[8] = {'Z', 'O', 'R', 'V', 'I', 'D', 'X', '2'};
constexpr const char* kSuffix = ".index";
// More pictures than a week of 60 fps: what claims more is damaged.
constexpr uint32_t kMaxPictures = 40'000'000;

// Both names the entries and seals their contents, so a change here orphans every stored file. The
// unsigned char keeps bytes above 127 from being sign-extended into the upper bits.
uint64_t Fnv1a(std::string_view bytes, uint64_t h = 1469598103934665603ull) {
    for (unsigned char c : bytes)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

struct Key {
    std::string path;
    uint64_t size = 0;
    int64_t sec = 0, nsec = 0;
};

// The path is kept as given while stat follows links: two spellings of one movie get two entries.
std::optional<Key> KeyOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return Key{path, static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// Copies the bytes in the machine's own order. Fields go in one at a time, so no struct padding
// reaches the hash.
template <class T> void Put(std::string& out, T v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <class T> bool Get(std::string_view& in, T& v) {
    if (in.size() < sizeof v) return false;
    std::memcpy(&v, in.data(), sizeof v);
    in.remove_prefix(sizeof v);
    return true;
}

// 36 bytes, then the path: magic 8, size 8, seconds 8, nanoseconds 8, path length 4.
std::string Header(const Key& k) {
    std::string out(kMagic, sizeof kMagic);
    Put(out, k.size);
    Put(out, k.sec);
    Put(out, k.nsec);
    Put(out, static_cast<uint32_t>(k.path.size()));
    out += k.path;
    return out;
}

std::string NameOf(const Key& k) {
    char name[32];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(Fnv1a(Header(k))));
    return std::string(name) + kSuffix;
}

// Reads a regular file of ours, not through a link, bounded in size.
bool ReadEntry(const std::string& file, std::string& out) {
    // O_NONBLOCK keeps the open from hanging on a FIFO of that name; fstat then judges the file
    // really opened, whatever the name refers to by now.
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              st.st_size > 0 && st.st_size <= static_cast<off_t>(kMaxPictures) * 9 + 4096;
    if (ok) {
        out.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < out.size()) {
            ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // A file that shrank after fstat ends the loop early and is refused.
        ok = got == out.size();
    }
    ::close(fd);
    return ok;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t put = 0;
    while (put < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        put += static_cast<size_t>(n);
    }
    return true;
}

struct Entry {
    std::string file;
    uint64_t bytes;
    time_t mtime;
};

// The oldest entries go first until the rest fit within `limit`.
void Trim(const std::string& dir, uint64_t limit) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<Entry> entries;
    uint64_t total = 0;
    while (dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        // Temporary files carry six more characters after the suffix, so they are neither counted
        // nor removed.
        if (name.size() <= std::strlen(kSuffix) ||
            name.substr(name.size() - std::strlen(kSuffix)) != kSuffix)
            continue;
        std::string file = dir + "/" + e->d_name;
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        entries.push_back({file, static_cast<uint64_t>(st.st_size), st.st_mtime});
        total += static_cast<uint64_t>(st.st_size);
    }
    ::closedir(d);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.mtime < b.mtime; });
    for (const Entry& e : entries) {
        if (total <= limit) break;
        if (::unlink(e.file.c_str()) == 0) total -= e.bytes;
    }
}

bool MakePrivateDir(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

} // namespace

// Relative values are passed over. Only the last folder is created, and ~/.cache in the fallback:
// an XDG_CACHE_HOME that does not exist yields "".
std::string IndexCacheDir() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || *home != '/') {
            const passwd* pw = ::getpwuid(::geteuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || *home != '/') return {};
        base = std::string(home) + "/.cache";
        if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return {};
    }
    std::string dir = base + "/zorv";
    return MakePrivateDir(dir) ? dir : std::string();
}

std::string IndexCacheFile(const std::string& path) {
    auto key = KeyOf(path);
    std::string dir = IndexCacheDir();
    return key && !dir.empty() ? dir + "/" + NameOf(*key) : std::string();
}

std::optional<PictureIndex> LoadCachedIndex(const std::string& path) {
    auto key = KeyOf(path);
    std::string dir = IndexCacheDir();
    if (!key || dir.empty()) return std::nullopt;
    std::string bytes;
    if (!ReadEntry(dir + "/" + NameOf(*key), bytes)) return std::nullopt;
    const std::string header = Header(*key);
    // The 8 extra bytes guarantee that the checksum read below lies within the file.
    if (bytes.size() < header.size() + 8 || bytes.compare(0, header.size(), header) != 0)
        return std::nullopt;
    std::string_view body(bytes);
    uint64_t sum = 0;
    std::memcpy(&sum, bytes.data() + bytes.size() - 8, 8);
    body.remove_suffix(8);
    if (Fnv1a(body) != sum) return std::nullopt;
    body.remove_prefix(header.size());
    double fps = 0;
    uint8_t timed = 0;
    uint32_t count = 0;
    // The count must match the remaining bytes exactly, 9 per picture (1000 pictures, 9000 bytes),
    // before anything is allocated; the unchecked Get calls in the loop rely on it.
    if (!Get(body, fps) || !Get(body, timed) || timed > 1 || !Get(body, count) || count == 0 ||
        count > kMaxPictures || body.size() != static_cast<size_t>(count) * 9)
        return std::nullopt;
    std::vector<Picture> pictures(count);
    double before = -1;
    for (Picture& p : pictures) {
        uint8_t key = 0;
        Get(body, p.time);
        Get(body, key);
        // Stored in order from 0: anything else was not written here.
        if (!(p.time >= 0) || p.time < before || key > 1) return std::nullopt;
        before = p.time;
        p.key = key != 0;
    }
    return PictureIndex::Exact(std::move(pictures), fps, timed != 0);
}

void StoreCachedIndex(const std::string& path, const PictureIndex& index, uint64_t limit) {
    auto key = KeyOf(path);
    std::string dir = IndexCacheDir();
    if (!key || dir.empty() || !index.IsExact()) return;
    std::string bytes = Header(*key);
    Put(bytes, index.Fps());
    Put(bytes, static_cast<uint8_t>(index.HasTimes() ? 1 : 0));
    Put(bytes, static_cast<uint32_t>(index.Pictures().size()));
    for (const Picture& p : index.Pictures()) {
        Put(bytes, p.time);
        Put(bytes, static_cast<uint8_t>(p.key ? 1 : 0));
    }
    // The sum is computed before Put appends it, so it covers everything but itself, as the load
    // expects.
    Put(bytes, Fnv1a(bytes));
    const std::string file = dir + "/" + NameOf(*key);
    // In the same folder, so the rename stays within one file system and readers see the old entry
    // or the whole new one.
    std::string tmp = file + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return;
    bool ok = WriteAll(fd, bytes);
    // close comes first in the expression so that it runs even after a failed write; it can also
    // report a late write error.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), file.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return;
    }
    Trim(dir, limit);
}

} // namespace zorv::media
