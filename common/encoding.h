// Text from Windows systems and other players: lists written on Japanese
// Windows are Shift-JIS, those of Western systems CP1252.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorv {

// True when s is well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF).
bool IsValidUtf8(std::string_view s);

// Converts text written in code page 932 to UTF-8; text that is not valid
// there either comes back as its bytes.
std::string ShiftJisToUtf8(const std::string& text);

// Converts UTF-8 text to code page 932 into out; false (out unspecified)
// when some character has no place there, or none it reads back from.
bool Utf8ToShiftJis(std::string_view text, std::string& out);

// The encodings a list from elsewhere is read in.
enum class Charset { Utf8, ShiftJis, Cp1252 };

// Converts text in charset to UTF-8 into out; false (out unspecified) when
// the text is not valid there.
bool ToUtf8(Charset charset, std::string_view text, std::string& out);
// Converts UTF-8 text to charset into out; false when some character has no
// place there, or none it reads back from.
bool FromUtf8(Charset charset, std::string_view text, std::string& out);

// Which of Shift-JIS and CP1252 the lines of one file are written in, none
// of them UTF-8: CP1252 as soon as one line is no Shift-JIS; else what
// uchardet finds, and where it finds no Japanese, what the lead bytes say
// (Shift-JIS kana and kanji against accented Latin letters).
Charset GuessLegacyCharset(const std::vector<std::string>& lines);

} // namespace zorv
