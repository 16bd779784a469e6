// Reading a text file line by line in bounded memory, for files a person
// chose, dropped or named: whatever they hold (a movie picked by mistake, a
// gigabyte of line feeds), the reader keeps one line at a time and stops as
// soon as the file is plainly not text of lines.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zorv {

enum class LinesResult {
    Read,       // every line up to the end (or to a 0x1A) was handed on
    CannotOpen, // missing, unreadable, or not a regular file
    NotText,    // binary data, or a line longer than the limit
    Stopped,    // the line handler gave up
};

// Hands each line of the regular file at path to onLine, which returns
// false to stop. A line ends at LF; a CR right before the LF belongs to the
// line end; a last line without a line end counts. A 0x1A ends the text. A
// NUL byte, or a line of more than maxLine bytes, gives NotText at once.
// why receives a short reason for anything but Read (errno's text for
// CannotOpen). A FIFO or device is refused rather than waited on.
LinesResult ReadLines(const std::string& path, size_t maxLine,
                      const std::function<bool(std::string_view line)>& onLine, std::string& why);

// The same rules over bytes already in memory (tests, the fuzzer).
LinesResult SplitLines(std::string_view bytes, size_t maxLine,
                       const std::function<bool(std::string_view line)>& onLine, std::string& why);

} // namespace zorv
