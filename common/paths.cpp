/*
 * Finds characters in paths without mistaking the second byte of a double-byte character for one,
 * and cuts paths into name and directory at the last separator. Both searches go through one
 * stepping helper, whose callback returns false to stop early.
 */
#include "common/paths.h"

#include <cstring>

namespace zorv {

namespace {

bool IsLeadByte(unsigned char c, CodePage cp) {
    return cp == CodePage::ShiftJis && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC));
}

// Calls f(index) for every byte that starts a character, stepping over the
// trail byte of a double-byte character.
template <typename F> void ForEachCharStart(std::string_view s, CodePage cp, F&& f) {
    for (size_t i = 0; i < s.size(); ++i) {
        // The pair is skipped whole, so f sees neither byte: in the Shift-JIS bytes 'a' 0x5C 0x95
        // 0x5C the last separator is at 1, not 3. A lead byte that ends the string has no partner
        // and goes to f.
        if (IsLeadByte(static_cast<unsigned char>(s[i]), cp) && i + 1 < s.size()) {
            ++i;
            continue;
        }
        if (!f(i)) return;
    }
}

} // namespace

size_t LastSeparator(std::string_view path, CodePage cp) {
    const char sep = SeparatorOf(cp);
    size_t last = std::string_view::npos;
    ForEachCharStart(path, cp, [&](size_t i) {
        if (path[i] == sep) last = i;
        return true;
    });
    return last;
}

size_t FindChar(std::string_view path, char c, CodePage cp) {
    size_t found = std::string_view::npos;
    ForEachCharStart(path, cp, [&](size_t i) {
        if (path[i] != c) return true;
        found = i;
        return false;
    });
    return found;
}

std::string FileNamePart(std::string_view path, CodePage cp) {
    size_t sep = LastSeparator(path, cp);
    return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string DirectoryPart(std::string_view path, CodePage cp) {
    size_t sep = LastSeparator(path, cp);
    return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep));
}

void CopyCut(char* buf, size_t size, std::string_view src) {
    // With size 0 there is no room even for the NUL, and size - 1 would wrap.
    if (size == 0) return;
    size_t n = src.size() < size - 1 ? src.size() : size - 1;
    std::memcpy(buf, src.data(), n);
    buf[n] = '\0';
}

} // namespace zorv
