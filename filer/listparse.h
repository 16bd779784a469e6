// Reading list files into entry names: no windows here, so the fuzzer and
// the tests can feed it any bytes.
#pragma once

#include "common/encoding.h"
#include "filer/entry.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorv::filer {

// The kinds of list the filer reads: its own, and those of other players.
enum class ListKind { Qrt, M3u, Pls, Xspf };

// How the names of a list were written. Ours: CP932 when every line that
// is not ASCII was Shift-JIS from a Windows system, UTF-8 otherwise. Other
// players': UTF-8, or the one of Shift-JIS and CP1252 the file's names that
// are not UTF-8 are in.
using ListEncoding = Charset;

// The names of a list held as the texts of new entries (NewEntryText), one
// after another in one block, each with its NUL: the block goes to the list
// box as it lies, and a million names are two allocations, not a million.
// No name holds a NUL (no list line does).
class EntryNames {
  public:
    size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    // Name k, without the entry's mark and blank.
    std::string_view operator[](size_t k) const {
        const size_t at = starts_[k] + ENTRY_PREFIX_SIZE;
        const size_t end = k + 1 < starts_.size() ? starts_[k + 1] : texts_.size();
        return {texts_.data() + at, end - at - 1};
    }
    void push_back(std::string_view name) {
        starts_.push_back(texts_.size());
        AppendNewEntryText(texts_, name);
    }
    // Every entry text with its NUL, one after another.
    const char* texts() const { return texts_.data(); }
    // Room for names taking about bytes, so the block is not copied as it grows.
    void reserve(size_t bytes) { texts_.reserve(bytes); }

    class Iterator {
      public:
        Iterator(const EntryNames& names, size_t k) : names_(&names), k_(k) {}
        std::string_view operator*() const { return (*names_)[k_]; }
        Iterator& operator++() {
            ++k_;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return k_ != o.k_; }

      private:
        const EntryNames* names_;
        size_t k_;
    };
    Iterator begin() const { return {*this, 0}; }
    Iterator end() const { return {*this, size()}; }

  private:
    std::string texts_;
    std::vector<size_t> starts_;
};

struct ParsedList {
    int pathForm;     // PATH_FORM_BARE or PATH_FORM_FULL
    EntryNames names; // each at most ENTRY_NAME_MAX bytes
    ListEncoding encoding = ListEncoding::Utf8;
    // What it was read as: the kind asked for, or the one its first line
    // names.
    ListKind kind = ListKind::Qrt;
    // By entry index, ascending, for the entries that have any.
    std::vector<std::pair<size_t, EntryInfo>> infos;
};

// A list holds at most this many entries, and no line of it is longer than
// LIST_LINE_MAX bytes: anything beyond is not a list a person keeps.
constexpr size_t LIST_ENTRIES_MAX = 1000000;
constexpr size_t LIST_LINES_MAX = 4 * LIST_ENTRIES_MAX;
constexpr size_t LIST_LINE_MAX = 8 * ENTRY_SIZE;

// The kind by the name's extension (.m3u, .m3u8, .pls, .xspf; anything
// else is ours); a first line "#EXTM3U" or "[playlist]" decides for a file
// named otherwise.
ListKind KindOfListName(std::string_view path);
// True for the extensions of every kind of list (.QRT among them).
bool IsListName(std::string_view path);

// Ours: a ":::" first line makes a relative list of bare names; any other
// first line an absolute one, whose lines count only when they look like
// full paths. A file with no lines keeps currentForm.
// Each line is read as UTF-8 when it is that, else as Shift-JIS when it
// converts, else as its bytes.
// M3U and PLS: comments are skipped, file:// URIs decoded, streams kept as
// they stand, titles and lengths kept (#EXTINF, TitleN, LengthN); names
// relative to folder (the list's own, '\' taken as a separator) make a
// relative list while every entry is one or a stream, else every entry
// becomes a full path. Names that are not UTF-8 are read in the encoding
// the file's such names share (GuessLegacyCharset), or the way that names
// an existing file where only one does.
// XSPF: each track's first location (a file URI, a stream, or a path
// beside the list), title and duration; what is no XSPF is refused.
// A UTF-8 byte order mark is skipped.
ParsedList ParseListText(std::string_view bytes, int currentForm, ListKind kind = ListKind::Qrt,
                         std::string_view folder = "");

// Reads the list file at path the same way, line by line in bounded
// memory. False, with why, when it cannot be read or is plainly not a list
// (binary data, an overlong line, too many lines); the list is then
// unchanged by the caller.
// meanwhile is called every LIST_LINES_BETWEEN_CALLS lines, so that a long
// read can let the window answer other processes.
constexpr size_t LIST_LINES_BETWEEN_CALLS = 32768;
bool ReadListFile(const std::string& path, std::string_view folder, int currentForm,
                  ParsedList& list, std::string& why, const std::function<void()>& meanwhile = {});

// One entry to write: its name, and what the list said of it (its bytes
// are written for the name where they are a name of the same form).
struct ListItem {
    std::string name;
    EntryInfo info;
};

// The text of a list of these entries in the kind's own form, which
// ParseListText reads back as the same entries: ours with its ":::LIST"
// first line when relative, in CP932 for a list that came so from Windows
// while every name converts, else UTF-8; M3U (titles and lengths in
// #EXTINF); PLS; XSPF. Names are written in the bytes they were read as, new
// ones in UTF-8; titles in the list's encoding where they convert.
std::string ListText(const std::vector<ListItem>& items, ListKind kind, bool relative,
                     ListEncoding encoding);

// A stream ("http://..."): a URL whose scheme is more than a drive letter.
bool IsStream(std::string_view name);
// A Linux path, a drive path ("C:...") or a share ("\\server...").
bool IsFullPath(std::string_view line);
// A drive path or a share: written on Windows, where '\' separates.
bool IsWindowsPath(std::string_view line);
// The name after the last separator: '/', and '\' too in a Windows path.
std::string ListNamePart(std::string_view path);

} // namespace zorv::filer
