// The socket server's connection handling, driven by a script of bytes:
// connections opened, bytes of frames (whole, halved, broken) sent on
// any of them, connections half-closed or closed, the event loop run for
// a moment. Whatever the script did, a newcomer's request is answered
// afterwards, and every reply seen was a whole frame of this handler's.
#include "platform/ipc/protocol.h"
#include "platform/ipc/transport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace zorv::ipc;

namespace {

std::unique_ptr<transport::Server> g_server;
std::string g_socket;

// Echoes a request's op with the reply bit and its length: enough to tell
// replies apart, and a bad body closes as a real server's does.
std::optional<std::string> Handle(const std::string& body, bool& ok, uint64_t) {
    if (static_cast<uint8_t>(body[0]) == 0xEE) {
        ok = false;
        return std::nullopt;
    }
    if (static_cast<uint8_t>(body[0]) == 6) return std::nullopt; // a post
    std::string reply(1, static_cast<char>(body[0] | proto::kReplyBit));
    reply += std::string(body.size() % 251, 'r');
    return reply;
}

int Connect() {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", g_socket.c_str());
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    } while (t.elapsed() < ms);
}

// Reads what has come; every reply must be a whole frame of ours.
void Drain(int fd, std::string& in) {
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0)
        in.append(buf, static_cast<size_t>(n));
    proto::FrameReader reader;
    reader.Append(in.data(), in.size());
    std::string body;
    size_t taken = 0;
    while (reader.Next(body) == proto::FrameReader::Status::Frame) {
        if ((static_cast<uint8_t>(body[0]) & proto::kReplyBit) == 0) std::abort();
        taken += proto::kHeaderSize + body.size();
    }
    in.erase(0, taken);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    char tmpl[] = "/tmp/zorv-fuzz-server-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    std::string run = std::string(tmpl) + "/zorv";
    ::mkdir(run.c_str(), 0700);
    static int qtArgc = 1;
    new QCoreApplication(qtArgc, *argv);
    (void)argc;
    g_server = transport::Server::Listen(run, Handle);
    if (!g_server) std::abort();
    g_socket = g_server->path();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    struct Peer {
        int fd;
        std::string in;
    };
    std::vector<Peer> peers;
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
        uint8_t op = next();
        Peer* p = peers.empty() ? nullptr : &peers[next() % peers.size()];
        switch (op % 6) {
        case 0:
            if (peers.size() < 80)
                if (int fd = Connect(); fd >= 0) peers.push_back({fd, {}});
            break;
        case 1: { // raw bytes from the script
            size_t n = std::min<size_t>(next(), size - at);
            if (p) ::send(p->fd, data + at, n, MSG_NOSIGNAL | MSG_DONTWAIT);
            at += n;
            break;
        }
        case 2: { // a whole frame of a length the script picks
            uint16_t n = static_cast<uint16_t>(next() << 8 | next());
            std::string body(std::max<uint16_t>(n, 1), static_cast<char>(next()));
            if (p) {
                std::string f = proto::Frame(body);
                ::send(p->fd, f.data(), f.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            break;
        }
        case 3:
            if (p) ::shutdown(p->fd, SHUT_WR);
            break;
        case 4:
            if (p) {
                ::close(p->fd);
                *p = peers.back();
                peers.pop_back();
            }
            break;
        case 5:
            Pump(next() % 4);
            for (Peer& q : peers)
                Drain(q.fd, q.in);
            break;
        }
    }
    // Whatever came before, a newcomer is answered.
    int fd = Connect();
    if (fd < 0) std::abort();
    std::string ask = proto::Frame(std::string(1, 1));
    ::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL);
    std::string got;
    QElapsedTimer t;
    t.start();
    while (got.size() < 5 && t.elapsed() < 3000) {
        Pump(1);
        char buf[16];
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
    if (got.size() < 5 || static_cast<uint8_t>(got[4]) != 0x81) std::abort();
    ::close(fd);
    for (Peer& q : peers)
        ::close(q.fd);
    Pump(2);
    return 0;
}
