#include "common/encoding.h"

#include <iconv.h>

namespace zorv {

bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80           ? 1
                     : (c >> 5) == 0x6  ? 2
                     : (c >> 4) == 0xE  ? 3
                     : (c >> 3) == 0x1E ? 4
                                        : 0;
        if (len == 0 || (len == 2 && c < 0xC2) || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        if (len == 3) {
            auto c1 = static_cast<unsigned char>(s[i + 1]);
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) return false;
        }
        if (len == 4) {
            auto c1 = static_cast<unsigned char>(s[i + 1]);
            if (c > 0xF4 || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) return false;
        }
        i += len;
    }
    return true;
}

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// One converter per direction for the process: a list of a million lines
// converts them one by one. CP932 is Microsoft's Shift-JIS; plain
// SHIFT_JIS where iconv lacks it. The programs convert on their GUI thread
// only.
iconv_t Converter(bool toShiftJis) {
    static iconv_t from = kNoConverter, to = kNoConverter;
    static bool opened[2] = {false, false};
    iconv_t& cd = toShiftJis ? to : from;
    if (!opened[toShiftJis]) {
        opened[toShiftJis] = true;
        cd = toShiftJis ? iconv_open("CP932", "UTF-8") : iconv_open("UTF-8", "CP932");
        if (cd == kNoConverter)
            cd = toShiftJis ? iconv_open("SHIFT_JIS", "UTF-8") : iconv_open("UTF-8", "SHIFT_JIS");
    }
    return cd;
}

bool Convert(bool toShiftJis, std::string_view text, std::string& out) {
    iconv_t cd = Converter(toShiftJis);
    if (cd == kNoConverter) return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.assign(text.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    if (r == static_cast<size_t>(-1) || inLeft != 0) return false;
    // A character iconv could only approximate does not count as converted.
    if (r != 0) return false;
    out.resize(out.size() - outLeft);
    return true;
}

} // namespace

std::string ShiftJisToUtf8(const std::string& text) {
    if (text.empty()) return text;
    std::string out;
    return Convert(false, text, out) ? out : text;
}

bool Utf8ToShiftJis(std::string_view text, std::string& out) {
    if (text.empty()) {
        out.clear();
        return true;
    }
    return Convert(true, text, out);
}

} // namespace zorv
