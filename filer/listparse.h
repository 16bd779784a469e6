// Reading the text of a list file into entry names: no windows here, so
// the fuzzer and the tests can feed it any bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::filer {

// An entry is three mark bytes, the name and a NUL in one 1024-byte buffer.
constexpr size_t ENTRY_NAME_MAX = 1024 - 4;

struct ParsedList {
    int pathForm;                   // PATH_FORM_BARE or PATH_FORM_FULL
    std::vector<std::string> names; // UTF-8, each at most ENTRY_NAME_MAX bytes
};

// A ":::" first line makes a relative list of bare names; any other first
// line an absolute one, whose lines count only when they look like full
// paths. A file with no lines keeps currentForm. Text that is not UTF-8 is
// read as Shift-JIS (lists made on Japanese Windows systems).
ParsedList ParseListText(std::string_view bytes, int currentForm);

// A Linux path, a drive path ("C:...") or a share ("\\server...").
bool IsFullPath(std::string_view line);

} // namespace zorv::filer
