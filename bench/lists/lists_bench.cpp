// Loading a list of 1,000,000 entries, and 40 MB files that are no lists
// (a movie chosen by mistake, a file of line feeds), in the real filer
// window: the time of each and the peak memory it adds. Prints
// "figure<TAB>ours<TAB>reference<TAB>unit" lines.
#include "common/paths.h"
#include "filer/filer.h"
#include "platform/testing.h"
#include "tests/support/support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

using namespace zorv::filer;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kEntries = 1000000;
constexpr size_t kNonList = 40u << 20;

long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string k;
    long v = 0;
    while (in >> k) {
        if (k == key) {
            in >> v;
            return v;
        }
        in.ignore(1 << 16, '\n');
    }
    return 0;
}

// Forgets the peak so far, so that the next one is this step's own.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Cost {
    double ms;
    double peakMiB; // above the memory in use before
};

Cost Load(const std::string& path) {
    ResetPeak();
    long before = StatusKb("VmRSS:");
    auto t0 = Clock::now();
    LoadListFile(path.c_str());
    zorv::testing::Pump(0);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    return {ms, static_cast<double>(StatusKb("VmHWM:") - before) / 1024.0};
}

// The floor for a file: reading its bytes and doing nothing with them.
double ReadMs(const std::string& path) {
    auto t0 = Clock::now();
    int fd = open(path.c_str(), O_RDONLY);
    static char buf[1 << 16];
    while (fd >= 0 && read(fd, buf, sizeof buf) > 0) {
    }
    if (fd >= 0) close(fd);
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void Row(const std::string& figure, double ours, const std::string& reference, const char* unit) {
    std::printf("%s\t%.1f\t%s\t%s\n", figure.c_str(), ours, reference.c_str(), unit);
}

std::string Num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    zorv::test::TempDir dir;
    zorv::test::MakeRuntimeDir(dir);
    zorv::testing::InitApplication(argc, argv);
    ResetFiler();
    zorv::CopyCut(Filer().settingsPath, FILER_PATH_SIZE, dir / "ZorvKP.cfg");
    if (!RegisterHostClass(nullptr) || CreateHostWindow(nullptr) == 0) return 1;

    std::string binary(kNonList, '\0');
    std::mt19937 random(14);
    for (char& c : binary)
        c = static_cast<char>(random());
    zorv::test::WriteFile(dir / "movie.mpg", binary);
    binary.clear();
    zorv::test::WriteFile(dir / "feeds.QRT", ":::LIST\r\n" + std::string(kNonList, '\n'));
    std::string list = ":::LIST\r\n";
    for (int i = 0; i < kEntries; ++i)
        list += "movie-" + std::to_string(i) + ".mpg\r\n";
    zorv::test::WriteFile(dir / "big.QRT", list);
    list.clear();
    list.shrink_to_fit();

    // The no-lists first, while the list is small: each leaves it as it is.
    for (auto [file, what] : {std::pair{"movie.mpg", "40 MB movie chosen as a list"},
                              std::pair{"feeds.QRT", "40 MB of line feeds as a list"}}) {
        std::string path = dir / file;
        double floor = ReadMs(path);
        Cost c = Load(path);
        Row(std::string("filer: ") + what + ", load time", c.ms, Num(floor), "ms");
        Row(std::string("filer: ") + what + ", load peak memory", c.peakMiB, "-", "MiB");
    }
    std::string path = dir / "big.QRT";
    double floor = ReadMs(path);
    Cost c = Load(path);
    Row("filer: list of 1000000 entries, load time", c.ms, Num(floor), "ms");
    Row("filer: list of 1000000 entries, load peak memory", c.peakMiB, "-", "MiB");
    if (Filer().entryCount != kEntries) return 1;

    DestroyWindow(Filer().host);
    return 0;
}
