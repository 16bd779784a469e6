// The settings file reader and writer on arbitrary bytes: reading never
// fails, and a key written reads back as written, with the rest of the
// file still readable.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(g_path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    char before[80];
    GetPrivateProfileStringA("Config", "LastDir", "none", before, sizeof before, g_path.c_str());
    GetPrivateProfileIntA("ZorvQRT", "Position", 7, g_path.c_str());

    // The value written is made of the input's own printable bytes.
    std::string value;
    for (size_t i = 0; i < size && value.size() < 40; ++i)
        if (data[i] >= 0x21 && data[i] < 0x7F && data[i] != '[' && data[i] != ';')
            value.push_back(static_cast<char>(data[i]));
    if (!WritePrivateProfileStringA("Config", "DeviceName", value.c_str(), g_path.c_str()))
        return 0;
    char after[80];
    GetPrivateProfileStringA("Config", "DeviceName", "", after, sizeof after, g_path.c_str());
    if (value != after) std::abort();

    WritePrivateProfileStringA("Config", "DeviceName", nullptr, g_path.c_str());
    GetPrivateProfileStringA("Config", "DeviceName", "gone", after, sizeof after, g_path.c_str());
    if (std::strcmp(after, "gone") != 0) std::abort();
    return 0;
}
