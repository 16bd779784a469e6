// Text from Windows systems: lists written on Japanese Windows are Shift-JIS.
#pragma once

#include <string>
#include <string_view>

namespace zorv {

// True when s is well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF).
bool IsValidUtf8(std::string_view s);

// Converts text written in code page 932 to UTF-8; text that is not valid
// there either comes back as its bytes.
std::string ShiftJisToUtf8(const std::string& text);

// Converts UTF-8 text to code page 932 into out; false (out unspecified)
// when some character has no place there.
bool Utf8ToShiftJis(std::string_view text, std::string& out);

} // namespace zorv
