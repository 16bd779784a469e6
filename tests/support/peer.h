// A remote-control peer written from docs/protocol.md with plain sockets,
// independent of our transport: it serves its own windows on
// D/<pid>.sock from a background thread and can drive other processes.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zorv::test {

struct PeerPost {
    uint64_t hwnd;
    uint32_t msg;
    uint64_t wParam;
    int64_t lParam;
};

struct PeerAnswer {
    bool ok = false; // a reply came
    int32_t value = 0;
    std::string text;
};

class Peer {
  public:
    // Serves <pid>.sock in runtimeDir/zorv, or in runtimeDir itself when it
    // is a protocol folder (named "zorv" or "run-<host>"); it must exist
    // with mode 0700.
    explicit Peer(const std::string& runtimeDir);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Windows this peer owns: a top-level window and controls in it.
    uint64_t AddWindow(const std::string& className, const std::string& title);
    uint64_t AddControl(uint64_t parent, int id, const std::string& text = "");
    std::string ControlText(uint64_t parent, int id);
    void SetTitle(uint64_t hwnd, const std::string& title);

    // POSTs received so far, in arrival order; DROP arrives as a post of
    // WM_DROPFILES (0x0233) with the paths kept in drops().
    std::vector<PeerPost> posts();
    std::vector<std::vector<std::string>> drops();
    void ClearPosts();
    // Waits for a post matching pred (also among those already received).
    std::optional<PeerPost> WaitForPost(const std::function<bool(const PeerPost&)>& pred,
                                        int timeoutMs);
    std::optional<PeerPost> WaitForRemote(uint64_t code, int timeoutMs); // WM_REMOTE_CONTROL

    // Client calls on other processes' windows (0 / false when none).
    uint64_t Find(const std::optional<std::string>& className,
                  const std::optional<std::string>& title);
    uint64_t WaitFind(const std::optional<std::string>& className,
                      const std::optional<std::string>& title, int timeoutMs);
    uint64_t Child(uint64_t hwnd);
    uint64_t Item(uint64_t hwnd, int id);
    bool SetText(uint64_t hwnd, int id, const std::string& text);
    PeerAnswer Query(uint64_t hwnd, int id, int32_t item);
    bool Post(uint64_t hwnd, uint32_t msg, uint64_t wParam, int64_t lParam);
    bool Drop(uint64_t hwnd, const std::vector<std::string>& paths);

    const std::string& runtimeDir() const { return dir_; }
    // How many FIND requests this peer has answered: each one is a look
    // for a window by another process.
    size_t FindsServed();

  private:
    struct Impl;
    Impl* impl_;
    std::string dir_;
};

} // namespace zorv::test
