#include "filer/listparse.h"

#include "common/encoding.h"
#include "common/files.h"
#include "common/lines.h"
#include "common/names.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/xspf.h"
#include "filer/filer.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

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

// The encodings a name that is not UTF-8 is tried in, in a list in
// encoding: that one, then the other of Shift-JIS and CP1252.
std::vector<Charset> WaysToRead(ListEncoding encoding) {
    const Charset other = encoding == Charset::Cp1252 ? Charset::ShiftJis : Charset::Cp1252;
    if (encoding == Charset::Utf8) return {other};
    return {encoding, other};
}

// A name too long for an entry, cut, that is written back as a bare line.
// Bytes that were in no encoding as a whole may be in one once cut, and
// would read so when written back: they are taken so now. Our own lists
// try Shift-JIS, other players' the ways of their encoding.
std::string CutLineName(std::string_view s, size_t max, bool playlist,
                        ListEncoding encoding = ListEncoding::Utf8) {
    std::string cut(CutName(s, max, playlist));
    if (IsValidUtf8(cut)) return cut;
    std::string converted;
    for (Charset way : playlist ? WaysToRead(encoding) : std::vector<Charset>{Charset::ShiftJis})
        if (ToUtf8(way, cut, converted)) return std::string(CutName(converted, max, playlist));
    return cut;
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

// "FileN=value", "TitleN=value" or "LengthN=value" of a PLS list: N and the
// value.
bool PlsLine(std::string_view line, std::string_view key, long& number, std::string_view& value) {
    const size_t n = key.size();
    if (line.size() < n + 2 || !SameNoCase(line.substr(0, n), key)) return false;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == n) return false;
    for (size_t k = n; k < eq; ++k)
        if (line[k] < '0' || line[k] > '9') return false;
    number = std::strtol(std::string(line.substr(n, eq - n)).c_str(), nullptr, 10);
    value = TrimBlanks(line.substr(eq + 1));
    return true;
}

// A length in seconds as M3U and PLS write it, in milliseconds; -1 for
// none or nonsense.
long Milliseconds(std::string_view text) {
    std::string digits(TrimBlanks(text));
    char* end = nullptr;
    long s = std::strtol(digits.c_str(), &end, 10);
    return end == digits.c_str() || s < 0 || s > 1000000000L ? -1 : s * 1000;
}

// Milliseconds as M3U and PLS write a length: whole seconds.
std::string SecondsText(long ms) {
    return std::to_string(ms < 0 ? -1 : ms / 1000);
}

// A title as kept: control characters (which no line could write back)
// become blanks.
std::string Title(std::string_view text) {
    std::string title(TrimBlanks(text));
    for (char& c : title)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return std::string(TrimBlanks(title));
}

// The names an M3U "#EXTENC:" line or a PLS "Encoding=" key gives the
// encodings this reader knows; the first is the one written.
struct EncodingName {
    ListEncoding encoding;
    const char* name;
};
constexpr EncodingName kEncodingNames[] = {
    {ListEncoding::Utf8, "UTF-8"},         {ListEncoding::Cp1252, "windows-1252"},
    {ListEncoding::Cp1252, "CP1252"},      {ListEncoding::Cp1252, "ISO-8859-1"},
    {ListEncoding::ShiftJis, "Shift_JIS"}, {ListEncoding::ShiftJis, "CP932"},
};

bool EncodingNamed(std::string_view name, ListEncoding& encoding) {
    for (const EncodingName& e : kEncodingNames)
        if (SameNoCase(TrimBlanks(name), e.name)) {
            encoding = e.encoding;
            return true;
        }
    return false;
}

const char* NameOfEncoding(ListEncoding encoding) {
    for (const EncodingName& e : kEncodingNames)
        if (e.encoding == encoding) return e.name;
    return "UTF-8";
}

enum class NameKind { Relative, Full, Stream };

// A file URI that names a file on this machine.
bool IsLocalFileUri(std::string_view value) {
    for (std::string_view local : {"file:///", "file://localhost/"})
        if (value.size() >= local.size() && SameNoCase(value.substr(0, local.size()), local))
            return true;
    return false;
}

// A playlist line's value as a name: file URIs decoded, a stream as it
// stands, '\' a separator in a name beside the list. False for what names
// nothing.
bool ValueName(std::string_view value, std::string& name, NameKind& kind) {
    if (FileUriPath(value, name)) {
        kind = NameKind::Full;
        return true;
    }
    // A local file whose name holds a line end is none a list can keep,
    // nor is its URI a stream.
    if (IsLocalFileUri(value)) return false;
    if (IsStream(value)) {
        name = std::string(value);
        kind = NameKind::Stream;
        return true;
    }
    name = std::string(value);
    if (IsPlaylistFullPath(value)) {
        kind = NameKind::Full;
        return true;
    }
    kind = NameKind::Relative;
    std::replace(name.begin(), name.end(), '\\', '/');
    // ".//a" is "./a", and a Windows name that begins with '\' is on the
    // root of a drive we do not have: no relative name begins with '/',
    // which would name a full path.
    size_t lead = 0;
    while (lead < name.size() && (name[lead] == '/' || name.compare(lead, 2, "./") == 0))
        lead += name[lead] == '/' ? 1 : 2;
    name.erase(0, lead);
    // A name beside the list that reads like a stream keeps its "./", so
    // that it is played, and written, as a file.
    if (IsUrl(name)) name.insert(0, "./");
    return !name.empty();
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
        if (lines_ == 1 && kind_ == ListKind::Qrt) {
            if (SameNoCase(TrimBlanks(raw), "#EXTM3U")) kind_ = ListKind::M3u;
            if (SameNoCase(TrimBlanks(raw), "[playlist]")) kind_ = ListKind::Pls;
        }
        if (kind_ == ListKind::Qrt)
            QrtLine(raw);
        else
            PlaylistLine(raw);
        if (list_.names.size() > LIST_ENTRIES_MAX) {
            why = "it has more than " + std::to_string(LIST_ENTRIES_MAX) + " entries";
            return false;
        }
        return true;
    }

    void Reserve(size_t bytes) { list_.names.reserve(bytes); }

    // An XSPF playlist, whole.
    bool Xspf(std::string_view bytes, std::string& why) {
        std::vector<XspfTrack> tracks;
        if (!ReadXspf(bytes, tracks, why)) return false;
        for (const XspfTrack& track : tracks) {
            if (list_.names.size() >= LIST_ENTRIES_MAX) {
                why = "it has more than " + std::to_string(LIST_ENTRIES_MAX) + " entries";
                return false;
            }
            std::string value = track.location, name;
            // A location beside the list is a relative URI: its bytes are
            // what its escapes say, in no encoding to guess.
            if (!FileUriPath(value, name) && !IsStream(value) &&
                !PercentDecoded(track.location, value))
                continue;
            NameKind kind = NameKind::Relative;
            if (!ValueName(value, name, kind)) continue;
            // What no list line could hold (a line end, the end of the
            // text) names nothing a list keeps.
            if (name.find_first_of(std::string_view("\n\x1a\0", 3)) != std::string::npos ||
                name.back() == '\r')
                continue;
            pending_.title = Title(track.title);
            pending_.milliseconds = track.milliseconds;
            Take(list_.names.size(), name, kind, 0);
        }
        return true;
    }

    ParsedList Finish() {
        if (kind_ != ListKind::Qrt) FinishPlaylist();
        if (kind_ == ListKind::Qrt && shiftJisLines_ > 0 && utf8Lines_ == 0 && rawLines_ == 0)
            list_.encoding = ListEncoding::ShiftJis;
        for (auto& [index, info] : infos_)
            if (!info.empty()) list_.infos.emplace_back(index, std::move(info));
        list_.kind = kind_;
        return std::move(list_);
    }

  private:
    // Our own lists, a line at a time: valid UTF-8 stays; else Shift-JIS
    // when it converts (into converted); else the bytes.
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

    void QrtLine(std::string_view raw) {
        std::string converted;
        std::string_view line = Decode(raw, converted);
        if (lines_ == 1 && line.substr(0, 3) == ":::") {
            list_.pathForm = PATH_FORM_BARE;
            return;
        }
        if (lines_ == 1) list_.pathForm = PATH_FORM_FULL;
        if (list_.pathForm == PATH_FORM_FULL && !IsFullPath(line)) return;
        // A line too long for an entry is cut once, never split into several.
        const size_t index = list_.names.size();
        if (line.size() <= ENTRY_NAME_MAX) {
            list_.names.push_back(line);
            // A name read in other bytes than its own is written back in them.
            if (line.data() != raw.data() || !IsValidUtf8(raw))
                infos_[index] = {"", -1, std::string(raw), list_.pathForm == PATH_FORM_BARE};
        } else {
            list_.names.push_back(CutLineName(line, ENTRY_NAME_MAX, false));
        }
    }

    // Other players' lists: the structure is ASCII, so lines are taken
    // apart as they come; a name that is not UTF-8 waits for the end, when
    // the file as a whole says which encoding it is in.
    void PlaylistLine(std::string_view raw) {
        std::string_view line = TrimBlanks(raw);
        long number = 0;
        std::string_view value;
        if (kind_ == ListKind::Pls) {
            if (PlsLine(line, "title", number, value)) plsInfo_[number].title = Title(value);
            if (PlsLine(line, "length", number, value))
                plsInfo_[number].milliseconds = Milliseconds(value);
            if (line.size() >= 9 && SameNoCase(line.substr(0, 9), "encoding="))
                declared_ = EncodingNamed(line.substr(9), declaredEncoding_);
            if (!PlsLine(line, "file", number, line)) return;
        } else if (line.size() >= 8 && SameNoCase(line.substr(0, 8), "#EXTENC:")) {
            declared_ = EncodingNamed(line.substr(8), declaredEncoding_);
            return;
        } else if (line.size() >= 8 && SameNoCase(line.substr(0, 8), "#EXTINF:")) {
            std::string_view rest = line.substr(8);
            size_t comma = rest.find(',');
            pending_.milliseconds = Milliseconds(rest.substr(0, comma));
            pending_.title = comma == std::string_view::npos ? "" : Title(rest.substr(comma + 1));
            return;
        }
        if (line.empty() || line[0] == '#') return;
        const size_t index = list_.names.size();
        std::string name;
        NameKind kind = NameKind::Relative;
        if (!IsValidUtf8(line)) {
            deferred_[index] = std::string(line);
        } else if (!ValueName(line, name, kind)) {
            return;
        }
        Take(index, name, kind, number);
    }

    void Take(size_t index, const std::string& name, NameKind kind, long number) {
        if (kind == NameKind::Full) anyFull_ = true;
        if (!pending_.empty()) infos_[index] = std::move(pending_);
        pending_ = EntryInfo{};
        order_.push_back({number, index});
        relative_.push_back(kind == NameKind::Relative);
        list_.names.push_back(name);
    }

    // A name that is not UTF-8, in the file's encoding; where exactly one
    // of the ways to read it names an existing file, that one.
    void Resolve(size_t index, const std::string& raw, Charset charset) {
        std::vector<std::string> ways;
        std::string converted;
        for (Charset c : WaysToRead(charset))
            if (ToUtf8(c, raw, converted)) ways.push_back(converted);
        ways.push_back(raw);
        std::string chosen, name;
        NameKind kind = NameKind::Relative, chosenKind = NameKind::Relative;
        int existing = 0;
        bool first = true;
        for (const std::string& way : ways) {
            if (!ValueName(way, name, kind)) continue;
            if (first) chosen = name, chosenKind = kind, first = false;
            const std::string path = kind == NameKind::Relative ? folder_ + "/" + name : name;
            if (kind != NameKind::Stream && PathExists(path) && ++existing == 1)
                chosen = name, chosenKind = kind;
        }
        if (existing > 1) ValueName(ways[0], chosen, chosenKind);
        resolved_[index] = chosen;
        relative_[index] = chosenKind == NameKind::Relative;
        if (chosenKind == NameKind::Full) anyFull_ = true;
        infos_[index].bytes = raw;
        infos_[index].bytesRelative = chosenKind == NameKind::Relative;
    }

    void FinishPlaylist() {
        if (kind_ == ListKind::Pls) {
            std::stable_sort(order_.begin(), order_.end(), [](const Ordered& a, const Ordered& b) {
                return a.number < b.number;
            });
            for (const auto& [number, info] : plsInfo_)
                for (const Ordered& o : order_)
                    if (o.number == number) {
                        infos_[o.index].title = info.title;
                        infos_[o.index].milliseconds = info.milliseconds;
                    }
        }
        // The names and titles that are not UTF-8 say together which
        // encoding the list is in, unless it says so itself: a list of
        // plain names may still have accented titles.
        std::vector<std::string> lines;
        for (const auto& [index, raw] : deferred_)
            lines.push_back(raw);
        for (const auto& [index, info] : infos_)
            if (!IsValidUtf8(info.title)) lines.push_back(info.title);
        if (declared_ || !lines.empty())
            list_.encoding = declared_ ? declaredEncoding_ : GuessLegacyCharset(lines);
        for (const auto& [index, raw] : deferred_)
            Resolve(index, raw, list_.encoding);
        for (auto& [index, info] : infos_) {
            std::string converted;
            if (!IsValidUtf8(info.title) && ToUtf8(list_.encoding, info.title, converted))
                info.title = converted;
        }
        EntryNames names;
        std::map<size_t, EntryInfo> infos;
        for (const Ordered& o : order_) {
            const size_t k = o.index;
            auto found = resolved_.find(k);
            // A line that no reading of its bytes makes a name of.
            if (found != resolved_.end() && found->second.empty()) continue;
            std::string name =
                found != resolved_.end() ? found->second : std::string(list_.names[k]);
            if (anyFull_ && relative_[k]) name = folder_ + "/" + name;
            // A full name that is not UTF-8 is written as a file URI,
            // which keeps its bytes; a share's (\\server\...) is written as
            // it stands, and a cut one reads back in the list's encoding.
            const bool uri = anyFull_ && (name[0] == '/' || IsDrivePath(name));
            std::string kept = uri || name.size() <= ENTRY_NAME_MAX
                                   ? std::string(CutName(name, ENTRY_NAME_MAX, true))
                                   : CutLineName(name, ENTRY_NAME_MAX, true, list_.encoding);
            auto info = infos_.find(k);
            if (info != infos_.end()) {
                infos[names.size()] = info->second;
                // A cut name no longer is the bytes it was read as.
                if (kept != name) infos[names.size()].bytes.clear();
            }
            names.push_back(kept);
        }
        if (!names.empty()) list_.pathForm = anyFull_ ? PATH_FORM_FULL : PATH_FORM_BARE;
        list_.names = std::move(names);
        infos_ = std::move(infos);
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
    // By entry index, for the few entries that have them: what the list
    // says beside the name, names waiting for the file's encoding, and the
    // names they became.
    std::map<size_t, EntryInfo> infos_;
    std::map<size_t, std::string> deferred_, resolved_;
    std::map<long, EntryInfo> plsInfo_;
    EntryInfo pending_; // from "#EXTINF", for the next entry
    bool declared_ = false;
    ListEncoding declaredEncoding_ = ListEncoding::Utf8;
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
    if (HasExtension(path, "xspf")) return ListKind::Xspf;
    return ListKind::Qrt;
}

bool IsListName(std::string_view path) {
    return HasExtension(path, "qrt") || KindOfListName(path) != ListKind::Qrt;
}

bool IsStream(std::string_view name) {
    return IsUrl(name) && !IsDrivePath(name);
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
    if (kind == ListKind::Xspf)
        return parser.Xspf(bytes, why) ? parser.Finish()
                                       : ParsedList{currentForm, {}, ListEncoding::Utf8, kind, {}};
    LinesResult r = SplitLines(
        bytes, LIST_LINE_MAX, [&](std::string_view line) { return parser.Line(line, why); }, why);
    if (r != LinesResult::Read) return ParsedList{currentForm, {}, ListEncoding::Utf8, kind, {}};
    return parser.Finish();
}

bool ReadListFile(const std::string& path, std::string_view folder, int currentForm,
                  ParsedList& list, std::string& why, const std::function<void()>& meanwhile) {
    ListParser parser(currentForm, KindOfListName(path), folder);
    if (KindOfListName(path) == ListKind::Xspf) {
        // XML is read whole: a list a person keeps is far below this.
        constexpr uintmax_t kMost = 256u << 20;
        std::error_code error;
        std::string bytes;
        if (std::filesystem::is_regular_file(path, error) &&
            std::filesystem::file_size(path, error) > kMost) {
            why = "it is too large for a list";
            return false;
        }
        if (!ReadRegularFile(path.c_str(), bytes)) {
            why = "cannot be read (" + std::string(std::strerror(errno)) + ")";
            return false;
        }
        if (meanwhile) meanwhile();
        if (!parser.Xspf(bytes, why)) return false;
        list = parser.Finish();
        return true;
    }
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

// The bytes an entry's name was read as, where they are a name of the form
// being written; else empty.
const std::string& BytesAsRead(const ListItem& item, bool relative) {
    static const std::string none;
    return item.info.bytesRelative == relative ? item.info.bytes : none;
}

// Names written to our own list: as read; back in CP932 for a list that
// came so from Windows, when every name still converts; otherwise UTF-8.
std::string QrtText(const std::vector<ListItem>& items, bool relative, ListEncoding encoding) {
    std::string head = relative ? std::string(LIST_HEADER) + LINE_END : std::string();
    if (encoding == ListEncoding::ShiftJis) {
        std::string text = head, converted;
        bool all = true;
        for (const ListItem& item : items) {
            const std::string& read = BytesAsRead(item, relative);
            if (!read.empty())
                converted = read;
            else if (!(all = Utf8ToShiftJis(item.name, converted)))
                break;
            text += converted + LINE_END;
        }
        if (all) return text;
    }
    std::string text = head;
    for (const ListItem& item : items) {
        const std::string& read = BytesAsRead(item, relative);
        text += (read.empty() ? item.name : read) + LINE_END;
    }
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
    if (IsStream(name)) return name;
    if (name[0] == '/') relative = false;
    // A byte that a read of the line would trim off its ends.
    auto blank = [](char c) { return TrimBlanks(std::string_view(&c, 1)).empty(); };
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

// Text in the list's encoding where it converts to bytes that cannot be
// taken for UTF-8 (which a reader would take them for); else as it is.
std::string InEncoding(const std::string& text, ListEncoding encoding) {
    std::string converted;
    if (encoding == ListEncoding::Utf8 || !FromUtf8(encoding, text, converted)) return text;
    return converted == text || !IsValidUtf8(converted) ? converted : text;
}

// A playlist entry's name line: the bytes it was read as, else the name,
// in the list's encoding.
std::string PlaylistLineOf(const ListItem& item, bool relative, ListEncoding encoding) {
    const std::string& read = BytesAsRead(item, relative);
    return read.empty() ? InEncoding(PlaylistName(item.name, relative), encoding) : read;
}

// M3U: UTF-8 (or the encoding it was read in) and the extended header; a
// title or length goes on an #EXTINF line before its name. An empty name
// has no line in this form.
std::string M3uText(const std::vector<ListItem>& items, bool relative, ListEncoding encoding) {
    std::string text = std::string(M3U_HEADER) + M3U_LINE_END;
    // A list in another encoding says which, so that it reads back the same.
    if (encoding != ListEncoding::Utf8)
        text += std::string("#EXTENC:") + NameOfEncoding(encoding) + M3U_LINE_END;
    for (const ListItem& item : items) {
        if (item.name.empty()) continue;
        if (!item.info.title.empty() || item.info.milliseconds >= 0)
            text += "#EXTINF:" + SecondsText(item.info.milliseconds) + "," +
                    InEncoding(item.info.title, encoding) + M3U_LINE_END;
        text += PlaylistLineOf(item, relative, encoding) + M3U_LINE_END;
    }
    return text;
}

// PLS, for a name that asks for it: read back as it was written.
std::string PlsText(const std::vector<ListItem>& items, bool relative, ListEncoding encoding) {
    std::string text = "[playlist]\n";
    if (encoding != ListEncoding::Utf8)
        text += std::string("Encoding=") + NameOfEncoding(encoding) + "\n";
    int n = 0;
    for (const ListItem& item : items) {
        if (item.name.empty()) continue;
        const std::string number = std::to_string(++n);
        text += "File" + number + "=" + PlaylistLineOf(item, relative, encoding) + "\n";
        if (!item.info.title.empty())
            text += "Title" + number + "=" + InEncoding(item.info.title, encoding) + "\n";
        if (item.info.milliseconds >= 0)
            text += "Length" + number + "=" + SecondsText(item.info.milliseconds) + "\n";
    }
    return text + "NumberOfEntries=" + std::to_string(n) + "\nVersion=2\n";
}

// XSPF: a Linux path as a file URI; a stream as it stands; a name beside
// the list, and a Windows path (which no URI here could name), as a
// relative URI, behind "./" where it would read as a full path.
std::string XspfLocation(const std::string& name, bool relative) {
    if (IsStream(name)) return name;
    if (!name.empty() && name[0] == '/') return "file://" + PercentEncoded(name);
    const bool guard = relative && IsPlaylistFullPath(name);
    return (guard ? "./" : "") + PercentEncoded(name);
}

std::string XspfText(const std::vector<ListItem>& items, bool relative) {
    std::vector<XspfTrack> tracks;
    for (const ListItem& item : items)
        if (!item.name.empty())
            tracks.push_back(
                {XspfLocation(item.name, relative), item.info.title, item.info.milliseconds});
    return WriteXspf(tracks);
}

} // namespace

std::string ListText(const std::vector<ListItem>& items, ListKind kind, bool relative,
                     ListEncoding encoding) {
    return kind == ListKind::M3u    ? M3uText(items, relative, encoding)
           : kind == ListKind::Pls  ? PlsText(items, relative, encoding)
           : kind == ListKind::Xspf ? XspfText(items, relative)
                                    : QrtText(items, relative, encoding);
}

} // namespace zorv::filer
