#include "common/profile.h"

#include "common/files.h"
#include "common/paths.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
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
    if (!file || !section || !key || !zorv::ReadRegularFile(file, bytes)) return std::nullopt;
    IniFile ini = Parse(bytes);
    auto span = FindSection(ini, section);
    if (!span) return std::nullopt;
    auto at = FindKey(ini, *span, key);
    if (!at) return std::nullopt;
    return std::string(ValueOf(ini.lines[*at].text));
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

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    if (!section || !file || !*file) return FALSE;
    zorv::FolderLock lock(file);
    if (lock.held()) zorv::RemoveStaleTemporaries(file);

    std::string bytes;
    bool existed = zorv::ReadRegularFile(file, bytes);
    IniFile ini = Parse(bytes);
    unsigned mode = existed ? zorv::PermissionsOf(file, 0644) : 0644;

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
    return zorv::ReplaceFileAtomically(file, Serialise(ini), mode) ? TRUE : FALSE;
}
