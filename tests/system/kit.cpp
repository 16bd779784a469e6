/*
 * Starts the two real programs for the system tests and reaches them through a protocol peer. A
 * Kit makes its runtime folder first, since the peer is built on it and the started programs get
 * the same one through Env; that shared folder is where they meet. The waits yield the window
 * handles that later queries, posts and Toggle work on. ParseSettings needs no Kit and works on
 * bytes alone.
 */
#include "tests/system/kit.h"

#include "common/protocol.h"
#include "platform/win32.h"

#include <set>

namespace zorv::test {

std::optional<Ini> ParseSettings(const std::string& bytes, std::string* why) {
    auto fail = [&](const std::string& reason) -> std::optional<Ini> {
        if (why) *why = reason;
        return std::nullopt;
    };
    // The loop below relies on this: with a newline at the end, find never returns npos, whose lf
    // + 1 would wrap to 0 and start over.
    if (!bytes.empty() && bytes.back() != '\n') return fail("the last line is cut short");
    Ini ini;
    std::set<std::string> seen;
    std::string section;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t lf = bytes.find('\n', start);
        std::string line = bytes.substr(start, lf - start);
        start = lf + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line.front() == '[') {
            // A lone "[" fails here as well, so size() - 2 cannot wrap.
            if (line.back() != ']') return fail("broken header: " + line);
            section = line.substr(1, line.size() - 2);
            if (!seen.insert(section).second) return fail("section twice: " + section);
            // Creates the entry, so a section without keys still appears in the result.
            ini[section];
            continue;
        }
        // The first '=' splits the line: "a=b=c" gives key "a" and value "b=c". An empty value
        // passes, an empty key does not.
        size_t eq = line.find('=');
        if (section.empty() || eq == std::string::npos || eq == 0)
            return fail("not a key line: " + line);
        if (!ini[section].emplace(line.substr(0, eq), line.substr(eq + 1)).second)
            return fail("key twice: " + line);
    }
    return ini;
}

const std::vector<std::string>& PlayerKeys() {
    static const std::vector<std::string> keys = {
        "DeviceName",   "Position",  "ExeClose",  "Freeze",   "Repeat",       "ScrCenter",
        "ScrClose",     "ScrMode",   "FixHight",  "ScrRecio", "ScrPogitionX", "ScrPogitionY",
        "ScrJustRight", "HoldSpeed", "SpeedRate", "TopMost",  "Move",         "LastDir"};
    return keys;
}

const std::vector<std::string>& FilerKeys() {
    static const std::vector<std::string> keys = {"FixPath", "Endless", "KPicon", "KPexit"};
    return keys;
}

Kit::Kit(const std::string& folder) : folder_(folder) {
    runtime_ = MakeRuntimeDir(run_);
    CopyPrograms(folder_);
    peer_ = std::make_unique<Peer>(runtime_);
}

namespace {
std::map<std::string, std::string> With(std::map<std::string, std::string> env,
                                        const std::map<std::string, std::string>& extra) {
    // On a key in both maps, extra wins.
    for (const auto& [k, v] : extra)
        env[k] = v;
    return env;
}
} // namespace

Process Kit::StartPlayer(const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& extra) {
    return Process(folder_ + "/ZorvKP", args, With(Env(), extra));
}

Process Kit::StartFiler(const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& extra) {
    return Process(folder_ + "/ZorvQRT", args, With(Env(), extra));
}

uint64_t Kit::WaitPlayer(int ms) {
    return peer_->WaitFind(std::nullopt, std::string(PLAYER_TITLE), ms);
}

uint64_t Kit::WaitFilerHost(int ms) {
    return peer_->WaitFind(std::string(FILER_CLASS), std::nullopt, ms);
}

// Both waits get the full ms, so 10000 can take about 20 seconds in all. Returns 0 if no host or
// no child turns up.
uint64_t Kit::WaitFilerDialog(int ms) {
    uint64_t host = WaitFilerHost(ms);
    uint64_t dlg = 0;
    if (host) WaitFor([&] { return (dlg = peer_->Child(host)) != 0; }, ms);
    return dlg;
}

// The state is read before the click, so the wait has the old value to compare with.
bool Kit::Toggle(uint64_t dlg, int id) {
    PeerAnswer before = peer_->Query(dlg, id, -1);
    if (!before.ok) return false;
    if (!peer_->Post(peer_->Item(dlg, id), BM_CLICK, 0, 0)) return false;
    return WaitFor([&] { return peer_->Query(dlg, id, -1).value != before.value; }, 5000);
}

} // namespace zorv::test
