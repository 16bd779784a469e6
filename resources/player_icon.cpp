// Icon 100, the player's: a film frame with a play mark.
#include "platform/win32.h"
#include "resources/icon_picture.h"

namespace {

// clang-format off
constexpr const char* kPicture[32] = {
    "................................",
    "................................",
    "................................",
    ".kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk.",
    ".kggggggggggggggggggggggggggggk.",
    ".kggwwwggwwwggwwwggwwwggwwwgggk.",
    ".kggwwwggwwwggwwwggwwwggwwwgggk.",
    ".kggggggggggggggggggggggggggggk.",
    ".kggggggggggggggggggggggggggggk.",
    ".kgkkkkkkkkkkkkkkkkkkkkkkkkkkgk.",
    ".kgkbbbbbbbbbbbbbbbbbbbbbbbbkgk.",
    ".kgkbbbbbbbbybbbbbbbbbbbbbbbkgk.",
    ".kgkbbbbbbbbyyybbbbbbbbbbbbbkgk.",
    ".kgkbbbbbbbbyyyyybbbbbbbbbbbkgk.",
    ".kgkbbbbbbbbyyyyyyybbbbbbbbbkgk.",
    ".kgkbbbbbbbbyyyyyyyyybbbbbbbkgk.",
    ".kgkbbbbbbbbyyyyyyyyybbbbbbbkgk.",
    ".kgkbbbbbbbbyyyyyyybbbbbbbbbkgk.",
    ".kgkbbbbbbbbyyyyybbbbbbbbbbbkgk.",
    ".kgkbbbbbbbbyyybbbbbbbbbbbbbkgk.",
    ".kgkbbbbbbbbybbbbbbbbbbbbbbbkgk.",
    ".kgkbbbbbbbbbbbbbbbbbbbbbbbbkgk.",
    ".kgkkkkkkkkkkkkkkkkkkkkkkkkkkgk.",
    ".kggggggggggggggggggggggggggggk.",
    ".kggggggggggggggggggggggggggggk.",
    ".kggwwwggwwwggwwwggwwwggwwwgggk.",
    ".kggwwwggwwwggwwwggwwwggwwwgggk.",
    ".kggggggggggggggggggggggggggggk.",
    ".kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk.",
    "................................",
    "................................",
    "................................",
};
// clang-format on

constexpr zorv::resources::PaletteEntry kPalette[] = {
    {'.', 0x00000000}, // transparent
    {'k', 0xFF1A1A1A}, // outline
    {'g', 0xFF3C444C}, // film
    {'w', 0xFFF0F0F0}, // perforations
    {'b', 0xFF1E5AA8}, // picture
    {'y', 0xFFFFB400}, // play mark
};

// Being constexpr, the whole conversion runs while compiling, so the pixels are ready before any
// constructor in the program runs. The array has static storage, which keeps the pointer handed on
// below valid.
constexpr auto kPixels = zorv::resources::IconPixels<32, 32>(kPicture, kPalette);

struct Registrar {
    // Both sizes must agree with the 32 x 32 given to IconPixels, as a bare data() pointer carries
    // no length.
    IconResource icon{100, 32, 32, kPixels.data()};
    // The member is built before this body runs, so the address passed on is that of a finished
    // icon.
    Registrar() { RegisterIconResource(&icon); }
};
// Nothing refers to this object; constructing it is what registers the icon. In a static library,
// a linker may drop an object file that no symbol reaches.
const Registrar registrar;

} // namespace
