// A player panel built from its template, driven with messages against the
// simulated device, with a window that stands in for the filer.
#pragma once

#include "common/paths.h"
#include "common/protocol.h"
#include "platform/testing.h"
#include "player/ids.h"
#include "player/player.h"
#include "tests/sim/sim_mci.h"
#include "tests/support/support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zorv::player::test {

struct BoxCall {
    HWND owner;
    std::string text, caption;
};

class PanelTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // A new panel and device in the same test (table rows).
    void Fresh() {
        TearDown();
        SetUp();
    }

    // Lines of section [Config] written before the panel starts. The default
    // keeps the poll timer out of the way: tests tick by hand.
    std::string settings = "Refresh=3600000\n";
    bool writeSettings = true;

    // A modeless panel, initialised with path as its command line.
    HWND Start(const std::string& path = "");
    // Runs the panel modally; script runs once initialisation is done.
    // Returns what DialogBoxParamA returned.
    INT_PTR RunModal(const std::string& path, const std::function<void(HWND)>& script);

    // The stand-in filer, linked as the player's filer link.
    HWND LinkFiler();
    HWND FilerWindow();
    // Codes of WM_REMOTE_CONTROL the stand-in filer received so far.
    std::vector<WPARAM> Notices();
    std::vector<LPARAM> NoticeSenders();
    // Deferred actions the panel received so far.
    std::vector<WPARAM> Actions();
    // How often control id has been drawn so far, repaints asked for included.
    int Draws(int id);

    // Delivers everything posted so far, and what that posts in turn.
    void Flush();
    void Tick() { SendMessageA(dlg, WM_TIMER, 1, 0); }

    std::string Text(int id);
    void SetText(int id, const std::string& text) { SetDlgItemTextA(dlg, id, text.c_str()); }
    bool Checked(int id) { return IsDlgButtonChecked(dlg, id) != 0; }
    void Check(int id, bool on) { CheckDlgButton(dlg, id, on ? BST_CHECKED : BST_UNCHECKED); }

    // Opens path through the mailbox, as every later open does.
    void OpenThroughMailbox(const std::string& path);
    bool Opened(); // an MCI_OPEN reached the device
    int Count(UINT command);

    // A top-level window titled as a video window, counting its WM_CLOSE.
    HWND MakeVideoWindow(const std::string& title);
    int VideoCloses();

    std::string SettingsPath() const { return dir / "ZorvKP.cfg"; }
    std::string SettingsFile() const { return zorv::test::ReadFile(SettingsPath()); }
    void CloseWithMessage() { SendMessageA(dlg, WM_CLOSE, 0, 0); }

    zorv::test::TempDir dir;
    HWND dlg = 0;
    std::vector<BoxCall> boxes;
    // Runs before the panel sees WM_INITDIALOG (a previous state to wipe).
    std::function<void(HWND)> beforeInit;
};

} // namespace zorv::player::test
