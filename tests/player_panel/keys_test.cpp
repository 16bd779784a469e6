// The panel by keyboard, against the simulated device: each key does what
// the click on its control does, the focus starts on a control a person
// can see, Tab goes over the visible controls, the picture goes full
// screen and back, and the accessibility interface names every control.
#include "common/protocol.h"
#include "tests/player_panel/fixture.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QWidget>

#include <cstring>

namespace zorv::test {
namespace {

using namespace zorv::player;
using zorv::testing::FocusedControl;
using zorv::testing::PressKey;

class Keys : public PanelFixture {
  protected:
    // A stopped file of 1000 frames.
    void StartStopped(const std::string& keys = "") {
        Start("", "Freeze=1\n" + keys);
        sim::SimulatedMovie movie;
        movie.length = 1000;
        Open(path_, movie);
    }
    HWND Item(int id) { return GetDlgItem(dlg_, id); }
    int FocusedId() { return GetDlgCtrlID(FocusedControl(dlg_)); }
    bool Press(HWND on, const char* key) {
        const bool ok = PressKey(on, key);
        zorv::testing::Pump(0);
        return ok;
    }
    // From now on every file dialog asked for is counted and cancelled.
    void CountFileDialogs() {
        zorv::testing::SetFileDialogHook([this](OPENFILENAMEA*, bool) {
            ++dialogs_;
            return FALSE;
        });
    }
    const std::string path_ = "/clips/keys.mpg";
    int dialogs_ = 0;
};

struct State {
    DWORD position, speed, volume, playMode;
};

// What the device was left doing.
State Now() {
    return {sim::Position(), sim::Speed(), sim::Volume() & 0xFFFF, sim::Mode()};
}

TEST_F(Keys, EachKeyDoesWhatItsControlDoes) {
    StartStopped();
    ASSERT_EQ(Now().volume, 65535u);
    // In order, from the file just opened: what each key leaves.
    const struct {
        const char* key;
        State after;
    } cases[] = {
        {"End", {990, 1000, 65535, MCI_MODE_STOP}},
        {"Left", {989, 1000, 65535, MCI_MODE_STOP}},
        {",", {988, 1000, 65535, MCI_MODE_STOP}},
        {"Right", {989, 1000, 65535, MCI_MODE_STOP}},
        {".", {990, 1000, 65535, MCI_MODE_STOP}},
        {"Home", {0, 1000, 65535, MCI_MODE_STOP}},
        {"]", {0, 1100, 65535, MCI_MODE_STOP}},
        {"]", {0, 1200, 65535, MCI_MODE_STOP}},
        {"[", {0, 1100, 65535, MCI_MODE_STOP}},
        {"Backspace", {0, 1000, 65535, MCI_MODE_STOP}},
        {"[", {0, 900, 65535, MCI_MODE_STOP}},
        {"Up", {0, 900, 65535, MCI_MODE_STOP}}, // already full
        {"Down", {0, 900, 62259, MCI_MODE_STOP}},
        {"Down", {0, 900, 58983, MCI_MODE_STOP}},
        {"Up", {0, 900, 62259, MCI_MODE_STOP}},
        {"K", {0, 900, 62259, MCI_MODE_PLAY}},
        {"K", {0, 900, 62259, MCI_MODE_STOP}},
        // Alt and other keys are none of the panel's.
        {"Alt+K", {0, 900, 62259, MCI_MODE_STOP}},
        {"X", {0, 900, 62259, MCI_MODE_STOP}},
    };
    // On the panel itself, on the play button and on a check box: the same.
    int round = 0;
    for (HWND on : {dlg_, Item(IDC_PLAY), Item(IDC_ONE_TIME)}) {
        SCOPED_TRACE(GetDlgCtrlID(on));
        Command(IDC_SPEED_DEF);
        Command(IDC_VOLUME_MAX);
        Open("/clips/round" + std::to_string(++round) + ".mpg", [] {
            sim::SimulatedMovie m;
            m.length = 1000;
            return m;
        }());
        const bool before = Checked(IDC_ONE_TIME);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.key);
            ASSERT_TRUE(Press(on, c.key));
            const State s = Now();
            EXPECT_EQ(s.position, c.after.position);
            EXPECT_EQ(s.speed, c.after.speed);
            EXPECT_EQ(s.volume, c.after.volume);
            EXPECT_EQ(s.playMode, c.after.playMode);
        }
        EXPECT_EQ(Checked(IDC_ONE_TIME), before);
        // The volume box shows what the keys set.
        EXPECT_EQ(Text(IDC_VOLUME_EDIT), "62259");
    }
    // Space on the panel or its play button plays; on a check box it ticks
    // the box, as it always has.
    for (HWND on : {dlg_, Item(IDC_PLAY)}) {
        Press(on, "Space");
        EXPECT_EQ(sim::Mode(), MCI_MODE_PLAY);
        Press(on, "Space");
        EXPECT_EQ(sim::Mode(), MCI_MODE_STOP);
    }
    const bool ticked = Checked(IDC_ONE_TIME);
    Press(Item(IDC_ONE_TIME), "Space");
    EXPECT_NE(Checked(IDC_ONE_TIME), ticked);
    EXPECT_EQ(sim::Mode(), MCI_MODE_STOP);
}

TEST_F(Keys, SpeedKeysStopAtTheEndsOfTheScale) {
    StartStopped();
    for (int i = 0; i < 30; ++i)
        Press(dlg_, "]");
    EXPECT_EQ(sim::Speed(), 2000u);
    for (int i = 0; i < 30; ++i)
        Press(dlg_, "[");
    EXPECT_EQ(sim::Speed(), 500u);
    // From between two marks, to the next one.
    SetEdit(IDC_SPEED_EDIT, "1050");
    Command(IDC_SPEED_SET);
    Press(dlg_, "[");
    EXPECT_EQ(sim::Speed(), 1000u);
    SetEdit(IDC_SPEED_EDIT, "3000");
    Command(IDC_SPEED_SET);
    Press(dlg_, "[");
    EXPECT_EQ(sim::Speed(), 2000u);
}

TEST_F(Keys, AHeldKeyRepeatsStepsButNotTheToggles) {
    StartStopped();
    const HWND video = MakeVideoWindow(path_);
    PostMessageA(dlg_, WM_DEFERRED_ACTION, ACT_PLACE_VIDEO, static_cast<LPARAM>(dlg_));
    zorv::testing::Pump(20);
    constexpr LPARAM kHeld = 1 | (1 << 30); // the key was already down
    for (int i = 0; i < 3; ++i)
        SendMessageA(dlg_, WM_KEYDOWN, VK_RIGHT, kHeld);
    EXPECT_EQ(sim::Position(), 3u);
    SendMessageA(dlg_, WM_KEYDOWN, VK_OEM_6, kHeld);
    EXPECT_EQ(sim::Speed(), 1100u);
    // Held Space and F do nothing more than their first press did.
    for (WPARAM vk : {WPARAM{VK_SPACE}, WPARAM{'K'}, WPARAM{'F'}, WPARAM{'Q'}})
        SendMessageA(dlg_, WM_KEYDOWN, vk, kHeld);
    zorv::testing::Pump(0);
    EXPECT_EQ(sim::Mode(), MCI_MODE_STOP);
    EXPECT_FALSE(zorv::testing::WidgetOfWindow(video)->isFullScreen());
    EXPECT_TRUE(zorv::testing::WidgetOfWindow(dlg_)->isVisible());
}

// While the device has pictures still to show, a held step key asks for
// no picture beyond the next two, however often it repeats; each press of
// its own steps. Both directions, from where the steps will stand.
TEST_F(Keys, AHeldStepAsksForNoMoreThanTheNextTwoPictures) {
    StartStopped();
    sim::SlowMoves(true);
    constexpr LPARAM kPressed = 1, kHeld = 1 | (1 << 30);
    const struct {
        WPARAM vk;
        LPARAM keyData;
        int times;
        DWORD target; // where the device is sent, still standing where it was
    } presses[] = {
        {VK_RIGHT, kHeld, 5, 2},
        {VK_RIGHT, kPressed, 3, 5},
        {VK_OEM_PERIOD, kHeld, 2, 5},
        {VK_LEFT, kHeld, 4, 5},
    };
    for (const auto& p : presses) {
        for (int i = 0; i < p.times; ++i)
            SendMessageA(dlg_, WM_KEYDOWN, p.vk, p.keyData);
        EXPECT_EQ(sim::Target(), p.target) << p.vk;
        EXPECT_EQ(sim::Position(), 0u);
    }
    // Once the pictures have come, held keys go on: two ahead again.
    sim::FinishMoves();
    for (int i = 0; i < 4; ++i)
        SendMessageA(dlg_, WM_KEYDOWN, VK_LEFT, kHeld);
    EXPECT_EQ(sim::Target(), 3u);
    sim::FinishMoves();
    for (int i = 0; i < 4; ++i)
        SendMessageA(dlg_, WM_KEYDOWN, VK_RIGHT, kHeld);
    EXPECT_EQ(sim::Target(), 5u);
}

TEST_F(Keys, OpenAndCloseKeys) {
    StartStopped();
    CountFileDialogs();
    for (const char* key : {"O", "Ctrl+O"})
        Press(dlg_, key);
    EXPECT_EQ(dialogs_, 2);
    // Ctrl with another key is not that key.
    Press(dlg_, "Ctrl+K");
    EXPECT_EQ(sim::Mode(), MCI_MODE_STOP);

    sim::ClearLog();
    Press(dlg_, "Ctrl+Q");
    EXPECT_FALSE(Sent(MCI_CLOSE).empty());
    EXPECT_FALSE(IsWindow(dlg_) && zorv::testing::WidgetOfWindow(dlg_)->isVisible());
}

// The lower controls by key: the range marked in and out at the frame on
// screen and cleared, the screen modes, and the full panel itself.
TEST_F(Keys, RangeScreenModeAndFullPanelKeys) {
    StartStopped();
    CountFileDialogs();
    Press(dlg_, "End");
    Press(dlg_, "Shift+O");
    EXPECT_TRUE(Checked(IDC_E_CHECK));
    EXPECT_EQ(Text(IDC_E_EDIT), "990");
    EXPECT_EQ(dialogs_, 0) << "Shift+O opened a file";
    // The range ends there: no start can be marked after it.
    Press(dlg_, "Right");
    Press(dlg_, "I");
    EXPECT_EQ(Text(IDC_S_EDIT), "");
    Press(dlg_, "Home");
    Press(dlg_, "Shift+Right"); // Shift adds nothing to a key without its own
    Press(dlg_, "I");
    EXPECT_TRUE(Checked(IDC_S_CHECK));
    EXPECT_EQ(Text(IDC_S_EDIT), "1");
    Command(IDC_TO_START);
    EXPECT_EQ(sim::Position(), 1u);
    Press(dlg_, "Alt+X");
    EXPECT_FALSE(Checked(IDC_S_CHECK));
    EXPECT_FALSE(Checked(IDC_E_CHECK));
    EXPECT_EQ(Text(IDC_S_EDIT), "");
    EXPECT_EQ(Text(IDC_E_EDIT), "");
    // The whole clip again: the start goes back to 0, the end to the length.
    Command(IDC_TO_START);
    EXPECT_EQ(sim::Position(), 0u);
    Press(dlg_, "End");
    Press(dlg_, "Right");
    Press(dlg_, "I");
    EXPECT_EQ(Text(IDC_S_EDIT), "991");
    Press(dlg_, "Alt+X");

    const char* modes[] = {"Alt+0", "Alt+1", "Alt+2", "Alt+3", "Alt+4", "Alt+5"};
    for (DWORD mode : {3u, 0u, 5u, 4u, 1u, 2u}) {
        SCOPED_TRACE(modes[mode]);
        Press(dlg_, modes[mode]);
        for (DWORD m = 0; m < std::size(MODE_BUTTONS); ++m)
            EXPECT_EQ(Checked(MODE_BUTTONS[m]), m == mode) << MODE_BUTTONS[m];
    }
    // Alt with another digit or letter is the window manager's.
    Press(dlg_, "Alt+6");
    Press(dlg_, "Alt+I");
    EXPECT_TRUE(Checked(IDC_MODE_X2));
    EXPECT_EQ(Text(IDC_S_EDIT), "");

    RECT compact{};
    GetWindowRect(dlg_, &compact);
    Press(dlg_, "Ctrl+H");
    RECT full{};
    GetWindowRect(dlg_, &full);
    EXPECT_GT(full.bottom - full.top, compact.bottom - compact.top);
    Press(Item(IDC_PLAY), "Ctrl+H");
    GetWindowRect(dlg_, &full);
    EXPECT_EQ(full.bottom - full.top, compact.bottom - compact.top);
}

TEST_F(Keys, EditsKeepTheirKeysAndEnterAndEscDoNothing) {
    StartStopped();
    const HWND edit = Item(IDC_S_EDIT);
    SetFocus(edit);
    for (const char* key : {"1", "2", "K", "Right", "Left", "Home", "End", "Up", "Backspace"})
        Press(edit, key);
    // Digits typed, the cursor moved, nothing played, stepped or set.
    EXPECT_EQ(Text(IDC_S_EDIT), "1");
    EXPECT_EQ(sim::Position(), 0u);
    EXPECT_EQ(sim::Mode(), MCI_MODE_STOP);
    EXPECT_EQ(sim::Volume() & 0xFFFF, 65535u);

    sim::ClearLog();
    for (HWND on : {edit, dlg_, Item(IDC_ONE_TIME)})
        for (const char* key : {"Return", "Enter", "Esc"})
            Press(on, key);
    EXPECT_TRUE(SentKinds().empty());
    EXPECT_TRUE(IsWindow(dlg_));
    EXPECT_EQ(Text(IDC_S_EDIT), "1");
}

TEST_F(Keys, FocusStartsOnPlayAndTabGoesOverWhatIsSeen) {
    StartStopped();
    ASSERT_TRUE(zorv::testing::PumpUntil([&] { return FocusedControl(dlg_) != 0; }, 2000));
    EXPECT_EQ(FocusedId(), IDC_PLAY);
    // Space plays: it never ticks the "Freeze" box the compact panel hides.
    Press(FocusedControl(dlg_), "Space");
    EXPECT_EQ(sim::Mode(), MCI_MODE_PLAY);
    EXPECT_TRUE(Checked(IDC_FREEZE));
    Press(FocusedControl(dlg_), "Space");

    // The compact panel: its seven buttons and bars, in panel order.
    const std::vector<int> compact = {IDC_CLOSE, IDC_TO_ZERO,  IDC_SEEK_BAR, IDC_NEAR_END,
                                      IDC_OPEN,  IDC_TO_START, IDC_PLAY};
    std::vector<int> seen;
    for (size_t i = 0; i < compact.size(); ++i) {
        Press(FocusedControl(dlg_), "Tab");
        seen.push_back(FocusedId());
    }
    EXPECT_EQ(seen, compact);
    Press(FocusedControl(dlg_), "Shift+Tab");
    EXPECT_EQ(FocusedId(), IDC_TO_START);

    // The full panel: Tab reaches the lower controls, in order.
    ToggleFullPanel(dlg_);
    SetFocus(Item(IDC_NEAR_END));
    const std::vector<int> lower = {IDC_STEP_BACK, IDC_STEP_FORWARD, IDC_FREEZE,    IDC_MINIMISE,
                                    IDC_HOLD,      IDC_SPEED_DEF,    IDC_SPEED_MIN, IDC_SPEED_BAR,
                                    IDC_SPEED_MAX, IDC_SPEED_EDIT};
    seen.clear();
    for (size_t i = 0; i < lower.size(); ++i) {
        Press(FocusedControl(dlg_), "Tab");
        seen.push_back(FocusedId());
    }
    EXPECT_EQ(seen, lower);
    // Every radio button is reached too.
    std::vector<int> radios;
    for (int i = 0; i < 60 && FocusedId() != IDC_PLAY; ++i) {
        Press(FocusedControl(dlg_), "Tab");
        const int id = FocusedId();
        if (ModeOfButton(id) >= 0) radios.push_back(id);
    }
    EXPECT_EQ(radios.size(), 6u);

    // Back to compact with the focus below: it comes back to play.
    SetFocus(Item(IDC_FREEZE));
    ToggleFullPanel(dlg_);
    EXPECT_EQ(FocusedId(), IDC_PLAY);
}

TEST_F(Keys, SpaceAndEnterClickTheFocusedButton) {
    StartStopped();
    CountFileDialogs();
    SetFocus(Item(IDC_OPEN));
    Press(Item(IDC_OPEN), "Space");
    Press(Item(IDC_OPEN), "Return");
    EXPECT_EQ(dialogs_, 2);
    Command(IDC_NEAR_END);
    SetFocus(Item(IDC_STEP_BACK));
    Press(Item(IDC_STEP_BACK), "Return");
    EXPECT_EQ(sim::Position(), 989u);
    EXPECT_EQ(sim::Mode(), MCI_MODE_STOP);
}

TEST_F(Keys, PictureGoesFullScreenAndBackToItsPlace) {
    StartStopped();
    const HWND video = MakeVideoWindow(path_);
    PostMessageA(dlg_, WM_DEFERRED_ACTION, ACT_PLACE_VIDEO, static_cast<LPARAM>(dlg_));
    zorv::testing::Pump(20);
    const RECT placed = WindowRect(video);
    QWidget* picture = zorv::testing::WidgetOfWindow(video);
    ASSERT_NE(picture, nullptr);

    // Esc with the picture in its place does nothing.
    Press(dlg_, "Esc");
    EXPECT_FALSE(picture->isFullScreen());

    Press(dlg_, "F");
    EXPECT_TRUE(picture->isFullScreen());
    // A new placement (a screen mode) keeps it full screen.
    Command(IDC_MODE_X2);
    zorv::testing::Pump(20);
    EXPECT_TRUE(picture->isFullScreen());
    // Keys on the picture are the panel's.
    Press(video, "Space");
    EXPECT_EQ(sim::Mode(), MCI_MODE_PLAY);
    Press(video, "K");
    Press(video, "Esc");
    ASSERT_TRUE(zorv::testing::PumpUntil([&] { return !picture->isFullScreen(); }, 2000));
    // Back where "x 2" puts it, not where it was before.
    ASSERT_TRUE(zorv::testing::PumpUntil(
        [&] {
            const RECT r = WindowRect(video);
            return r.right - r.left != placed.right - placed.left;
        },
        2000));

    // A double-click on the picture goes there and back.
    SendMessageA(video, WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
    EXPECT_TRUE(picture->isFullScreen());
    SendMessageA(video, WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
    EXPECT_FALSE(picture->isFullScreen());
}

QAccessibleInterface* Accessible(HWND control) {
    QWidget* w = zorv::testing::WidgetOfWindow(control);
    return w ? QAccessible::queryAccessibleInterface(w) : nullptr;
}

TEST_F(Keys, AScreenReaderNamesEveryControl) {
    StartStopped();
    const struct {
        int id;
        QAccessible::Role role;
        const char* name;
    } cases[] = {
        {IDC_PLAY, QAccessible::Button, "Play"},
        {IDC_STEP_BACK, QAccessible::Button, "Step back"},
        {IDC_OPEN, QAccessible::Button, "Open"},
        {IDC_SPEED_DEF, QAccessible::Button, "Normal speed"},
        {IDC_VOLUME_MAX, QAccessible::Button, "Full volume"},
        {IDC_SEEK_BAR, QAccessible::Slider, "Seek"},
        {IDC_SPEED_BAR, QAccessible::Slider, "Speed"},
        {IDC_VOLUME_BAR, QAccessible::Slider, "Volume"},
        {IDC_MODE_HALF, QAccessible::RadioButton, "1/2"},
        {IDC_FREEZE, QAccessible::CheckBox, "Freeze"},
        {IDC_FILE_NAME, QAccessible::StaticText, "keys.mpg"},
        {IDC_DIR, QAccessible::StaticText, "/clips"},
        {TickOfSpeed(500), QAccessible::Button, "Speed 500"},
        {IDC_SPEED_EDIT, QAccessible::EditableText, "Speed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        QAccessibleInterface* a = Accessible(Item(c.id));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), c.role);
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), c.name);
    }
    // The counter reads as it shows.
    EXPECT_EQ(Accessible(Item(IDC_COUNTER))->text(QAccessible::Name).toStdString(),
              Text(IDC_COUNTER));
    EXPECT_FALSE(Text(IDC_COUNTER).empty());
    // Tips name the action and its key.
    EXPECT_EQ(Accessible(Item(IDC_PLAY))->text(QAccessible::Description).toStdString(),
              "Play / stop (Space, K)");

    // The bars tell their values as they change.
    Command(IDC_NEAR_END);
    SetEdit(IDC_VOLUME_EDIT, "30000");
    Command(IDC_VOLUME_SET);
    zorv::testing::Pump(60); // a poll tick
    const struct {
        int id;
        int value, min, max;
    } bars[] = {
        {IDC_SEEK_BAR, 990, 0, 1000},
        {IDC_SPEED_BAR, 1000, 500, 2000},
        {IDC_VOLUME_BAR, 30000, 0, 65535},
    };
    for (const auto& b : bars) {
        SCOPED_TRACE(b.id);
        QAccessibleValueInterface* v = Accessible(Item(b.id))->valueInterface();
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(
            zorv::testing::PumpUntil([&] { return v->currentValue().toInt() == b.value; }, 2000));
        EXPECT_EQ(v->minimumValue().toInt(), b.min);
        EXPECT_EQ(v->maximumValue().toInt(), b.max);
    }
    // A glyph button has no value; pressing it is a click.
    EXPECT_EQ(Accessible(Item(IDC_PLAY))->valueInterface(), nullptr);
    Accessible(Item(IDC_PLAY))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(zorv::testing::PumpUntil([] { return sim::Mode() == MCI_MODE_PLAY; }, 2000));
}

} // namespace
} // namespace zorv::test
