// Unix sockets for the window protocol: the runtime directory, the
// listening server on the GUI thread, and client connections to other
// processes. Bytes only; protocol.h gives them meaning.
#pragma once

#include "platform/runtime_dir.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zorv::ipc::transport {

// D and its check (platform/runtime_dir.h).
using platform::IsPrivateDir;
using platform::RuntimeDir;

std::string SocketPath(const std::string& dir, uint32_t pid);
// The pids of the sockets in dir, ascending.
std::vector<uint32_t> SocketPids(const std::string& dir);

// Serves D/<pid>.sock from the GUI thread's event loop (needs a Qt
// application object). The handler gets each frame's body and the
// connection's origin (a number no other connection of this server has)
// and returns the reply body, or nullopt for none; ok = false closes the
// connection. While the gate refuses a connection's next frame (by its op
// byte), that connection is neither read nor served until Resume.
class Server {
  public:
    using Handler = std::function<std::optional<std::string>(const std::string& body, bool& ok,
                                                             uint64_t origin)>;
    using Gate = std::function<bool(uint8_t op, uint64_t origin)>;

    static std::unique_ptr<Server> Listen(const std::string& dir, Handler handler,
                                          Gate gate = nullptr);
    // Serves again the connection of origin held back by the gate (0: every
    // one); what the gate still refuses stays held.
    void Resume(uint64_t origin);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    const std::string& path() const { return path_; }

    struct Impl;

  private:
    Server() = default;
    std::unique_ptr<Impl> impl_;
    std::string path_;
};

// Cached connections to other processes, one per pid, so that frames from
// this process to one peer stay in order. Safe to call from any thread.
class Client {
  public:
    ~Client();
    // Sends one frame's body to process pid; with wantReply, waits up to
    // timeoutMs for the reply body. A cached connection that fails is
    // reopened once. nullopt when nothing (or no reply) got through;
    // an empty string for a frame sent without waiting.
    std::optional<std::string> Call(uint32_t pid, const std::string& body, bool wantReply,
                                    int timeoutMs);
    void Forget(uint32_t pid);

  private:
    std::mutex mu_;
    std::map<uint32_t, int> fds_;
};

} // namespace zorv::ipc::transport
