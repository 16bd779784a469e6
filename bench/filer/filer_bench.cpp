// The playlist with 100,000 entries: loading a list file, recounting and
// marking, in the real filer window (offscreen unless a display is asked
// for). Prints "figure<TAB>ours<TAB>reference<TAB>unit" lines.
#include "common/paths.h"
#include "filer/filer.h"
#include "filer/ids.h"
#include "platform/testing.h"
#include "tests/support/support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace zorv::filer;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kEntries = 100000;
constexpr int kRuns = 5;

// The median of kRuns timings of fn, in milliseconds.
double MedianMs(const std::function<void()>& fn) {
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        auto t0 = Clock::now();
        fn();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[kRuns / 2];
}

void Row(const char* figure, double ours, const std::string& reference, const char* unit) {
    std::printf("%s\t%.3f\t%s\t%s\n", figure, ours, reference.c_str(), unit);
}

std::string Num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", v);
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
    HWND dlg = Filer().dlg;

    std::string list = ":::LIST\r\n";
    for (int i = 0; i < kEntries; ++i)
        list += "movie-" + std::to_string(i) + ".mpg\r\n";
    zorv::test::WriteFile(dir / "big.QRT", list);
    const std::string path = dir / "big.QRT";

    // The load includes the list view taking in the new rows.
    double load = MedianMs([&] {
        LoadListFile(path.c_str());
        zorv::testing::Pump(0);
    });
    Row("filer: load 100000 entries", load, "-", "ms");

    // The worst recount: no entry carries the current mark, so every text
    // is read. The reference is the same scan over plain strings.
    MarkEntry(1, MARK_PLAIN);
    double recount = MedianMs([] { RecountEntries(); });
    std::vector<std::string> plain(kEntries, "   movie-00000.mpg");
    volatile int found = 0;
    double scan = MedianMs([&] {
        for (int i = 0; i < kEntries; ++i)
            if (std::strncmp(plain[i].c_str(), MARK_CURRENT, 2) == 0) found = i;
    });
    Row("filer: RecountEntries over 100000 entries", recount, Num(scan), "ms");

    // Moving the current mark to the middle and back, as the sequencer does
    // at every advance.
    double mark = MedianMs([] {
                      MarkEntry(kEntries / 2, MARK_CURRENT);
                      MarkEntry(kEntries / 2, MARK_PLAIN);
                  }) /
                  2;
    Row("filer: MarkEntry in a 100000-entry list", mark, "-", "ms");

    // A double-click near the end: two marks, the selection and a recount
    // that reads nearly every entry.
    SendDlgItemMessageA(dlg, IDC_LIST, LB_SETCURSEL, kEntries - 10, 0);
    double choose = MedianMs([&] {
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_LIST, LBN_DBLCLK), 0);
        zorv::testing::Pump(0);
    });
    Row("filer: double-click on entry 99991 of 100000", choose, "-", "ms");

    DestroyWindow(Filer().host);
    return found < 0;
}
