// Bitmap 500, the player's glyph strip, drawn in player_glyphs.pbm (a plain
// PBM that the build embeds as text) and checked while compiling.
#include "platform/win32.h"

#include <string_view>

namespace {

constexpr char kPbm[] =
#include "player_glyphs_pbm.inc"
    ;

constexpr int kWidth = 170;
constexpr int kHeight = 14;

struct Strip {
    bool ok = false;
    char rows[kHeight][kWidth + 1] = {};
};

constexpr bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Skips blanks and comments ("#" to the end of the line).
constexpr size_t SkipBlank(std::string_view t, size_t i) {
    while (i < t.size()) {
        if (IsSpace(t[i])) {
            ++i;
        } else if (t[i] == '#') {
            while (i < t.size() && t[i] != '\n')
                ++i;
        } else {
            break;
        }
    }
    return i;
}

constexpr int ReadNumber(std::string_view t, size_t& i) {
    i = SkipBlank(t, i);
    int n = 0;
    bool any = false;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && n < 100000) {
        n = n * 10 + (t[i++] - '0');
        any = true;
    }
    return any ? n : -1;
}

// PBM's 1 is black; the resource's rows say '0' for black, '1' for white.
constexpr Strip Parse(std::string_view t) {
    Strip s;
    size_t i = SkipBlank(t, 0);
    if (t.substr(i, 2) != "P1") return s;
    i += 2;
    if (ReadNumber(t, i) != kWidth || ReadNumber(t, i) != kHeight) return s;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            i = SkipBlank(t, i);
            if (i >= t.size() || (t[i] != '0' && t[i] != '1')) return s;
            s.rows[y][x] = t[i++] == '1' ? '0' : '1';
        }
    }
    if (SkipBlank(t, i) != t.size()) return s;
    s.ok = true;
    return s;
}

constexpr Strip kStrip = Parse(kPbm);
static_assert(kStrip.ok, "player_glyphs.pbm must be a plain (P1) PBM of 170 x 14 bits");

struct Registrar {
    const char* rows[kHeight] = {};
    BitmapResource bitmap{500, kWidth, kHeight, rows};
    Registrar() {
        for (int y = 0; y < kHeight; ++y)
            rows[y] = kStrip.rows[y];
        RegisterBitmapResource(&bitmap);
    }
};
const Registrar registrar;

} // namespace
