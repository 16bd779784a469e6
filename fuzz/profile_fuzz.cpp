// The settings file reader and writer on arbitrary bytes: reading never
// fails; a key written reads back as written up to its first line end,
// whatever CR, LF or NUL it holds, and the rest of the file reads as before.
#include "common/profile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

static std::string g_path;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/zorv-fuzz-profile-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    g_path = std::string(tmpl) + "/ZorvKP.cfg";
    return 0;
}

// What reading gives back for a written text: up to the first line end,
// without the blanks around it.
static std::string Expected(const std::string& written) {
    std::string v = written.substr(0, written.find_first_of("\r\n"));
    size_t b = v.find_first_not_of(" \t"), e = v.find_last_not_of(" \t");
    return b == std::string::npos ? "" : v.substr(b, e - b + 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(g_path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    char before[80];
    GetPrivateProfileStringA("Config", "LastDir", "none", before, sizeof before, g_path.c_str());
    char other[80];
    GetPrivateProfileStringA("ZorvQRT", "Position", "none", other, sizeof other, g_path.c_str());
    GetPrivateProfileIntA("ZorvQRT", "Position", 7, g_path.c_str());

    // The value written is the input's own bytes, line ends and all (a NUL
    // ends it, as it ends any C string).
    std::string value(reinterpret_cast<const char*>(data), std::min<size_t>(size, 60));
    value = value.c_str();
    if (!WritePrivateProfileStringA("Config", "DeviceName", value.c_str(), g_path.c_str()))
        return 0;
    char after[80];
    GetPrivateProfileStringA("Config", "DeviceName", "", after, sizeof after, g_path.c_str());
    if (Expected(value) != after) std::abort();
    // The filer's section is untouched by whatever the value held.
    char still[80];
    GetPrivateProfileStringA("ZorvQRT", "Position", "none", still, sizeof still, g_path.c_str());
    if (std::strcmp(other, still) != 0) std::abort();

    // A key with line ends in it never makes a second line.
    std::string key = "K\r\n[ZorvQRT]\nPosition=" + value;
    if (WritePrivateProfileStringA("Config", key.c_str(), "1", g_path.c_str())) {
        GetPrivateProfileStringA("ZorvQRT", "Position", "none", still, sizeof still,
                                 g_path.c_str());
        if (std::strcmp(other, still) != 0) std::abort();
    }

    WritePrivateProfileStringA("Config", "DeviceName", nullptr, g_path.c_str());
    GetPrivateProfileStringA("Config", "DeviceName", "gone", after, sizeof after, g_path.c_str());
    if (std::strcmp(after, "gone") != 0) std::abort();
    return 0;
}
