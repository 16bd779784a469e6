#include "common/profile.h"

#include "common/files.h"
#include "common/paths.h"
#include "common/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

using zorv::SameNoCase;
using zorv::TrimBlanks;

// The section name of a "[name]" line.
std::optional<std::string_view> SectionOf(std::string_view line) {
    std::string_view t = TrimBlanks(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return TrimBlanks(t.substr(1, close - 1));
}

// The key of a "key=value" line; comments (';') and lines without '=' have none.
std::optional<std::string_view> KeyOf(std::string_view line) {
    std::string_view t = TrimBlanks(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return TrimBlanks(t.substr(0, eq));
}

std::string_view ValueOf(std::string_view line) {
    size_t eq = line.find('=');
    return TrimBlanks(line.substr(eq + 1));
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

// Index range [begin, end) of the section's body, or nullopt.
struct Span {
    size_t header, begin, end;
};
std::optional<Span> FindSection(const IniFile& ini, std::string_view section) {
    for (size_t i = 0; i < ini.lines.size(); ++i) {
        auto name = SectionOf(ini.lines[i].text);
        if (!name || !SameNoCase(*name, section)) continue;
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
        if (k && SameNoCase(*k, key)) return i;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- the file

// Far above any settings file the programs write: a larger file was put
// there by mistake and is neither parsed nor replaced.
constexpr size_t kMaxFileBytes = 1 << 20;

// The last bytes parsed, so that a start or a close that reads and writes
// many keys parses the file once. Comparing the bytes, not the file's
// times, also sees a rewrite within one clock tick.
struct Cache {
    bool valid = false;
    std::string bytes;
    IniFile ini;
};
Cache& TheCache() {
    static Cache cache;
    return cache;
}

enum class Found {
    Nothing, // no file: every key reads its default, and a write creates it
    File,    // a regular settings file, parsed into the cache
    Other,   // a FIFO, a device, a folder, a huge or unreadable file: reads
             // as no file and is never replaced
};

// Opens without blocking (a FIFO would wait for a writer) and takes only a
// regular file.
Found Load(const char* path) {
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? Found::Nothing : Found::Other;
    struct stat st {};
    Found found = Found::Other;
    Cache& cache = TheCache();
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_size) <= kMaxFileBytes) {
        std::string bytes;
        char buf[65536];
        ssize_t n = 0;
        while (bytes.size() <= kMaxFileBytes &&
               ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)))
            if (n > 0) bytes.append(buf, static_cast<size_t>(n));
        if (n == 0 && bytes.size() <= kMaxFileBytes) {
            if (!cache.valid || cache.bytes != bytes) {
                cache.ini = Parse(bytes);
                cache.bytes = std::move(bytes);
                cache.valid = true;
            }
            found = Found::File;
        }
    }
    ::close(fd);
    return found;
}

std::optional<std::string> Lookup(const char* file, const char* section, const char* key) {
    if (!file || !section || !key || Load(file) != Found::File) return std::nullopt;
    const IniFile& ini = TheCache().ini;
    auto span = FindSection(ini, section);
    if (!span) return std::nullopt;
    auto at = FindKey(ini, *span, key);
    if (!at) return std::nullopt;
    return std::string(ValueOf(ini.lines[*at].text));
}

// What a written name or value keeps: up to its first line end, so that no
// text can start a line of its own.
std::string OneLine(const char* s) {
    std::string_view v(s);
    return std::string(v.substr(0, v.find_first_of("\r\n")));
}

// Applies one write to the parsed file; false when it changes nothing.
bool Change(IniFile& ini, const std::string& name, const std::optional<std::string>& k,
            const std::optional<std::string>& v) {
    auto span = FindSection(ini, name);
    if (!k) {
        // A null key removes the whole section.
        if (!span) return false;
        ini.lines.erase(ini.lines.begin() + static_cast<long>(span->header),
                        ini.lines.begin() + static_cast<long>(span->end));
    } else if (!v) {
        // Every copy goes, so that a hand-made duplicate cannot come back.
        if (!span) return false;
        size_t end = span->end;
        bool any = false;
        for (auto at = FindKey(ini, *span, *k); at; at = FindKey(ini, *span, *k)) {
            ini.lines.erase(ini.lines.begin() + static_cast<long>(*at));
            span->end = --end;
            any = true;
        }
        return any;
    } else if (!span) {
        if (!ini.lines.empty() && !TrimBlanks(ini.lines.back().text).empty())
            ini.lines.push_back({""});
        ini.lines.push_back({"[" + name + "]"});
        ini.lines.push_back({*k + "=" + *v});
    } else if (auto at = FindKey(ini, *span, *k)) {
        // Keep the spelling the file has for the key.
        std::string_view old = ini.lines[*at].text;
        std::string_view lead = old.substr(0, old.find_first_not_of(" \t"));
        std::string line = std::string(lead) + std::string(*KeyOf(old)) + "=" + *v;
        // The value it already has: nothing to write (a program that closes
        // writes every key it keeps, each an atomic replace with two fsyncs).
        if (line == old) return false;
        ini.lines[*at].text = std::move(line);
    } else {
        // After the section's last non-blank line, so blank separators stay.
        size_t insert = span->end;
        while (insert > span->begin && TrimBlanks(ini.lines[insert - 1].text).empty())
            --insert;
        ini.lines.insert(ini.lines.begin() + static_cast<long>(insert), {*k + "=" + *v});
    }
    return true;
}

// A file its owner has made read-only (chmod 444: settings frozen) is not
// replaced; the permission bits count even for root, who could write it.
bool MayWrite(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return true;
    if (st.st_uid == ::getuid()) return (st.st_mode & S_IWUSR) != 0;
    return ::access(path.c_str(), W_OK) == 0;
}

// Said once per process: a close writes many keys.
void SayReadOnly(const std::string& path) {
    static bool said = false;
    if (said) return;
    said = true;
    std::fprintf(stderr, "%s: %s is read-only; the settings are not saved\n",
                 program_invocation_short_name, path.c_str());
}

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

namespace {

// One read-change-write of the file, under the write lock; change edits the
// parsed file and says whether it changed anything.
BOOL Rewrite(const char* file, const std::function<bool(IniFile&)>& change) {
    // Through a symbolic link to the file it names: the link stays.
    std::string target = zorv::LinkTarget(file);
    if (target.empty()) return FALSE;

    zorv::WriteLock lock(target);
    if (lock.held()) zorv::RemoveStaleTemporaries(target);
    Cache& cache = TheCache();
    // Without the lock (a writer of ours is stuck with it), a change that
    // lands between this read and the rename is seen, and the write starts
    // over from it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        Found found = Load(target.c_str());
        if (found == Found::Other) return FALSE;
        std::string base = found == Found::File ? cache.bytes : std::string();
        IniFile ini = found == Found::File ? cache.ini : IniFile{};
        if (!change(ini)) return TRUE;
        if (found == Found::File && !MayWrite(target)) {
            SayReadOnly(target);
            return FALSE;
        }
        unsigned mode = found == Found::File ? zorv::PermissionsOf(target, 0644) : 0644;
        std::string bytes = Serialise(ini);
        if (!lock.held()) {
            Found now = Load(target.c_str());
            if (now != found || (now == Found::File && cache.bytes != base)) continue;
        }
        if (!zorv::ReplaceFileAtomically(target, bytes, mode)) return FALSE;
        // What was written is what the next read or write starts from.
        cache.bytes = std::move(bytes);
        cache.ini = std::move(ini);
        cache.valid = true;
        return TRUE;
    }
    return FALSE;
}

std::vector<zorv::ProfileEntry> EntriesOf(const IniFile& ini, const Span& span) {
    std::vector<zorv::ProfileEntry> entries;
    for (size_t i = span.begin; i < span.end; ++i)
        if (auto k = KeyOf(ini.lines[i].text))
            entries.push_back({std::string(*k), std::string(ValueOf(ini.lines[i].text))});
    return entries;
}

// The section's body made of entries, in the place it had (its blank
// separators kept), appended when new and removed when left empty; false
// when that is what the file has.
bool ReplaceSection(IniFile& ini, const std::string& name,
                    const std::vector<zorv::ProfileEntry>& entries) {
    std::vector<Line> body;
    for (const zorv::ProfileEntry& e : entries) {
        std::string key = OneLine(e.key.c_str());
        if (!key.empty()) body.push_back({key + "=" + OneLine(e.value.c_str())});
    }
    auto span = FindSection(ini, name);
    if (!span) {
        if (body.empty()) return false;
        if (!ini.lines.empty() && !TrimBlanks(ini.lines.back().text).empty())
            ini.lines.push_back({""});
        ini.lines.push_back({"[" + name + "]"});
        ini.lines.insert(ini.lines.end(), body.begin(), body.end());
        return true;
    }
    const auto at = [&](size_t i) { return ini.lines.begin() + static_cast<long>(i); };
    if (body.empty()) {
        ini.lines.erase(at(span->header), at(span->end));
        return true;
    }
    size_t last = span->end;
    while (last > span->begin && TrimBlanks(ini.lines[last - 1].text).empty())
        --last;
    const bool same = last - span->begin == body.size() &&
                      std::equal(body.begin(), body.end(), at(span->begin),
                                 [](const Line& a, const Line& b) { return a.text == b.text; });
    if (same) return false;
    ini.lines.erase(at(span->begin), at(last));
    ini.lines.insert(at(span->begin), body.begin(), body.end());
    return true;
}

} // namespace

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    if (!section || !file || !*file) return FALSE;
    std::string name = OneLine(section);
    std::optional<std::string> k = key ? std::optional(OneLine(key)) : std::nullopt;
    std::optional<std::string> v = value ? std::optional(OneLine(value)) : std::nullopt;
    if (name.empty() || (k && k->empty())) return FALSE;
    return Rewrite(file, [&](IniFile& ini) { return Change(ini, name, k, v); });
}

namespace zorv {

std::vector<ProfileEntry> ReadProfileSection(const char* file, const char* section) {
    if (!file || !section || Load(file) != Found::File) return {};
    const IniFile& ini = TheCache().ini;
    auto span = FindSection(ini, section);
    return span ? EntriesOf(ini, *span) : std::vector<ProfileEntry>{};
}

bool EditProfileSection(const char* file, const char* section,
                        const std::function<void(std::vector<ProfileEntry>&)>& edit) {
    if (!section || !file || !*file) return false;
    const std::string name = OneLine(section);
    if (name.empty()) return false;
    return Rewrite(file, [&](IniFile& ini) {
               auto span = FindSection(ini, name);
               std::vector<ProfileEntry> entries =
                   span ? EntriesOf(ini, *span) : std::vector<ProfileEntry>{};
               edit(entries);
               return ReplaceSection(ini, name, entries);
           }) != FALSE;
}

} // namespace zorv
