// The two real programs in a folder of their own, with a private runtime
// folder and a protocol peer to drive them.
#pragma once

#include "tests/support/peer.h"
#include "tests/support/support.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorv::test {

// Sections of a settings file, each key with its value, as written.
using Ini = std::map<std::string, std::map<std::string, std::string>>;

// Reads a settings file as the programs write it: every line blank, a
// section header or key=value, no key twice, the last line complete. A
// half-written file breaks one of these. nullopt, with the reason in why,
// for anything else.
std::optional<Ini> ParseSettings(const std::string& bytes, std::string* why = nullptr);

// The keys each program writes at close.
const std::vector<std::string>& PlayerKeys(); // section "Config"
const std::vector<std::string>& FilerKeys();  // section "ZorvQRT"

class Kit {
  public:
    // The programs are copied into folder (the settings file lies beside
    // them); the runtime folder lives in a temporary folder of its own.
    // Create kits on one thread: the runtime folder is set in this
    // process's environment too.
    explicit Kit(const std::string& folder);

    const std::string& folder() const { return folder_; }
    std::string settings() const { return folder_ + "/ZorvKP.cfg"; }
    Peer& peer() { return *peer_; }
    const std::string& runtime() const { return runtime_; }
    std::map<std::string, std::string> Env() const { return ProgramEnv(runtime_); }

    Process StartPlayer(const std::vector<std::string>& args = {},
                        const std::map<std::string, std::string>& extra = {});
    Process StartFiler(const std::vector<std::string>& args = {},
                       const std::map<std::string, std::string>& extra = {});

    // The player's panel and the filer's host window and dialog, waited for.
    uint64_t WaitPlayer(int ms = 10000);
    uint64_t WaitFilerHost(int ms = 10000);
    uint64_t WaitFilerDialog(int ms = 10000);

    // Clicks a check box and waits until it shows the other state.
    bool Toggle(uint64_t dlg, int id);

  private:
    TempDir run_;
    std::string folder_;
    std::string runtime_;
    std::unique_ptr<Peer> peer_;
};

} // namespace zorv::test
