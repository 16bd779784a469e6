// docs/protocol.md's minimal client, run as the page gives it, against a
// running player: it must play the file it is given, with the runtime
// folder of either rule (XDG_RUNTIME_DIR, or the home folder without it).
#include "common/protocol.h"
#include "player/ids.h"
#include "tests/system/kit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace zorv::test {
namespace {

namespace fs = std::filesystem;

// The client is cut out of the page at run time, so the test runs whatever the page says now. Each
// pass starts a player in a new folder, confirms through a peer that its panel is empty, then runs
// the script as its own process and watches the panel's name and counter. Player, script and peer
// must agree on the socket folder, so it is settled before they start.
constexpr int START_MS = 10000;

// The page's Python block, byte for byte.
std::string DocumentedClient() {
    const std::string doc = ReadFile(std::string(ZORV_SOURCE_DIR) + "/docs/protocol.md");
    const std::string fence = "```python\n";
    // The search starts at the heading, which skips earlier Python blocks. A missing heading makes
    // the inner find return npos, and so the outer one too: the one check below covers both.
    size_t at = doc.find(fence, doc.find("## A minimal client (Python)"));
    if (at == std::string::npos) return "";
    at += fence.size();
    return doc.substr(at, doc.find("```", at) - at);
}

std::string HostName() {
    char host[256] = {};
    // One byte is held back so that a truncated name still ends in the zero from the initializer.
    if (::gethostname(host, sizeof host - 1) != 0 || !host[0]) return "localhost";
    return host;
}

TEST(DocumentedClient, PlaysAFileInARunningPlayer) {
    const std::string client = DocumentedClient();
    ASSERT_NE(client.find("socket.AF_UNIX"), std::string::npos) << "no client on the page";
    for (bool underHome : {false, true}) {
        SCOPED_TRACE(underHome ? "without XDG_RUNTIME_DIR, in the home folder" : "XDG_RUNTIME_DIR");
        TempDir dir, home;
        Kit kit(dir.path());
        WriteFile(dir / "zorv-play.py", client);
        const std::string clip = dir / "asked for.mpg";
        fs::copy_file(MakeClip("mpg", 250), clip);
        auto env = kit.Env();
        std::string sockets = kit.runtime();
        if (underHome) {
            env.erase("XDG_RUNTIME_DIR");
            env["HOME"] = home.path();
            sockets = home / (".cache/zorv/run-" + HostName());
            fs::create_directories(sockets);
            // create_directories leaves the mode to the umask (022 gives 0755), so owner-only
            // access is set on each level.
            for (const std::string& d : {home / ".cache", home / ".cache/zorv", sockets})
                fs::permissions(d, fs::perms::owner_all);
        }
        Process player(dir / "ZorvKP", {}, env);
        Peer peer(sockets);
        const uint64_t panel = peer.WaitFind(std::nullopt, PLAYER_TITLE, START_MS);
        ASSERT_NE(panel, 0u);
        // An empty panel here proves that the name seen later came from the client.
        ASSERT_EQ(peer.Query(panel, IDC_FILE_NAME, -1).text, "File Empty");

        Process run("/usr/bin/python3", {dir / "zorv-play.py", clip}, env);
        EXPECT_EQ(run.Wait(START_MS), 0) << "the client failed";
        EXPECT_TRUE(WaitFor(
            [&] { return peer.Query(panel, IDC_FILE_NAME, -1).text == "asked for.mpg"; }, START_MS))
            << peer.Query(panel, IDC_FILE_NAME, -1).text;
        // The name shows only that the file was opened; a counter that moves on from this reading
        // shows that it plays.
        const std::string first = peer.Query(panel, IDC_COUNTER, -1).text;
        EXPECT_TRUE(
            WaitFor([&] { return peer.Query(panel, IDC_COUNTER, -1).text != first; }, START_MS))
            << "it does not play";
        player.Kill();
    }
}

} // namespace
} // namespace zorv::test
