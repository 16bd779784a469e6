// The player's keys in section "Config" of the shared settings file.
#include "common/paths.h"
#include "common/profile.h"
#include "common/settings_path.h"
#include "player/ids.h"
#include "player/player.h"

#include <cstdio>
#include <cstring>

namespace zorv::player {
namespace {

constexpr const char* kSection = "Config";

enum class Kind {
    Text,      // a string variable
    Number,    // an unsigned variable
    Check,     // held by its check box, written as 0 or 1
    Mode,      // the screen mode and its radio button
    FixHeight, // read into the variable, written from the "H:" edit
    Aspect,    // "16:9", "4:3" or "Default" in the two aspect boxes
    Speed,     // read into the variable, written as 1000 unless "Hold" keeps it
};

struct Key {
    const char* name;
    Kind kind;
    DWORD number;     // the default of an integer key
    const char* text; // the default of a string key
    DWORD PlayerState::*variable;
    int control;
};

// In the order they are read. Files written by earlier runs depend on these
// spellings ("FixHight", "ScrRecio", "ScrPogitionX" ...).
constexpr Key kKeys[] = {
    {"DeviceName", Kind::Text, 0, "MPEGVideo", nullptr, 0},
    {"Position", Kind::Number, 1, nullptr, &PlayerState::startAtRight, 0},
    {"Refresh", Kind::Number, 25, nullptr, &PlayerState::pollInterval, 0},
    {"ExeClose", Kind::Check, 0, nullptr, nullptr, IDC_ONE_TIME},
    {"Freeze", Kind::Check, 0, nullptr, nullptr, IDC_FREEZE},
    {"Repeat", Kind::Check, 0, nullptr, nullptr, IDC_REPEAT},
    {"ScrCenter", Kind::Check, 1, nullptr, nullptr, IDC_CENTER},
    {"ScrClose", Kind::Check, 1, nullptr, nullptr, IDC_END_CLOSE},
    {"ScrMode", Kind::Mode, 1, nullptr, &PlayerState::screenMode, 0},
    {"FixHight", Kind::FixHeight, 640, nullptr, &PlayerState::fixHeight, IDC_FIX_HEIGHT},
    {"ScrRecio", Kind::Aspect, 0, "Default", nullptr, 0},
    {"ScrJustRight", Kind::Number, 1, nullptr, &PlayerState::rightJustified, 0},
    {"ScrPogitionX", Kind::Number, 0, nullptr, &PlayerState::offsetX, 0},
    {"ScrPogitionY", Kind::Number, 39, nullptr, &PlayerState::offsetY, 0},
    {"HoldSpeed", Kind::Check, 0, nullptr, nullptr, IDC_HOLD},
    {"SpeedRate", Kind::Speed, 1000, nullptr, &PlayerState::speed, IDC_SPEED_EDIT},
    {"TopMost", Kind::Check, 1, nullptr, nullptr, IDC_TOPMOST},
    {"Move", Kind::Check, 0, nullptr, nullptr, IDC_MOVE},
    {"LastDir", Kind::Text, 0, "", nullptr, 0},
    {"ErrorMsg", Kind::Number, 0, nullptr, &PlayerState::errorBox, 0},
};

// The written keys, in the order they are written: "ScrJustRight" is read
// before the offsets but written after them.
constexpr const char* kWriteOrder[] = {
    "DeviceName",   "Position",  "ExeClose",  "Freeze",   "Repeat",       "ScrCenter",
    "ScrClose",     "ScrMode",   "FixHight",  "ScrRecio", "ScrPogitionX", "ScrPogitionY",
    "ScrJustRight", "HoldSpeed", "SpeedRate", "TopMost",  "Move",         "LastDir",
};

const Key& KeyNamed(const char* name) {
    for (const Key& k : kKeys)
        if (std::strcmp(k.name, name) == 0) return k;
    return kKeys[0]; // not reached: every written key is in the table
}

// The two string variables, each with its own buffer size.
char* TextOf(const Key& k, DWORD& size) {
    PlayerState& p = Player();
    if (std::strcmp(k.name, "LastDir") == 0) {
        size = sizeof p.directoryText;
        return p.directoryText;
    }
    size = sizeof p.deviceTypeName;
    return p.deviceTypeName;
}

UINT Tick(UINT value) {
    return value != 0 ? BST_CHECKED : BST_UNCHECKED;
}

void Load(HWND dlg, const Key& k, const char* file) {
    PlayerState& p = Player();
    switch (k.kind) {
    case Kind::Text: {
        DWORD size = 0;
        char* buf = TextOf(k, size);
        GetPrivateProfileStringA(kSection, k.name, k.text, buf, size, file);
        if (buf == p.directoryText) SetTextIfChanged(dlg, IDC_DIR, buf);
        return;
    }
    case Kind::Aspect: {
        // Exact and case-sensitive: any other text clears both boxes.
        char buf[SHORT_SIZE] = {};
        GetPrivateProfileStringA(kSection, k.name, k.text, buf, sizeof buf, file);
        CheckDlgButton(dlg, IDC_ASPECT_16_9, Tick(std::strcmp(buf, "16:9") == 0));
        CheckDlgButton(dlg, IDC_ASPECT_4_3, Tick(std::strcmp(buf, "4:3") == 0));
        return;
    }
    default: break;
    }
    UINT value = GetPrivateProfileIntA(kSection, k.name, static_cast<int>(k.number), file);
    if (k.kind == Kind::Check) {
        CheckDlgButton(dlg, k.control, Tick(value));
        return;
    }
    p.*k.variable = value;
    // A mode outside the six buttons ticks none of them.
    if (k.kind != Kind::Mode) return;
    if (const int button = ButtonOfMode(value)) CheckDlgButton(dlg, button, BST_CHECKED);
}

void Save(HWND dlg, const Key& k, const char* file) {
    PlayerState& p = Player();
    DWORD value = 0;
    switch (k.kind) {
    case Kind::Text: {
        DWORD size = 0;
        WritePrivateProfileStringA(kSection, k.name, TextOf(k, size), file);
        return;
    }
    case Kind::Aspect: {
        const char* text = IsDlgButtonChecked(dlg, IDC_ASPECT_16_9)  ? "16:9"
                           : IsDlgButtonChecked(dlg, IDC_ASPECT_4_3) ? "4:3"
                                                                     : "Default";
        WritePrivateProfileStringA(kSection, k.name, text, file);
        return;
    }
    case Kind::Check: value = IsDlgButtonChecked(dlg, k.control) != 0 ? 1 : 0; break;
    case Kind::FixHeight: value = GetDlgItemInt(dlg, k.control, nullptr, FALSE); break;
    case Kind::Speed:
        value = IsDlgButtonChecked(dlg, IDC_HOLD) ? GetDlgItemInt(dlg, k.control, nullptr, FALSE)
                                                  : 1000;
        break;
    case Kind::Number:
    case Kind::Mode: value = p.*k.variable; break;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    WritePrivateProfileStringA(kSection, k.name, text, file);
}

} // namespace

void LoadPlayerSettings(HWND dlg) {
    PlayerState& p = Player();
    // A path given beforehand (a test's own file) is kept.
    if (p.settingsPath[0] == '\0')
        CopyCut(p.settingsPath, sizeof p.settingsPath, SettingsFilePath());
    for (const Key& k : kKeys)
        Load(dlg, k, p.settingsPath);
}

void SavePlayerSettings(HWND dlg) {
    for (const char* name : kWriteOrder)
        Save(dlg, KeyNamed(name), Player().settingsPath);
}

} // namespace zorv::player
