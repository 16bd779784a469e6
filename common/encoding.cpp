#include "common/encoding.h"

#include <iconv.h>
#include <uchardet.h>

#include <algorithm>
#include <cstring>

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

// The iconv names of each charset, the first one iconv has is taken: CP932
// is Microsoft's Shift-JIS, plain SHIFT_JIS where iconv lacks it.
struct CharsetNames {
    Charset charset;
    const char* names[2];
};
constexpr CharsetNames kNames[] = {
    {Charset::ShiftJis, {"CP932", "SHIFT_JIS"}},
    {Charset::Cp1252, {"WINDOWS-1252", "CP1252"}},
};

// One converter per charset and direction for the process: a list of a
// million lines converts them one by one. The programs convert on their
// GUI thread only.
iconv_t Converter(Charset charset, bool fromUtf8) {
    static iconv_t cds[std::size(kNames)][2];
    static bool opened[std::size(kNames)][2] = {};
    for (size_t k = 0; k < std::size(kNames); ++k) {
        if (kNames[k].charset != charset) continue;
        iconv_t& cd = cds[k][fromUtf8];
        if (!opened[k][fromUtf8]) {
            opened[k][fromUtf8] = true;
            cd = kNoConverter;
            for (const char* name : kNames[k].names)
                if (cd == kNoConverter)
                    cd = fromUtf8 ? iconv_open(name, "UTF-8") : iconv_open("UTF-8", name);
        }
        return cd;
    }
    return kNoConverter;
}

bool Convert(Charset charset, bool fromUtf8, std::string_view text, std::string& out) {
    iconv_t cd = Converter(charset, fromUtf8);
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
    // Nor one that reads back as another: CP932 takes U+2014 (an em dash)
    // for 0x815C, which it reads as U+2015, so a name written so would name
    // another file.
    std::string back;
    return !fromUtf8 || (Convert(charset, false, out, back) && back == text);
}

// What uchardet makes of the lines, "" when it cannot tell.
std::string Detected(const std::vector<std::string>& lines) {
    uchardet_t detector = uchardet_new();
    if (!detector) return "";
    // A sample is enough: a list of a million names need not be read twice.
    constexpr size_t kSample = 1 << 16;
    size_t fed = 0;
    for (const std::string& line : lines) {
        if (fed >= kSample) break;
        uchardet_handle_data(detector, line.data(), line.size());
        uchardet_handle_data(detector, "\n", 1);
        fed += line.size() + 1;
    }
    uchardet_data_end(detector);
    std::string name = uchardet_get_charset(detector);
    uchardet_delete(detector);
    return name;
}

} // namespace

bool ToUtf8(Charset charset, std::string_view text, std::string& out) {
    if (charset == Charset::Utf8 || text.empty()) {
        out.assign(text);
        return IsValidUtf8(text);
    }
    return Convert(charset, false, text, out);
}

bool FromUtf8(Charset charset, std::string_view text, std::string& out) {
    if (charset == Charset::Utf8 || text.empty()) {
        out.assign(text);
        return IsValidUtf8(text);
    }
    return Convert(charset, true, text, out);
}

Charset GuessLegacyCharset(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        if (!ToUtf8(Charset::ShiftJis, line, out)) return Charset::Cp1252;
    const std::string detected = Detected(lines);
    if (detected == "SHIFT_JIS" || detected == "CP932") return Charset::ShiftJis;
    // Shift-JIS kana and most kanji lead with 0x81-0x9F, where CP1252 has
    // punctuation; an accented Latin letter (0xE0-0xEF) before a plain
    // letter is a lead byte only by chance.
    long japanese = 0, latin = 0;
    for (const std::string& line : lines) {
        for (size_t k = 0; k + 1 < line.size(); ++k) {
            auto lead = static_cast<unsigned char>(line[k]);
            auto trail = static_cast<unsigned char>(line[k + 1]);
            if (lead < 0x80) continue;
            if (lead >= 0x81 && lead <= 0x9F) ++japanese;
            const bool letter = (trail | 0x20) >= 'a' && (trail | 0x20) <= 'z';
            if (lead >= 0xE0 && lead <= 0xEF && letter) ++latin;
            ++k;
        }
    }
    return japanese > latin ? Charset::ShiftJis : Charset::Cp1252;
}

std::string ShiftJisToUtf8(const std::string& text) {
    if (text.empty()) return text;
    std::string out;
    return Convert(Charset::ShiftJis, false, text, out) ? out : text;
}

bool Utf8ToShiftJis(std::string_view text, std::string& out) {
    if (text.empty()) {
        out.clear();
        return true;
    }
    return Convert(Charset::ShiftJis, true, text, out);
}

} // namespace zorv
