// The filer's options and its recorded window position, kept in the
// "ZorvQRT" section of the shared settings file.
#include "common/paths.h"
#include "common/profile.h"
#include "common/settings_path.h"
#include "filer/filer.h"
#include "filer/ids.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace zorv::filer {
namespace {

constexpr const char* kSection = "ZorvQRT";
constexpr const char* kPositionKey = "Position";
constexpr int kPositionSize = 80;

struct OptionKey {
    const char* key;
    int control;
    int byDefault;
};

// Read in this order at start, written in this order at close.
constexpr OptionKey kOptions[] = {
    {"FixPath", IDC_FIX, 0},
    {"Endless", IDC_LOOP, 1},
    {"KPicon", IDC_ICON, 0},
    {"KPexit", IDC_EXIT, 1},
};

// An unsigned decimal of 32 bits at *p, moving p past it; false (and v
// untouched) when there is none or it does not fit.
bool ReadUnsigned(const char*& p, const char* end, uint32_t& v) {
    while (p < end && *p == ' ')
        ++p;
    uint32_t out = 0;
    auto [next, ec] = std::from_chars(p, end, out);
    if (ec != std::errc()) return false;
    p = next;
    v = out;
    return true;
}

const char* SettingsPath() {
    return Filer().settingsPath;
}

} // namespace

void LoadFilerSettings(HWND dlg) {
    FilerState& f = Filer();
    // A path set beforehand is kept, so that a test can point the filer at
    // a file of its own.
    if (f.settingsPath[0] == '\0')
        CopyCut(f.settingsPath, sizeof f.settingsPath, SettingsFilePath());

    for (const OptionKey& o : kOptions) {
        UINT v = GetPrivateProfileIntA(kSection, o.key, o.byDefault, SettingsPath());
        CheckDlgButton(dlg, o.control, v != 0 ? BST_CHECKED : BST_UNCHECKED);
    }

    GetPrivateProfileStringA("Config", "LastDir", "", f.listDirectory, sizeof f.listDirectory,
                             SettingsPath());

    char text[kPositionSize] = {};
    GetPrivateProfileStringA(kSection, kPositionKey, "", text, sizeof text, SettingsPath());
    if (text[0] == '\0') return;
    // Read as unsigned 32-bit numbers, so a coordinate written from a
    // negative value comes back negative.
    uint32_t left = 0, top = 0;
    const char* p = text;
    const char* end = text + std::strlen(text);
    if (ReadUnsigned(p, end, left) && p < end && *p == ',') {
        ++p;
        ReadUnsigned(p, end, top);
    }
    f.savedLeft = static_cast<LONG>(left);
    f.savedTop = static_cast<LONG>(top);
    f.savedPositionFlag = 1;
}

void SaveFilerSettings(HWND dlg) {
    for (const OptionKey& o : kOptions) {
        const char* v = IsDlgButtonChecked(dlg, o.control) != BST_UNCHECKED ? "1" : "0";
        WritePrivateProfileStringA(kSection, o.key, v, SettingsPath());
    }
}

void RecordPosition(HWND host) {
    RECT r{};
    GetWindowRect(host, &r);
    char text[kPositionSize];
    std::snprintf(text, sizeof text, "%u,%u", static_cast<uint32_t>(r.left),
                  static_cast<uint32_t>(r.top));
    WritePrivateProfileStringA(kSection, kPositionKey, text, SettingsPath());
}

void ClearPosition() {
    WritePrivateProfileStringA(kSection, kPositionKey, nullptr, SettingsPath());
}

} // namespace zorv::filer
