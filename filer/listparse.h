// Reading the text of a list file into entry names: no windows here, so
// the fuzzer and the tests can feed it any bytes.
#pragma once

#include "filer/entry.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::filer {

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
