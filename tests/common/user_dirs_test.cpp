/*
 * Checks how the pictures folder is found: first by parsing single lines with the home passed in
 * as an argument, then through the full lookup, steered by environment variables and a file in a
 * temporary folder.
 */
#include "common/user_dirs.h"

#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(UserDirs, ReadsThePicturesLineAsXdgUserDirsWritesIt) {
    const struct {
        const char* line;
        // Empty means the line yields no folder. A trailing slash is dropped, so "/srv/photos/"
        // gives "/srv/photos".
        const char* want;
    } cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\"", "/home/u/Pictures"},
        {"  XDG_PICTURES_DIR=\"/srv/photos/\"", "/srv/photos"},
        {"XDG_PICTURES_DIR=\"$HOME/Bilder mit Leerzeichen\"", "/home/u/Bilder mit Leerzeichen"},
        {"XDG_PICTURES_DIR=\"$HOME/\"", ""},       // the home folder: switched off
        {"XDG_PICTURES_DIR=\"Pictures\"", ""},     // relative: no folder
        {"XDG_PICTURES_DIR=\"$HOME/Pictures", ""}, // no closing quote
        {"XDG_VIDEOS_DIR=\"$HOME/Videos\"", ""},
        {"# XDG_PICTURES_DIR=\"$HOME/Old\"", ""},
        {"XDG_PICTURES_DIRX=\"$HOME/Pictures\"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zorv::UserDirsValue(c.line, "XDG_PICTURES_DIR", "/home/u"), c.want) << c.line;
    EXPECT_EQ(zorv::UserDirsValue("XDG_PICTURES_DIR=\"$HOME/P\"", "XDG_PICTURES_DIR", ""), "")
        << "no home to expand";
}

TEST(UserDirs, TheEnvironmentComesBeforeTheFile) {
    zorv::test::TempDir dir;
    zorv::test::WriteFile(dir / "user-dirs.dirs",
                          "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                          "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n");
    // Points the lookup at the temporary folder, so the result does not depend on the user's own
    // file.
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    setenv("HOME", "/home/someone", 1);
    // An inherited value would win over the file and hide what the file gives.
    unsetenv("XDG_PICTURES_DIR");
    EXPECT_EQ(zorv::PicturesFolder(), "/home/someone/Pictures");
    setenv("XDG_PICTURES_DIR", "/elsewhere", 1);
    EXPECT_EQ(zorv::PicturesFolder(), "/elsewhere");
    setenv("XDG_PICTURES_DIR", "relative/path", 1); // not a folder name: the file's
    EXPECT_EQ(zorv::PicturesFolder(), "/home/someone/Pictures");
    unsetenv("XDG_PICTURES_DIR");
    // This folder was never created, so with the variable unset too, neither source is left and no
    // default is made up.
    setenv("XDG_CONFIG_HOME", (dir / "none").c_str(), 1);
    EXPECT_EQ(zorv::PicturesFolder(), "");
}

} // namespace
