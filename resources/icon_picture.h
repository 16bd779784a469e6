// Icons drawn as text pictures, one character a pixel, turned into ARGB
// pixels while compiling.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zorv::resources {

// Turns rows of characters into a flat pixel array by looking each character up in a palette of
// PaletteEntry values. When the result is constexpr, a throw in IconPixels becomes a compile
// error.
struct PaletteEntry {
    char key;
    uint32_t argb;
};

template <int W, int H, size_t N>
constexpr std::array<uint32_t, W * H> IconPixels(const char* const (&rows)[H],
                                                 const PaletteEntry (&palette)[N]) {
    std::array<uint32_t, W * H> px{};
    for (int y = 0; y < H; ++y) {
        const std::string_view row = rows[y];
        if (row.size() != W) throw "icon row of the wrong width";
        for (int x = 0; x < W; ++x) {
            bool found = false;
            for (const PaletteEntry& e : palette) {
                // The search doesn't stop at a match, so with a duplicate key the later entry
                // wins.
                if (e.key == row[x]) {
                    // Row by row from the top: with W 32, x 3 of row 2 is index 67.
                    px[y * W + x] = e.argb;
                    found = true;
                }
            }
            if (!found) throw "icon character not in the palette";
        }
    }
    return px;
}

} // namespace zorv::resources
