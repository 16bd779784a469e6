// Icon 400, the filer's: a list on a sheet of paper, one entry marked.
#include "platform/win32.h"
#include "resources/icon_picture.h"

namespace {

// clang-format off
constexpr const char* kPicture[32] = {
    "................................",
    ".....kkkkkkkkkkkkkkk............",
    ".....kwwwwwwwwwwwwwkk...........",
    ".....kwwwwwwwwwwwwwklk..........",
    ".....kwwwwwwwwwwwwwkllk.........",
    ".....kwwwwwwwwwwwwwklllk........",
    ".....kwwwwwwwwwwwwwkllllk.......",
    ".....kwwwwwwwwwwwwwklllllk......",
    ".....kwwwwwwwwwwwwwkkkkkkkk.....",
    ".....kwwwwwwwwwwwwwwwwwwwwk.....",
    ".....kwwwwwwwwwwwwwwwwwwwwk.....",
    ".....kwwwbbwwgggggggggggwwk.....",
    ".....kwwwbbwwgggggggggggwwk.....",
    ".....kwwwwwwwwwwwwwwwwwwwwk.....",
    ".....kwwwwwwwwwwwwwwwwwwwwk.....",
    ".....kwwwrrwwgggggggggwwwwk.....",
    ".....kwwwrrwwgggggggggwwwwk.....",
    ".....kwwwwwwwwwwwwwwwwwwwwk.....",
    ".....kwwwwwwwwwwwwwwwwwwwwk.....",
    ".....kwwwbbwwgggggggggggwwk.....",
    ".....kwwwbbwwgggggggggggwwk.....",
    ".....kwwwwwwwwwwwwwwwwwwwwk.....",
    ".....kwwwwwwwwwwwwwwwwwwwwk.....",
    ".....kwwwbbwwgggggggggwwwwk.....",
    ".....kwwwbbwwgggggggggwwwwk.....",
    ".....kwwwwwwwwwwwwwwwwwwwwk.....",
    ".....kwwwwwwwwwwwwwwwwwwwwk.....",
    ".....kwwwbbwwgggggggggggwwk.....",
    ".....kwwwbbwwgggggggggggwwk.....",
    ".....kwwwwwwwwwwwwwwwwwwwwk.....",
    ".....kkkkkkkkkkkkkkkkkkkkkk.....",
    "................................",
};
// clang-format on

constexpr zorv::resources::PaletteEntry kPalette[] = {
    {'.', 0x00000000}, // transparent
    {'k', 0xFF1A1A1A}, // outline
    {'w', 0xFFFFFFFF}, // paper
    {'l', 0xFFC8C8C8}, // folded corner
    {'g', 0xFF606870}, // entry text
    {'b', 0xFF1E5AA8}, // entry mark
    {'r', 0xFFD03020}, // the current entry's mark
};

// Being constexpr, this forces the conversion into the build: a row that isn't 32 characters wide,
// or a character without a palette entry, stops compilation. The first 'k', at x 5 of row 1, lands
// at index 1 * 32 + 5 = 37 as 0xFF1A1A1A.
constexpr auto kPixels = zorv::resources::IconPixels<32, 32>(kPicture, kPalette);

struct Registrar {
    // Holds a pointer into kPixels, not a copy. As a member it is filled before the constructor
    // body runs, so registration sees a complete record.
    IconResource icon{400, 32, 32, kPixels.data()};
    Registrar() { RegisterIconResource(&icon); }
};
// Must stay at namespace scope: the registered address points inside this object, and a local one
// would leave it dangling.
const Registrar registrar;

} // namespace
