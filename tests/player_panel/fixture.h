// A player panel in the test process, on the simulated device, with its
// own settings file.
#pragma once

#include "platform/testing.h"
#include "player/ids.h"
#include "player/player.h"
#include "tests/sim/sim_mci.h"
#include "tests/support/support.h"

#include "tests/support/gui_main/gui_main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorv::test {

class PanelFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the panel as a first start with this command line would;
    // keys are extra "Key=value" lines of section Config.
    void Start(const std::string& path = "", const std::string& keys = "");
    // Opens a file through the mailbox, as the open-file button does.
    void Open(const std::string& path, const sim::SimulatedMovie& movie);

    // A top-level window titled with the path, as the device shows its
    // picture in; destroyed with the fixture.
    HWND MakeVideoWindow(const std::string& path, int w = 352, int h = 240);

    void Command(int id);
    void Tick(int id, bool checked); // sets a check box, then its command
    void SetEdit(int id, const std::string& text);
    std::string Text(int id);
    bool Checked(int id);
    // A click at x pixels from a bar's left edge.
    void ClickBar(int id, int x);
    int ClientWidth(int id);
    RECT WindowRect(HWND hwnd);
    // Device commands of one kind since the log was last cleared.
    std::vector<sim::Command> Sent(UINT command);
    std::vector<UINT> SentKinds(); // every command except status requests

    TempDir dir_;
    HWND dlg_ = 0;
    std::vector<HWND> videos_;
};

} // namespace zorv::test
