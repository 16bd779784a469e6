// A session that logs out, systemctl, kill, Ctrl+C in a terminal: each
// signal closes the program the way its close box does.
#include "common/protocol.h"
#include "filer/ids.h"
#include "platform/win32.h"
#include "player/ids.h"
#include "tests/system/kit.h"

#include <gtest/gtest.h>

#include <csignal>

namespace zorv::test {
namespace {

// Each case starts a real program, toggles a check box, sends one signal and judges the close from
// outside: exit code, settings file and socket. The window must be up before the signal goes out,
// and the handle is kept because the socket's path is worked out from it after the process has
// gone.
constexpr int START_MS = 10000;
constexpr int EXIT_MS = 10000;
constexpr int PLAYER_FREEZE = player::ids::IDC_FREEZE;

struct Signal {
    const char* name;
    int number;
};

// GoogleTest finds this by argument lookup and prints the signal's name instead of the struct's
// raw bytes.
void PrintTo(const Signal& s, std::ostream* os) {
    *os << s.name;
}

class ClosedBySignal : public ::testing::TestWithParam<Signal> {
  protected:
    void SetUp() override { kit_ = std::make_unique<Kit>(dir_.path()); }

    std::string Socket(uint64_t hwnd) const {
        // The upper 32 bits of a handle are the process id: 0x4D200000001 gives 1234.sock.
        return kit_->runtime() + "/zorv/" + std::to_string(hwnd >> 32) + ".sock";
    }
    std::string Saved(const char* section, const char* key) {
        std::optional<Ini> ini = ParseSettings(ReadFile(kit_->settings()));
        // The counts come first because operator[] would insert an empty value, hiding a key that
        // was never saved.
        if (!ini || !ini->count(section) || !(*ini)[section].count(key)) return "(none)";
        return (*ini)[section][key];
    }

    TempDir dir_;
    std::unique_ptr<Kit> kit_;
};

TEST_P(ClosedBySignal, PlayerSavesTellsTheFilerAndRemovesItsSocket) {
    Peer& peer = kit_->peer();
    uint64_t filer = peer.AddWindow("PeerFiler", "peer filer");
    Process player = kit_->StartPlayer();
    uint64_t panel = kit_->WaitPlayer(START_MS);
    ASSERT_NE(panel, 0u);
    // The peer becomes the player's filer link.
    peer.Post(panel, WM_REMOTE_CONTROL, RC_STOP, static_cast<int64_t>(filer));
    // The answer proves that the player has handled the request carrying the peer's handle;
    // without this wait the signal could overtake it.
    ASSERT_TRUE(peer.WaitForRemote(RC_STOPPED, START_MS));
    ASSERT_TRUE(kit_->Toggle(panel, PLAYER_FREEZE));
    // Without this check, a wrong path would let the final test for a removed socket pass.
    ASSERT_TRUE(FileExists(Socket(panel)));

    player.Kill(GetParam().number);
    EXPECT_EQ(player.Wait(EXIT_MS), 0) << "the panel's own close, not the signal's death";
    EXPECT_TRUE(peer.WaitForRemote(RC_CLOSED, START_MS));
    EXPECT_EQ(Saved("Config", "Freeze"), "1");
    EXPECT_FALSE(FileExists(Socket(panel)));
}

TEST_P(ClosedBySignal, FilerSavesAndRemovesItsSocket) {
    Process filer = kit_->StartFiler();
    uint64_t dlg = kit_->WaitFilerDialog(START_MS);
    ASSERT_NE(dlg, 0u);
    ASSERT_TRUE(kit_->Toggle(dlg, IDC_LOOP));
    // Read after the toggle and before the signal, so the expected value does not depend on the
    // box's default.
    std::string loop = std::to_string(kit_->peer().Query(dlg, IDC_LOOP, -1).value);

    filer.Kill(GetParam().number);
    EXPECT_EQ(filer.Wait(EXIT_MS), 0);
    EXPECT_EQ(Saved("ZorvQRT", "Endless"), loop);
    EXPECT_FALSE(FileExists(Socket(dlg)));
}

INSTANTIATE_TEST_SUITE_P(Signals, ClosedBySignal,
                         ::testing::Values(Signal{"SIGTERM", SIGTERM}, Signal{"SIGINT", SIGINT},
                                           Signal{"SIGHUP", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zorv::test
