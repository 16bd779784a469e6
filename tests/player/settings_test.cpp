// The player's keys: defaults, the written order, round trips and the
// values that are normalised on the way back.
#include "tests/player/harness.h"

namespace zorv::player::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Puts a settings file in place, starts the panel on it, checks the controls or the device, then
// closes the panel and compares the file it leaves. Keys are read at the start and written at the
// close, so `settings` must be filled before Start() and SettingsFile() read after
// CloseWithMessage(). With writeSettings false the fixture writes no file, which leaves room for a
// missing or a hand-written one. Loops call Fresh() first in each pass so that no case inherits
// the file, controls or message boxes of the one before.
class SettingsTest : public PanelTest {};

// Compared byte for byte, so order and spelling both count: FixHight, ScrRecio and ScrPogitionX
// are the names in users' files, and a corrected spelling would no longer find their values.
// Refresh and ErrorMsg are absent because the close does not write them.
constexpr const char* kDefaultsWritten = "[Config]\n"
                                         "DeviceName=MPEGVideo\n"
                                         "Position=1\n"
                                         "ExeClose=0\n"
                                         "Freeze=0\n"
                                         "Repeat=0\n"
                                         "ScrCenter=1\n"
                                         "ScrClose=1\n"
                                         "ScrMode=1\n"
                                         "FixHight=640\n"
                                         "ScrRecio=Default\n"
                                         "ScrPogitionX=0\n"
                                         "ScrPogitionY=39\n"
                                         "ScrJustRight=1\n"
                                         "HoldSpeed=0\n"
                                         "SpeedRate=1000\n"
                                         "TopMost=1\n"
                                         "Move=0\n"
                                         "LastDir=\n";

TEST_F(SettingsTest, NoFileGivesDefaultsAndTheFirstCloseWritesEighteenKeysInOrder) {
    writeSettings = false;
    // A file left over from elsewhere would turn this into a test of that file's values, so stop
    // here if there is one.
    ASSERT_FALSE(zorv::test::FileExists(SettingsPath()));
    Start("");
    for (int id :
         {IDC_ONE_TIME, IDC_FREEZE, IDC_REPEAT, IDC_HOLD, IDC_MOVE, IDC_ASPECT_16_9, IDC_ASPECT_4_3,
          IDC_MODE_HALF, IDC_MODE_X2, IDC_MODE_X3, IDC_MODE_MAX, IDC_MODE_FIX})
        EXPECT_FALSE(Checked(id)) << id;
    // ScrMode=1 is the X1 button. ScrRecio=Default has no box of its own, which is why both aspect
    // boxes are clear above.
    for (int id : {IDC_CENTER, IDC_END_CLOSE, IDC_TOPMOST, IDC_MODE_X1})
        EXPECT_TRUE(Checked(id)) << id;
    EXPECT_EQ(Text(IDC_DIR), "");
    EXPECT_EQ(Text(IDC_FIX_HEIGHT), "640");
    EXPECT_EQ(Text(IDC_SPEED_EDIT), "1000");
    CloseWithMessage();
    EXPECT_EQ(SettingsFile(), kDefaultsWritten);
}

// The keys no close writes back, seen in what the panel does: the poll
// period it asks of the timer (brought into 10 ms .. 10 s), whether a
// failed open shows a box, and the device type an open asks for.
TEST_F(SettingsTest, KeysThatAreOnlyReadActOnThePanel) {
    const struct {
        const char* lines; // nullptr: no settings file
        UINT period;
        size_t boxes;
        const char* deviceType;
    } cases[] = {
        {nullptr, 25, 0, "MPEGVideo"},
        {"Refresh=40\nErrorMsg=1\nDeviceName=AVIVideo\n", 40, 1, "AVIVideo"},
        {"Refresh=3600000\nErrorMsg=3\n", 10000, 1, "MPEGVideo"},
        {"Refresh=0\nErrorMsg=0\n", 10, 0, "MPEGVideo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines ? c.lines : "no file");
        Fresh();
        writeSettings = c.lines != nullptr;
        settings = c.lines ? c.lines : "";
        Start("");
        // The period after limiting: Refresh=3600000 becomes 10000, 0 becomes 10, and a missing
        // key gives 25.
        EXPECT_EQ(zorv::testing::TimerPeriod(dlg, 1), c.period);
        sim::AddMedia("/m/a.mpg", {});
        OpenThroughMailbox("/m/a.mpg");
        EXPECT_EQ(sim::OpenType(), c.deviceType);
        OpenThroughMailbox("/m/missing.mpg");
        // Counts the boxes of both opens. The first succeeds and adds none, so a 1 comes from the
        // missing file; ErrorMsg=3 works like 1.
        EXPECT_EQ(boxes.size(), c.boxes);
    }
}

// Files whose every value reads back as written come back byte for byte,
// the keys that are only read included.
TEST_F(SettingsTest, EveryKeyRoundTrips) {
    // The two files order their keys differently, and neither uses the order of a first write, so
    // the close has to replace values in place and leave other lines alone. The values avoid what
    // the close would change: a SpeedRate other than 1000 needs HoldSpeed=1, and ExeClose=1 needs
    // Repeat=0 because one-time play wins over repeat.
    const char* files[] = {
        "[Config]\nDeviceName=AVIVideo\nPosition=0\nRefresh=3600000\nExeClose=1\nFreeze=1\n"
        "Repeat=0\nScrCenter=0\nScrClose=0\nScrMode=4\nFixHight=360\nScrRecio=4:3\n"
        "ScrJustRight=0\nScrPogitionX=12\nScrPogitionY=34\nHoldSpeed=1\nSpeedRate=1500\n"
        "TopMost=0\nMove=1\nLastDir=/home/u/movies\nErrorMsg=1\n",
        "[Config]\nRefresh=3600000\nDeviceName=digitalvideo\nPosition=1\nExeClose=0\nFreeze=0\n"
        "Repeat=1\nScrCenter=1\nScrClose=1\nScrMode=0\nFixHight=0\nScrRecio=16:9\n"
        "ScrPogitionX=1023\nScrPogitionY=0\nScrJustRight=1\nHoldSpeed=0\n"
        "SpeedRate=1000\nTopMost=1\nMove=0\nLastDir=\n",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        Fresh();
        // The fixture must not write its own text over the file put there on the next line. That
        // file needs its own [Config] line, which the `settings` text of other tests goes without.
        writeSettings = false;
        zorv::test::WriteFile(SettingsPath(), file);
        Start("");
        CloseWithMessage();
        EXPECT_EQ(SettingsFile(), file);
    }
}

// What the keys written back hold is read into the panel's state as well:
// EveryKeyRoundTrips sees it come back.
TEST_F(SettingsTest, ReadValuesReachTheControls) {
    // Each value here differs from its default, so a key that was ignored would leave its control
    // in the default state. ExeClose is the one-time box and ScrMode=4 the MAX button.
    settings += "DeviceName=AVIVideo\nPosition=0\nExeClose=1\nFreeze=1\nScrCenter=0\n"
                "ScrClose=0\nScrMode=4\nFixHight=360\nScrRecio=4:3\nScrJustRight=0\n"
                "ScrPogitionX=12\nScrPogitionY=34\nHoldSpeed=1\nSpeedRate=1500\nTopMost=0\n"
                "Move=1\nLastDir=/home/u/movies\nErrorMsg=3\n";
    Start("");
    for (int id : {IDC_ONE_TIME, IDC_FREEZE, IDC_HOLD, IDC_MOVE, IDC_ASPECT_4_3, IDC_MODE_MAX})
        EXPECT_TRUE(Checked(id)) << id;
    for (int id : {IDC_CENTER, IDC_END_CLOSE, IDC_TOPMOST, IDC_ASPECT_16_9, IDC_MODE_X1})
        EXPECT_FALSE(Checked(id)) << id;
    EXPECT_EQ(Text(IDC_DIR), "/home/u/movies");
    EXPECT_EQ(Text(IDC_FIX_HEIGHT), "360");
    EXPECT_EQ(Text(IDC_SPEED_EDIT), "1500");
}

struct WriteCase {
    const char* name;
    const char* lines;               // besides Refresh
    // Runs on the started panel's window, before the close reads the controls.
    std::function<void(HWND)> touch; // what the user changed before the close
    // Lines the file must contain. The line break at the end of each is part of the match, so
    // SpeedRate=1000 cannot be satisfied by SpeedRate=10000.
    std::vector<const char*> written;
};

TEST_F(SettingsTest, ValuesAreNormalisedOnTheWayBack) {
    auto none = [](HWND) {};
    // Check values come back as 0 or 1, whatever non-zero number was read, up to the largest
    // 32-bit one. Speed and height come from their edits at the close, except that a clear hold
    // box writes 1000. CheckDlgButton sets a tick without a click reaching the panel, so in the
    // aspect row 4:3 stays ticked beside 16:9 and the close has to choose.
    const WriteCase cases[] = {
        {"check values above one",
         "ExeClose=2\nFreeze=7\nScrCenter=99\nMove=4294967295\n",
         none,
         {"ExeClose=1\n", "Freeze=1\n", "ScrCenter=1\n", "Move=1\n"}},
        {"mode outside the buttons", "ScrMode=7\n", none, {"ScrMode=7\n"}},
        {"hold clear writes normal speed",
         "HoldSpeed=0\nSpeedRate=1500\n",
         none,
         {"SpeedRate=1000\n"}},
        {"hold ticked writes the edit",
         "HoldSpeed=1\nSpeedRate=1500\n",
         [](HWND h) { SetDlgItemTextA(h, IDC_SPEED_EDIT, "2500"); },
         {"SpeedRate=2500\n"}},
        {"empty H edit",
         "FixHight=480\n",
         [](HWND h) { SetDlgItemTextA(h, IDC_FIX_HEIGHT, ""); },
         {"FixHight=0\n"}},
        {"H edit, not the height in use",
         "FixHight=480\n",
         [](HWND h) { SetDlgItemTextA(h, IDC_FIX_HEIGHT, "720"); },
         {"FixHight=720\n"}},
        {"16:9 wins over 4:3",
         "ScrRecio=4:3\n",
         [](HWND h) { CheckDlgButton(h, IDC_ASPECT_16_9, BST_CHECKED); },
         {"ScrRecio=16:9\n"}},
        {"empty device name", "DeviceName=\n", none, {"DeviceName=\n"}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // Assigned, not appended, so Refresh has to be given again; the player limits it to its
        // longest poll period, 10 s.
        settings = std::string("Refresh=3600000\n") + c.lines;
        Start("");
        c.touch(dlg);
        CloseWithMessage();
        std::string file = SettingsFile();
        for (const char* line : c.written)
            EXPECT_THAT(file, HasSubstr(line));
    }
}

TEST_F(SettingsTest, ModeOutsideTheButtonsTicksNone) {
    settings += "ScrMode=7\n";
    Start("");
    // With no button ticked, the 7 written at the close can only be the value that was read.
    // Working the mode out from the buttons would lose it.
    for (int id : MODE_BUTTONS)
        EXPECT_FALSE(Checked(id)) << id;
    CloseWithMessage();
    EXPECT_THAT(SettingsFile(), HasSubstr("ScrMode=7\n"));
}

TEST_F(SettingsTest, AspectTextMustMatchExactly) {
    struct Case {
        const char* value;
        bool wide, narrow;
        const char* written;
    };
    // Neither a prefix nor an equal number will do: 16:9x and 16:09 both fall back to Default. So
    // does lower-case default, which is written back with its capital.
    const Case cases[] = {
        {"16:9", true, false, "16:9"},      {"4:3", false, true, "4:3"},
        {"16:09", false, false, "Default"}, {"16:9x", false, false, "Default"},
        {"4:3:", false, false, "Default"},  {"default", false, false, "Default"},
        {"", false, false, "Default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Fresh();
        settings = std::string("Refresh=3600000\nScrRecio=") + c.value + "\n";
        Start("");
        EXPECT_EQ(Checked(IDC_ASPECT_16_9), c.wide);
        EXPECT_EQ(Checked(IDC_ASPECT_4_3), c.narrow);
        CloseWithMessage();
        EXPECT_THAT(SettingsFile(), HasSubstr(std::string("ScrRecio=") + c.written + "\n"));
    }
}

TEST_F(SettingsTest, EmptyDeviceNameIsUsedAsIs) {
    settings += "DeviceName=\n";
    sim::AddMedia("/m/a.mpg", {});
    Start("/m/a.mpg");
    // Only a missing key gives MPEGVideo; a key with no value is passed to the open as it is. The
    // file name below is the one a failed open shows.
    EXPECT_EQ(sim::OpenType(), "");
    EXPECT_EQ(Text(IDC_FILE_NAME), "Unknown File");
}

TEST_F(SettingsTest, LongStringsAreCut) {
    // 601 characters, of which 479 are kept: the slash and 478 letters. The device name is cut
    // from 100 to 79.
    std::string dirText = "/" + std::string(600, 'd');
    std::string device(100, 'v');
    settings += "DeviceName=" + device + "\nLastDir=" + dirText + "\n";
    Start("");
    EXPECT_EQ(Text(IDC_DIR), dirText.substr(0, 479));
    CloseWithMessage();
    // The line break right after the shortened text proves that nothing of the rest was written.
    EXPECT_THAT(SettingsFile(), HasSubstr("DeviceName=" + device.substr(0, 79) + "\n"));
    EXPECT_THAT(SettingsFile(), HasSubstr("LastDir=" + dirText.substr(0, 479) + "\n"));
}

TEST_F(SettingsTest, OpenedDirectoryIsWrittenAsLastDir) {
    sim::AddMedia("/films/new/a.mpg", {});
    sim::AddMedia("/root.mpg", {});
    settings += "LastDir=/old\n";
    Start("/films/new/a.mpg");
    CloseWithMessage();
    EXPECT_THAT(SettingsFile(), HasSubstr("LastDir=/films/new\n"));
    EXPECT_THAT(SettingsFile(), Not(HasSubstr("/old")));

    // A file directly under the root has nothing before its last slash, so LastDir becomes empty,
    // not "/", and the old value is still replaced.
    Fresh();
    settings = "Refresh=3600000\nLastDir=/old\n";
    sim::AddMedia("/root.mpg", {});
    Start("/root.mpg");
    CloseWithMessage();
    EXPECT_THAT(SettingsFile(), HasSubstr("LastDir=\n"));
}

} // namespace
} // namespace zorv::player::test
