#include "filer/listparse.h"

#include "common/encoding.h"
#include "common/lines.h"
#include "common/names.h"
#include "common/paths.h"
#include "common/text.h"
#include "filer/filer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace zorv::filer {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// Cuts s to max bytes without splitting a UTF-8 character. What the cut
// leaves at the end must stay there when the name is written and read
// again: no CR (a line end), and for a playlist no blank either (its
// lines are trimmed).
std::string_view CutName(std::string_view s, size_t max, bool playlist) {
    if (s.size() <= max) return s;
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    while (n > 0 && (s[n - 1] == '\r' || (playlist && (s[n - 1] == ' ' || s[n - 1] == '\t'))))
        --n;
    return s.substr(0, n);
}

// A name too long for an entry, cut, that is written back as a bare line.
// Bytes that were neither UTF-8 nor Shift-JIS as a whole may be Shift-JIS
// once cut, and would read so when written back: they are taken so now.
std::string CutLineName(std::string_view s, size_t max, bool playlist) {
    std::string cut(CutName(s, max, playlist));
    if (IsValidUtf8(cut)) return cut;
    std::string converted = ShiftJisToUtf8(cut);
    return converted == cut ? cut : std::string(CutName(converted, max, playlist));
}

// Eight bytes at a time: most lines of most lists are ASCII.
bool IsAscii(std::string_view s) {
    constexpr uint64_t kHigh = 0x8080808080808080u;
    size_t k = 0;
    for (; k + 8 <= s.size(); k += 8) {
        uint64_t word;
        std::memcpy(&word, s.data() + k, 8);
        if (word & kHigh) return false;
    }
    for (; k < s.size(); ++k)
        if (s[k] & 0x80) return false;
    return true;
}

// A full path in another player's list: a Linux path, a drive path or a
// share. Our own lists take any second byte ':' for a drive; in these "1:x"
// or "::x" is a name beside the list.
bool IsPlaylistFullPath(std::string_view line) {
    if (!line.empty() && line[0] == '/') return true;
    return IsDrivePath(line) || (line.size() >= 2 && line[0] == '\\' && line[1] == '\\');
}

// "FileN=value" of a PLS list: N and the value.
bool PlsFileLine(std::string_view line, long& number, std::string_view& value) {
    if (line.size() < 6 || !SameNoCase(line.substr(0, 4), "file")) return false;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 4) return false;
    for (size_t k = 4; k < eq; ++k)
        if (line[k] < '0' || line[k] > '9') return false;
    number = std::strtol(std::string(line.substr(4, eq - 4)).c_str(), nullptr, 10);
    value = TrimBlanks(line.substr(eq + 1));
    return true;
}

// One list, fed a line at a time, keeping only what becomes an entry.
class ListParser {
  public:
    ListParser(int currentForm, ListKind kind, std::string_view folder)
        : kind_(kind), folder_(folder) {
        list_.pathForm = currentForm;
    }

    bool Line(std::string_view raw, std::string& why) {
        if (++lines_ > LIST_LINES_MAX) {
            why = "it has more than " + std::to_string(LIST_LINES_MAX) + " lines";
            return false;
        }
        if (lines_ == 1 && raw.substr(0, UTF8_BOM.size()) == UTF8_BOM)
            raw.remove_prefix(UTF8_BOM.size());
        // A line end doubled on its way ("\r\r\n"), or a last line that ends
        // in CR, leaves no CR on the name: no form could write it back.
        while (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        std::string converted;
        std::string_view line = Decode(raw, converted);
        if (lines_ == 1 && kind_ == ListKind::Qrt) {
            if (SameNoCase(TrimBlanks(line), "#EXTM3U")) kind_ = ListKind::M3u;
            if (SameNoCase(TrimBlanks(line), "[playlist]")) kind_ = ListKind::Pls;
        }
        if (kind_ == ListKind::Qrt)
            QrtLine(line);
        else
            PlaylistLine(line);
        if (list_.names.size() > LIST_ENTRIES_MAX) {
            why = "it has more than " + std::to_string(LIST_ENTRIES_MAX) + " entries";
            return false;
        }
        return true;
    }

    void Reserve(size_t bytes) { list_.names.reserve(bytes); }

    ParsedList Finish() {
        if (kind_ == ListKind::Pls) {
            std::stable_sort(order_.begin(), order_.end(), [](const Ordered& a, const Ordered& b) {
                return a.number < b.number;
            });
            EntryNames names;
            std::vector<char> relative;
            for (const Ordered& o : order_) {
                names.push_back(list_.names[o.index]);
                relative.push_back(relative_[o.index]);
            }
            list_.names = std::move(names);
            relative_ = std::move(relative);
        }
        if (kind_ != ListKind::Qrt && !list_.names.empty()) {
            list_.pathForm = anyFull_ ? PATH_FORM_FULL : PATH_FORM_BARE;
            EntryNames names;
            for (size_t k = 0; k < list_.names.size(); ++k) {
                std::string name(list_.names[k]);
                if (anyFull_ && relative_[k]) name = folder_ + "/" + name;
                // A full name that is not UTF-8 is written as a file URI,
                // which keeps its bytes.
                if (anyFull_ || name.size() <= ENTRY_NAME_MAX)
                    names.push_back(CutName(name, ENTRY_NAME_MAX, true));
                else
                    names.push_back(CutLineName(name, ENTRY_NAME_MAX, true));
            }
            list_.names = std::move(names);
        }
        if (shiftJisLines_ > 0 && utf8Lines_ == 0 && rawLines_ == 0)
            list_.encoding = ListEncoding::ShiftJis;
        list_.kind = kind_;
        return std::move(list_);
    }

  private:
    // Valid UTF-8 stays; else Shift-JIS when it converts (into converted);
    // else the bytes.
    std::string_view Decode(std::string_view raw, std::string& converted) {
        if (IsAscii(raw)) return raw;
        if (IsValidUtf8(raw)) {
            ++utf8Lines_;
            return raw;
        }
        converted = ShiftJisToUtf8(std::string(raw));
        if (converted != raw) {
            ++shiftJisLines_;
            return converted;
        }
        ++rawLines_;
        return raw;
    }

    void QrtLine(std::string_view line) {
        if (lines_ == 1 && line.substr(0, 3) == ":::") {
            list_.pathForm = PATH_FORM_BARE;
            return;
        }
        if (lines_ == 1) list_.pathForm = PATH_FORM_FULL;
        if (list_.pathForm == PATH_FORM_FULL && !IsFullPath(line)) return;
        // A line too long for an entry is cut once, never split into several.
        if (line.size() <= ENTRY_NAME_MAX)
            list_.names.push_back(line);
        else
            list_.names.push_back(CutLineName(line, ENTRY_NAME_MAX, false));
    }

    void PlaylistLine(std::string_view line) {
        line = TrimBlanks(line);
        long number = 0;
        if (kind_ == ListKind::Pls) {
            std::string_view value;
            if (!PlsFileLine(line, number, value)) return;
            line = value;
        }
        if (line.empty() || line[0] == '#') return;
        std::string name;
        bool relative = false;
        if (FileUriPath(line, name)) {
        } else if (IsUrl(line)) {
            return; // a stream, not a file
        } else if (IsPlaylistFullPath(line)) {
            name = std::string(line);
        } else {
            relative = true;
            name = std::string(line);
            std::replace(name.begin(), name.end(), '\\', '/');
            // ".//a" is "./a", and a Windows name that begins with '\' is on
            // the root of a drive we do not have: no relative name begins
            // with '/', which would name a full path.
            size_t lead = 0;
            while (lead < name.size() && (name[lead] == '/' || name.compare(lead, 2, "./") == 0))
                lead += name[lead] == '/' ? 1 : 2;
            name.erase(0, lead);
            if (name.empty()) return;
            // A name beside the list that reads like a stream keeps its
            // "./", so that it is played, and written, as a file.
            if (IsUrl(name)) name.insert(0, "./");
        }
        if (!relative) anyFull_ = true;
        order_.push_back({number, list_.names.size()});
        relative_.push_back(relative);
        list_.names.push_back(name);
    }

    struct Ordered {
        long number;
        size_t index;
    };

    ParsedList list_;
    ListKind kind_;
    std::string folder_;
    size_t lines_ = 0;
    size_t utf8Lines_ = 0, shiftJisLines_ = 0, rawLines_ = 0;
    // Playlists: which names are relative, and the PLS numbering.
    std::vector<char> relative_;
    std::vector<Ordered> order_;
    bool anyFull_ = false;
};

// The room a list file's names take as entries: its size, and a little
// more for the entries' marks, up to what a list can hold in a sane file.
size_t ReservedFor(const std::string& path) {
    constexpr uintmax_t kMost = 64u << 20;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return 0;
    const uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<size_t>(std::min(size + size / 4, kMost));
}

} // namespace

ListKind KindOfListName(std::string_view path) {
    if (HasExtension(path, "m3u") || HasExtension(path, "m3u8")) return ListKind::M3u;
    if (HasExtension(path, "pls")) return ListKind::Pls;
    return ListKind::Qrt;
}

bool IsListName(std::string_view path) {
    return HasExtension(path, "qrt") || KindOfListName(path) != ListKind::Qrt;
}

bool IsFullPath(std::string_view line) {
    if (!line.empty() && line[0] == '/') return true;
    return IsWindowsPath(line);
}

bool IsWindowsPath(std::string_view line) {
    if (line.size() >= 2 && line[1] == ':') return true;
    return line.size() >= 2 && line[0] == '\\' && line[1] == '\\';
}

std::string ListNamePart(std::string_view path) {
    if (!IsWindowsPath(path)) return FileNamePart(path);
    size_t sep = path.find_last_of("/\\");
    return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

ParsedList ParseListText(std::string_view bytes, int currentForm, ListKind kind,
                         std::string_view folder) {
    ListParser parser(currentForm, kind, folder);
    std::string why;
    LinesResult r = SplitLines(
        bytes, LIST_LINE_MAX, [&](std::string_view line) { return parser.Line(line, why); }, why);
    if (r != LinesResult::Read) return ParsedList{currentForm, {}, ListEncoding::Utf8, kind};
    return parser.Finish();
}

bool ReadListFile(const std::string& path, std::string_view folder, int currentForm,
                  ParsedList& list, std::string& why, const std::function<void()>& meanwhile) {
    ListParser parser(currentForm, KindOfListName(path), folder);
    parser.Reserve(ReservedFor(path));
    size_t lines = 0;
    LinesResult r = ReadLines(
        path, LIST_LINE_MAX,
        [&](std::string_view line) {
            if (meanwhile && ++lines % LIST_LINES_BETWEEN_CALLS == 0) meanwhile();
            return parser.Line(line, why);
        },
        why);
    if (r == LinesResult::CannotOpen) why = "cannot be read (" + why + ")";
    if (r != LinesResult::Read) return false;
    list = parser.Finish();
    return true;
}

// ---------------------------------------------------------------- writing

namespace {

constexpr const char* LIST_HEADER = ":::LIST";
constexpr const char* LINE_END = "\r\n";
constexpr const char* M3U_HEADER = "#EXTM3U";
constexpr const char* M3U_LINE_END = "\n";

// Names written to our own list: back in CP932 for a list that came so from
// Windows, when every name still converts; otherwise UTF-8.
std::string QrtText(const std::vector<std::string>& names, bool relative, ListEncoding encoding) {
    std::string head = relative ? std::string(LIST_HEADER) + LINE_END : std::string();
    if (encoding == ListEncoding::ShiftJis) {
        std::string text = head, converted;
        bool all = true;
        for (const std::string& name : names) {
            if (!(all = Utf8ToShiftJis(name, converted))) break;
            text += converted + LINE_END;
        }
        if (all) return text;
    }
    std::string text = head;
    for (const std::string& name : names)
        text += name + LINE_END;
    return text;
}

// A name as a playlist line. A relative one goes behind "./" when it would
// read as a comment, a stream, a full path or lose its leading blanks; a
// full one that would read as a stream ("C://x"), lose blanks at its ends,
// hold 0x1A (which ends a list) or bytes that are not UTF-8 (which a line
// would read as Shift-JIS) goes as a file URI.
std::string PlaylistName(const std::string& name, bool relative) {
    // A stream is written as it was read; a full path in a relative list
    // (from a dropped folder) as a full path.
    if (IsUrl(name) && !IsDrivePath(name)) return name;
    if (name[0] == '/') relative = false;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    const bool utf8 = IsValidUtf8(name);
    // In a Linux name a colon is escaped: "/C:" would read as a drive.
    const bool local = name[0] == '/';
    auto keep = [utf8, local](char c) {
        auto byte = static_cast<unsigned char>(c);
        return c != '%' && c != ' ' && byte >= 0x20 && (utf8 || byte < 0x80) &&
               !(local && c == ':');
    };
    bool odd = blank(name.front()) || blank(name.back()) ||
               name.find('\x1a') != std::string::npos || !utf8;
    if (!relative && (local || IsDrivePath(name)) && (IsUrl(name) || odd)) {
        std::string uri = local ? "file://" : "file:///";
        char hex[4];
        for (char c : name) {
            if (keep(c)) {
                uri += c;
                continue;
            }
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            uri += hex;
        }
        return uri;
    }
    bool guard =
        relative && (name[0] == '#' || blank(name[0]) || IsPlaylistFullPath(name) || IsUrl(name));
    return guard ? "./" + name : name;
}

// M3U8: UTF-8 and the extended header. An empty name has no line in this
// form.
std::string M3uText(const std::vector<std::string>& names, bool relative) {
    std::string text = std::string(M3U_HEADER) + M3U_LINE_END;
    for (const std::string& name : names)
        if (!name.empty()) text += PlaylistName(name, relative) + M3U_LINE_END;
    return text;
}

// PLS, for a name that asks for it: read back as it was written.
std::string PlsText(const std::vector<std::string>& names, bool relative) {
    std::string text = "[playlist]\n";
    int n = 0;
    for (const std::string& name : names)
        if (!name.empty())
            text += "File" + std::to_string(++n) + "=" + PlaylistName(name, relative) + "\n";
    return text + "NumberOfEntries=" + std::to_string(n) + "\nVersion=2\n";
}

} // namespace

std::string ListText(const std::vector<std::string>& names, ListKind kind, bool relative,
                     ListEncoding encoding) {
    return kind == ListKind::M3u   ? M3uText(names, relative)
           : kind == ListKind::Pls ? PlsText(names, relative)
                                   : QrtText(names, relative, encoding);
}

} // namespace zorv::filer
