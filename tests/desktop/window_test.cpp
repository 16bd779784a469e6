// The programs' windows as the desktop sees them: the X11 class a launcher
// matches (StartupWMClass) and the icon in several sizes.
#include "common/protocol.h"
#include "tests/system/kit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <unistd.h>

namespace zorv::test {
namespace {

constexpr int START_MS = 10000;

// The X window that carries a title, through xdotool as a script finds it.
std::string XWindowNamed(const std::string& title) {
    std::string id;
    WaitFor(
        [&] {
            id = CommandOutput("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
            return !id.empty();
        },
        START_MS, 50);
    return id.substr(0, id.find('\n'));
}

// "Icon (16 x 16):" lines of xprop's _NET_WM_ICON answer.
std::set<int> IconSizes(const std::string& window) {
    const std::string out =
        CommandOutput("xprop -len 1000000 -id " + window + " _NET_WM_ICON 2>/dev/null");
    std::set<int> sizes;
    // Read with sscanf: std::regex trips GCC 12's maybe-uninitialized
    // warning under the sanitizers.
    for (size_t at = out.find("Icon ("); at != std::string::npos; at = out.find("Icon (", at + 1)) {
        int w = 0, h = 0;
        if (std::sscanf(out.c_str() + at, "Icon (%d x %d)", &w, &h) == 2 && w == h) sizes.insert(w);
    }
    return sizes;
}

TEST(DesktopWindows, ClassMatchesTheLaunchersAndIconsComeInEverySize) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the test run's X server";
    TempDir dir;
    Kit kit(dir.path());
    struct Case {
        const char* program;
        std::string title;
        std::string wmClass; // the launchers' StartupWMClass
    };
    const Case cases[] = {
        {"ZorvKP", PLAYER_TITLE, "\"ZorvKP\", \"ZorvKP\""},
        {"ZorvQRT", FILER_TITLE, "\"ZorvQRT\", \"ZorvQRT\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        Process program(dir / c.program, {}, kit.Env());
        const std::string window = XWindowNamed(c.title);
        ASSERT_FALSE(window.empty()) << "no visible window titled " << c.title;
        EXPECT_NE(CommandOutput("xprop -id " + window + " WM_CLASS").find(c.wmClass),
                  std::string::npos);
        const std::set<int> sizes = IconSizes(window);
        for (int size : {16, 24, 32, 48, 64, 128, 256})
            EXPECT_TRUE(sizes.count(size)) << "no " << size << " x " << size << " icon";
        program.Kill(SIGTERM);
        program.Wait(START_MS);
    }
}

// The share of a window's pixels that are dark (below 30 % grey) on the
// screen, from a screenshot kept as shot.
double DarkShare(const std::string& window, const std::string& shot) {
    int x = -1, y = -1, w = 0, h = 0;
    std::sscanf(CommandOutput("xdotool getwindowgeometry " + window +
                              " | tr -d '\\n' | sed 's/.*Position: *//'")
                    .c_str(),
                "%d,%d%*[^0-9]%*d)%*[^0-9]%dx%d", &x, &y, &w, &h);
    if (w <= 0 || h <= 0 || std::system(("import -window root '" + shot + "'").c_str()) != 0)
        return -1;
    const std::string crop = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) +
                             "+" + std::to_string(y);
    const std::string out = CommandOutput("convert '" + shot + "' -crop " + crop +
                                          " +repage -colorspace Gray -threshold 30% -format "
                                          "'%[fx:1-mean]' info:");
    return out.empty() ? -1 : std::stod(out);
}

// Both programs keep one light palette, under a dark theme as under a
// light one (the owner-drawn parts are light): the panel, full, and the
// filer show the same share of dark pixels under Adwaita and Adwaita-Dark,
// the filer's empty list white. The screenshots are kept in the build
// folder (theme-Adwaita.png, theme-Adwaita-Dark.png).
TEST(DesktopWindows, OneLightPaletteUnderDarkAndLightThemes) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the test run's X server";
    if (!std::filesystem::exists("/usr/lib/x86_64-linux-gnu/qt6/plugins/styles/adwaita.so"))
        GTEST_SKIP() << "no Adwaita style (adwaita-qt6)";
    TempDir dir;
    Kit kit(dir.path());
    WriteFile(kit.settings(), "[Config]\nTopMost=0\n");
    std::map<std::string, std::pair<double, double>> shares;
    for (const std::string style : {"Adwaita", "Adwaita-Dark"}) {
        SCOPED_TRACE(style);
        Process filer(dir / "ZorvQRT", {"-style", style}, kit.Env());
        Process player(dir / "ZorvKP", {"-style", style}, kit.Env());
        const std::string filerX = XWindowNamed(FILER_TITLE), panelX = XWindowNamed(PLAYER_TITLE);
        ASSERT_FALSE(filerX.empty());
        ASSERT_FALSE(panelX.empty());
        const std::string before = CommandOutput("xdotool getwindowgeometry " + panelX);
        CommandOutput("xdotool windowactivate --sync " + panelX + " key ctrl+h");
        WaitFor([&] { return CommandOutput("xdotool getwindowgeometry " + panelX) != before; },
                START_MS);
        const std::string shot = std::string(ZORV_BIN_DIR) + "/../theme-" + style + ".png";
        usleep(300000); // the full panel drawn
        shares[style] = {DarkShare(panelX, shot), DarkShare(filerX, shot)};
        for (Process* p : {&player, &filer}) {
            p->Kill(SIGTERM);
            p->Wait(START_MS);
        }
    }
    const auto light = shares["Adwaita"], dark = shares["Adwaita-Dark"];
    ASSERT_GE(light.first, 0);
    ASSERT_GE(dark.first, 0);
    EXPECT_NEAR(dark.first, light.first, 0.02) << "the panel is darker under the dark theme";
    EXPECT_NEAR(dark.second, light.second, 0.02) << "the filer is darker under the dark theme";
    EXPECT_LT(dark.second, 0.1) << "the filer's list is dark";
}

} // namespace
} // namespace zorv::test
