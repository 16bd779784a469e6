// The programs' windows as the desktop sees them: the X11 class a launcher
// matches (StartupWMClass) and the icon in several sizes.
#include "common/protocol.h"
#include "tests/system/kit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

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

} // namespace
} // namespace zorv::test
