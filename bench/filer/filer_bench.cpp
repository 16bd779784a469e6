// The playlist at up to 1,000,000 entries: loading a list file, the
// sequencer's advance, recounting and choosing, in the real filer window
// (offscreen unless a display is asked for). Prints "figure<TAB>ours<TAB>reference<TAB>unit" lines.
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

std::string MakeList(const zorv::test::TempDir& dir, int entries) {
    std::string list = ":::LIST\r\n";
    for (int i = 0; i < entries; ++i)
        list += "movie-" + std::to_string(i) + ".mpg\r\n";
    std::string path = dir / ("list" + std::to_string(entries) + ".QRT");
    zorv::test::WriteFile(path, list);
    return path;
}

// The sequencer's advance as it runs during play: the entry that finished
// loses the current mark, the next one gets it, and the player's RC_OPENED
// selects it; the view is shown and takes in each change before the next.
// The median of advances from the middle of the list, in milliseconds.
double AdvanceMs(HWND dlg, int entries) {
    int n = entries / 2;
    FilerState& f = Filer();
    f.currentNumber = n;
    MarkEntry(n, MARK_CURRENT);
    SendDlgItemMessageA(dlg, IDC_LIST, LB_SETCURSEL, static_cast<WPARAM>(n - 1), 0);
    zorv::testing::Pump(0);
    std::vector<double> ms;
    for (int i = 0; i < 9; ++i) {
        auto t0 = Clock::now();
        MarkEntry(f.currentNumber, MARK_PLAIN);
        ++f.currentNumber;
        MarkEntry(f.currentNumber, MARK_CURRENT);
        SendDlgItemMessageA(dlg, IDC_LIST, LB_SETCURSEL, static_cast<WPARAM>(f.currentNumber - 1),
                            0);
        zorv::testing::Pump(0);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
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
    ShowWindow(Filer().host, SW_SHOWNORMAL);
    zorv::testing::Pump(50);

    // The advance at three lengths: it should not grow with the list.
    double advance1k = 0;
    for (int entries : {1000, 100000, 1000000}) {
        const std::string path = MakeList(dir, entries);
        double load = MedianMs([&] {
            LoadListFile(path.c_str());
            zorv::testing::Pump(0);
        });
        if (entries == 1000000)
            Row("filer: load 1000000 entries, list view shown", load, "-", "ms");
        double advance = AdvanceMs(dlg, entries);
        if (entries == 1000) advance1k = advance;
        std::string name = "filer: advance during play in a " + std::to_string(entries) +
                           "-entry list vs a 1000-entry list";
        Row(name.c_str(), advance, Num(advance1k), "ms");
    }

    const std::string path = MakeList(dir, kEntries);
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
