// Splitting a path at its last separator, aware of multibyte characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorv {

// UTF-8 (Linux, separator '/') or Shift-JIS (code page 932, separator '\',
// lead bytes 0x81-0x9F and 0xE0-0xFC: the byte after a lead byte is never
// a separator).
enum class CodePage { Utf8, ShiftJis };

constexpr char SeparatorOf(CodePage cp) {
    return cp == CodePage::ShiftJis ? '\\' : '/';
}

// Index of the last separator of path, or npos. Shift-JIS steps over
// double-byte characters.
size_t LastSeparator(std::string_view path, CodePage cp = CodePage::Utf8);
// Index of the first occurrence of c outside double-byte characters, or npos.
size_t FindChar(std::string_view path, char c, CodePage cp = CodePage::Utf8);

// The bytes after / before the last separator. A path with no separator
// gives the whole path as its name and "" as its directory. "/a.mpg" gives
// "a.mpg" and "".
std::string FileNamePart(std::string_view path, CodePage cp = CodePage::Utf8);
std::string DirectoryPart(std::string_view path, CodePage cp = CodePage::Utf8);

// Copies src into buf of size bytes, cut to size - 1, NUL-terminated.
void CopyCut(char* buf, size_t size, std::string_view src);

} // namespace zorv
