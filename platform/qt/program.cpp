// The program as a whole: its name and texts for --help and --version, and
// file:// URIs on its command line.
#include "platform/qt/layer.h"

#include <string>
#include <strings.h>

namespace zorv::qt {
namespace {

const ProgramInfo*& Registered() {
    static const ProgramInfo* info = nullptr;
    return info;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

const ProgramInfo* RegisteredProgram() {
    return Registered();
}

std::string LocalPathOfFileUri(const std::string& arg) {
    // The scheme is matched without regard to case, as URIs define it.
    static const size_t schemeSize = 7;
    if (strncasecmp(arg.c_str(), "file://", schemeSize) != 0) return arg;
    std::string rest = arg.substr(schemeSize);
    // The host part: empty or "localhost" names this machine.
    if (rest.rfind("localhost/", 0) == 0) rest.erase(0, 9);
    if (rest.empty() || rest[0] != '/') return arg;
    // A query or fragment is no part of a file's name (a '#' or '?' in a
    // name arrives encoded).
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        const int hi = rest[i] == '%' && i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
        const int lo = hi >= 0 ? HexValue(rest[i + 2]) : -1;
        if (lo < 0) {
            path += rest[i]; // not an escape: kept as it stands
            continue;
        }
        const char c = static_cast<char>(hi * 16 + lo);
        if (c == '\0') return arg; // no path holds a NUL
        path += c;
        i += 2;
    }
    return path;
}

} // namespace zorv::qt

void RegisterProgramInfo(const ProgramInfo* info) {
    zorv::qt::Registered() = info;
}
