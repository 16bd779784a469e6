// One entry of the playlist as the list box holds it: a two-byte mark, a
// blank, then the name (a bare name or a full path), with its NUL in one
// FILER_PATH_SIZE buffer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorv::filer {

// Entry marks (bytes 0-1 of an entry text).
constexpr const char* MARK_CURRENT = "->";
constexpr const char* MARK_FAILED = "x ";
constexpr const char* MARK_PLAIN = "  ";

constexpr size_t ENTRY_SIZE = 1024;                       // the whole text with its NUL
constexpr size_t ENTRY_MARK_SIZE = 2;                     // the mark
constexpr size_t ENTRY_PREFIX_SIZE = ENTRY_MARK_SIZE + 1; // the mark and the blank
constexpr size_t ENTRY_NAME_MAX = ENTRY_SIZE - ENTRY_PREFIX_SIZE - 1;

// The text of a new entry for name: the plain mark, the blank, the name.
std::string NewEntryText(std::string_view name);
// The same text with its NUL at the end of texts, where many entries lie
// one after another (for AddListBoxStrings).
void AppendNewEntryText(std::string& texts, std::string_view name);

// The name part of an entry text ("" when it has none).
std::string_view EntryName(std::string_view text);

// What a list says of an entry beside its name: the title and length
// another player wrote for it, and the bytes the name was read as where
// they are not its own (a list in another encoding), so that a save writes
// back what it read.
struct EntryInfo {
    std::string title;
    long milliseconds = -1; // none written
    std::string bytes;
    bool bytesRelative = false; // bytes is a name beside the list
    bool empty() const { return title.empty() && milliseconds < 0 && bytes.empty(); }
};

// The counter under the list: "current / count", three digits at least.
std::string CounterText(int current, int count);

} // namespace zorv::filer
