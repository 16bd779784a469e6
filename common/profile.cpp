#include "common/profile.h"

#include "common/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// ---------------------------------------------------------------- parsing

struct Line {
    std::string text; // without its line end
};

struct IniFile {
    std::vector<Line> lines;
    bool crlf = false; // the file's own line ends, kept on rewrite
};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The section name of a "[name]" line.
std::optional<std::string_view> SectionOf(std::string_view line) {
    std::string_view t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// The key of a "key=value" line; comments (';') and lines without '=' have none.
std::optional<std::string_view> KeyOf(std::string_view line) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return Trim(t.substr(0, eq));
}

std::string_view ValueOf(std::string_view line) {
    size_t eq = line.find('=');
    return Trim(line.substr(eq + 1));
}

IniFile Parse(const std::string& bytes) {
    IniFile ini;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t lf = bytes.find('\n', start);
        if (lf == std::string::npos) {
            ini.lines.push_back({bytes.substr(start)});
            break;
        }
        size_t end = lf;
        if (end > start && bytes[end - 1] == '\r') {
            --end;
            if (ini.lines.empty()) ini.crlf = true;
        }
        ini.lines.push_back({bytes.substr(start, end - start)});
        start = lf + 1;
    }
    return ini;
}

std::string Serialise(const IniFile& ini) {
    const char* eol = ini.crlf ? "\r\n" : "\n";
    std::string out;
    for (const Line& l : ini.lines) {
        out += l.text;
        out += eol;
    }
    return out;
}

bool ReadAll(const char* path, std::string& out) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

// Index range [begin, end) of the section's body, or nullopt.
struct Span {
    size_t header, begin, end;
};
std::optional<Span> FindSection(const IniFile& ini, std::string_view section) {
    for (size_t i = 0; i < ini.lines.size(); ++i) {
        auto name = SectionOf(ini.lines[i].text);
        if (!name || !SameName(*name, section)) continue;
        size_t j = i + 1;
        while (j < ini.lines.size() && !SectionOf(ini.lines[j].text))
            ++j;
        return Span{i, i + 1, j};
    }
    return std::nullopt;
}

std::optional<size_t> FindKey(const IniFile& ini, const Span& span, std::string_view key) {
    for (size_t i = span.begin; i < span.end; ++i) {
        auto k = KeyOf(ini.lines[i].text);
        if (k && SameName(*k, key)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> Lookup(const char* file, const char* section, const char* key) {
    std::string bytes;
    if (!file || !section || !key || !ReadAll(file, bytes)) return std::nullopt;
    IniFile ini = Parse(bytes);
    auto span = FindSection(ini, section);
    if (!span) return std::nullopt;
    auto at = FindKey(ini, *span, key);
    if (!at) return std::nullopt;
    return std::string(ValueOf(ini.lines[*at].text));
}

// ---------------------------------------------------------------- writing

// Writes bytes to a temporary file beside path, flushes it to disk and
// renames it over path, so that a reader or a crash sees the old file or
// the new one, never half of one.
// The folder of path and the prefix a sibling file of it takes.
struct Place {
    std::string folder, prefix, name;
};
Place PlaceOf(const std::string& path) {
    size_t sep = path.rfind('/');
    if (sep == std::string::npos) return {".", "", path};
    return {sep == 0 ? "/" : path.substr(0, sep), path.substr(0, sep + 1), path.substr(sep + 1)};
}

bool ReplaceFile(const std::string& path, const std::string& bytes, mode_t mode) {
    Place place = PlaceOf(path);
    std::string tmp = place.prefix + "." + place.name + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, mode) == 0;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    int dfd = ::open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// Every writer holds the lock while its temporary file exists, so one
// found under the lock was left by a writer that died mid-write.
void RemoveStaleTemporaries(const std::string& path) {
    Place place = PlaceOf(path);
    std::string prefix = "." + place.name + ".";
    DIR* d = ::opendir(place.folder.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        std::string_view name(e->d_name);
        if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) continue;
        std::string stale = place.prefix + std::string(name);
        struct stat st {};
        if (::lstat(stale.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(stale.c_str());
    }
    ::closedir(d);
}

// The advisory lock is taken on the folder that holds the file, since the
// file itself is replaced by each write.
class FolderLock {
  public:
    explicit FolderLock(const std::string& path) {
        fd_ = ::open(PlaceOf(path).folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0) {
            int r;
            while ((r = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
            }
            held_ = r == 0;
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_); // closing releases the lock
    }
    bool held() const { return held_; }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int fd_ = -1;
    bool held_ = false;
};

} // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, DWORD size,
                               LPCSTR file) {
    if (!buf || size == 0) return 0;
    auto value = Lookup(file, section, key);
    std::string_view text = value ? std::string_view(*value) : std::string_view(def ? def : "");
    zorv::CopyCut(buf, size, text);
    return static_cast<DWORD>(std::strlen(buf));
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int def, LPCSTR file) {
    auto value = Lookup(file, section, key);
    if (!value) return static_cast<UINT>(def);
    // Leading digits as an unsigned decimal, taken modulo 2^32; a leading
    // '-' negates (so "-10" reads as the bits of -10); no digits read 0.
    std::string_view v = *value;
    bool negative = !v.empty() && v.front() == '-';
    if (negative || (!v.empty() && v.front() == '+')) v.remove_prefix(1);
    uint32_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') break;
        n = n * 10u + static_cast<uint32_t>(c - '0');
    }
    return negative ? static_cast<UINT>(0u - n) : static_cast<UINT>(n);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    if (!section || !file || !*file) return FALSE;
    FolderLock lock(file);
    if (lock.held()) RemoveStaleTemporaries(file);

    std::string bytes;
    bool existed = ReadAll(file, bytes);
    IniFile ini = Parse(bytes);
    mode_t mode = 0644;
    struct stat st {};
    if (existed && ::stat(file, &st) == 0) mode = st.st_mode & 07777;

    auto span = FindSection(ini, section);
    if (!key) {
        // A null key removes the whole section.
        if (!span) return TRUE;
        ini.lines.erase(ini.lines.begin() + static_cast<long>(span->header),
                        ini.lines.begin() + static_cast<long>(span->end));
    } else if (!value) {
        // Every copy goes, so that a hand-made duplicate cannot come back.
        if (!span) return TRUE;
        size_t end = span->end;
        for (auto at = FindKey(ini, *span, key); at; at = FindKey(ini, *span, key)) {
            ini.lines.erase(ini.lines.begin() + static_cast<long>(*at));
            span->end = --end;
        }
    } else if (!span) {
        if (!ini.lines.empty() && !Trim(ini.lines.back().text).empty()) ini.lines.push_back({""});
        ini.lines.push_back({std::string("[") + section + "]"});
        ini.lines.push_back({std::string(key) + "=" + value});
    } else if (auto at = FindKey(ini, *span, key)) {
        // Keep the spelling the file has for the key.
        std::string_view old = ini.lines[*at].text;
        std::string_view lead = old.substr(0, old.find_first_not_of(" \t"));
        ini.lines[*at].text = std::string(lead) + std::string(*KeyOf(old)) + "=" + value;
    } else {
        // After the section's last non-blank line, so blank separators stay.
        size_t insert = span->end;
        while (insert > span->begin && Trim(ini.lines[insert - 1].text).empty())
            --insert;
        ini.lines.insert(ini.lines.begin() + static_cast<long>(insert),
                         {std::string(key) + "=" + value});
    }
    return ReplaceFile(file, Serialise(ini), mode) ? TRUE : FALSE;
}
