// Rules for ASCII text that the settings file and the list files share.
#pragma once

#include <string_view>

namespace zorv {

// s without the blanks, tabs and stray CRs at either end.
std::string_view TrimBlanks(std::string_view s);

// 'A' to 'Z' as 'a' to 'z'; every other byte as it is.
char AsciiLower(char c);

// Equal but for ASCII case; bytes above 127 must match exactly.
bool SameNoCase(std::string_view a, std::string_view b);

} // namespace zorv
