#include "platform/ipc/transport.h"

#include "platform/ipc/protocol.h"
#include "platform/registry.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace zorv::ipc::transport {

namespace {

using Clock = std::chrono::steady_clock;

// A frame must be whole, and a reply taken, this long after its first
// byte arrived or it was queued; later bytes do not extend the time, so a
// peer that trickles cannot hold a place for long.
constexpr int kStallMs = 2000;
// Input taken per wake-up, so a flood leaves room for timers and painting.
constexpr size_t kReadPerWake = 64 * 1024;
// Replies waiting for a slow reader: no further frame of that connection
// is handled above this, so one connection holds about two replies.
constexpr size_t kOutPause = 64 * 1024;
constexpr size_t kMaxConnections = 64;
// A peer sends its first request as soon as it connects; one that says
// nothing for this long holds a place that others need.
constexpr int kSilentMs = 5000;

bool FillAddress(sockaddr_un& addr, const std::string& path) {
    addr = {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int MsLeft(Clock::time_point deadline) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<int64_t>(ms.count(), 0));
}

// While this thread waits for a peer, its own server keeps answering
// what changes nothing (FIND, CHILD, ITEM, QUERY): two processes asking
// each other at the same moment then both get their answers.
void AddServerFds(std::vector<pollfd>& fds);
void ServeServerFds(const std::vector<pollfd>& fds);

// Waits for fd to become ready for events; false at the deadline.
bool WaitFd(int fd, short events, Clock::time_point deadline) {
    std::vector<pollfd> fds;
    for (;;) {
        int left = MsLeft(deadline);
        if (left <= 0) return false;
        fds.assign(1, pollfd{fd, events, 0});
        AddServerFds(fds);
        int r = ::poll(fds.data(), fds.size(), left);
        if (r < 0 && errno != EINTR) return false;
        if (r <= 0) continue;
        if (fds[0].revents) return true;
        ServeServerFds(fds);
    }
}

bool SendAll(int fd, const std::string& data, Clock::time_point deadline) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFd(fd, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

bool RecvExact(int fd, char* out, size_t n, Clock::time_point deadline) {
    size_t done = 0;
    while (done < n) {
        ssize_t got = ::recv(fd, out + done, n - done, 0);
        if (got > 0) {
            done += static_cast<size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFd(fd, POLLIN, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

std::optional<std::string> RecvFrame(int fd, Clock::time_point deadline) {
    char head[proto::kHeaderSize];
    if (!RecvExact(fd, head, sizeof head, deadline)) return std::nullopt;
    const std::optional<uint32_t> n = proto::BodyLength(head);
    if (!n) return std::nullopt;
    std::string body(*n, '\0');
    if (!RecvExact(fd, body.data(), *n, deadline)) return std::nullopt;
    return body;
}

// Connects to pid's socket in D. A refused connection means nobody listens
// there any more (sockets are renamed into place only once listening), so
// the stale socket is removed.
int ConnectTo(uint32_t pid, Clock::time_point deadline) {
    std::optional<std::string> dir = RuntimeDir();
    if (!dir) return -1;
    std::string path = SocketPath(*dir, pid);
    sockaddr_un addr;
    if (!FillAddress(addr, path)) return -1;
    for (;;) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return -1;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
        int err = errno;
        ::close(fd);
        if (err == ECONNREFUSED) {
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
            return -1;
        }
        // A full backlog: the peer is busy, try again until the deadline.
        if ((err != EAGAIN && err != EINTR) || MsLeft(deadline) <= 0) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

// ---------------------------------------------------------------- directory

std::string SocketPath(const std::string& dir, uint32_t pid) {
    return dir + "/" + std::to_string(pid) + ".sock";
}

std::vector<uint32_t> SocketPids(const std::string& dir) {
    std::vector<uint32_t> pids;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return pids;
    while (dirent* e = ::readdir(d)) {
        std::string_view name(e->d_name);
        constexpr std::string_view ext = ".sock";
        if (name.size() <= ext.size() || name.size() > ext.size() + 10 ||
            name.substr(name.size() - ext.size()) != ext)
            continue;
        std::string_view digits = name.substr(0, name.size() - ext.size());
        if (digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
        uint64_t pid = std::strtoull(std::string(digits).c_str(), nullptr, 10);
        if (pid > 0 && pid <= UINT32_MAX) pids.push_back(static_cast<uint32_t>(pid));
    }
    ::closedir(d);
    std::sort(pids.begin(), pids.end());
    return pids;
}

// ---------------------------------------------------------------- server

namespace {

struct Conn {
    int fd = -1;
    bool dead = false;
    bool eof = false;     // the peer has gone; frames already in are still handled
    bool closing = false; // a bad frame came: what was good is answered, then it goes
    bool busy = false;    // a handler for it is running (perhaps a nested loop)
    bool held = false;    // frames left for the event loop after a wait
    bool gated = false;   // the gate refused the next frame: waits for Resume
    uint64_t origin = 0;
    bool silent = true; // nothing received yet
    Clock::time_point opened = Clock::now();
    Clock::time_point lastActive = opened;
    Clock::time_point frameStart; // the first byte of the frame now coming in
    proto::FrameReader in;
    std::string out;
    size_t outPos = 0;
    // Where each queued reply ends in out, and when it was queued.
    std::deque<std::pair<size_t, Clock::time_point>> replies;
    // Owned through Qt's deferred deletion: a notifier may be the one
    // whose signal is running when the connection goes.
    QSocketNotifier* readable = nullptr;
    QSocketNotifier* writable = nullptr;
    QTimer* stall = nullptr;

    size_t OutPending() const { return out.size() - outPos; }
    // Part of a frame is in, and not the whole of it.
    bool HalfFrame() const { return in.Pending() > 0 && !in.PeekOp(); }
    bool WholeFrameWaiting() const { return in.PeekOp().has_value(); }

    // When this connection must have moved on, if anything is owed.
    std::optional<Clock::time_point> Deadline() const {
        std::optional<Clock::time_point> d;
        auto take = [&](Clock::time_point t) { d = d ? std::min(*d, t) : t; };
        if (silent) take(opened + std::chrono::milliseconds(kSilentMs));
        if (HalfFrame()) take(frameStart + std::chrono::milliseconds(kStallMs));
        if (!replies.empty()) take(replies.front().second + std::chrono::milliseconds(kStallMs));
        return d;
    }

    ~Conn() {
        for (QObject* o : {static_cast<QObject*>(readable), static_cast<QObject*>(writable),
                           static_cast<QObject*>(stall)})
            if (o) o->deleteLater();
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

struct Server::Impl {
    int listenFd = -1;
    dev_t dev = 0; // the socket file, to remove it only while it is ours
    ino_t ino = 0;
    QSocketNotifier* listening = nullptr;
    Handler handler;
    Gate gate;
    uint64_t nextOrigin = 0;
    std::map<int, std::shared_ptr<Conn>> conns;    // by fd
    std::map<uint64_t, std::weak_ptr<Conn>> gated; // by origin
    std::thread::id thread = std::this_thread::get_id();

    ~Impl() {
        conns.clear();
        if (listening) listening->deleteLater();
        if (listenFd >= 0) ::close(listenFd);
    }

    // readOnly while this thread waits for something else: then only what
    // changes nothing is answered (see Process).
    void Accept(bool readOnly = false) {
        // A few per wake-up; the rest wait in the backlog.
        for (int i = 0; i < 16; ++i) {
            int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) return;
            ucred cred{};
            socklen_t len = sizeof cred;
            bool ours = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
                        cred.uid == ::getuid();
            if (!ours || (conns.size() >= kMaxConnections && !MakeRoom())) {
                ::close(fd);
                continue;
            }
            // A peer sends its request with its connect: served at once.
            std::shared_ptr<Conn> c = Open(fd);
            if (!Read(*c)) c->eof = true;
            Process(c, readOnly);
        }
    }

    // Bytes that have arrived but are not read yet: closing now would lose them.
    static bool Unread(int fd) {
        int n = 0;
        return ::ioctl(fd, FIONREAD, &n) == 0 && n > 0;
    }

    // Makes room for a newcomer, so nobody can lock others out: the
    // connection that has owed something longest (half a frame, a reply
    // not taken, a first request) goes first, else the one idle longest.
    // A peer whose cached connection went reconnects on its next call.
    bool MakeRoom() {
        std::shared_ptr<Conn> owing, idle;
        Clock::time_point owingSince{};
        for (auto& [fd, c] : conns) {
            if (c->busy || c->held || c->gated) continue;
            if (std::optional<Clock::time_point> d = c->Deadline()) {
                if (!owing || *d < owingSince) {
                    owing = c;
                    owingSince = *d;
                }
            } else if (!c->WholeFrameWaiting() && !Unread(c->fd) &&
                       (!idle || c->lastActive < idle->lastActive)) {
                idle = c;
            }
        }
        std::shared_ptr<Conn> victim = owing ? owing : idle;
        if (!victim) return false;
        Close(victim);
        return true;
    }

    std::shared_ptr<Conn> Open(int fd) {
        auto c = std::make_shared<Conn>();
        c->fd = fd;
        c->origin = ++nextOrigin;
        std::weak_ptr<Conn> weak = c;
        c->readable = new QSocketNotifier(fd, QSocketNotifier::Read);
        QObject::connect(c->readable, &QSocketNotifier::activated, [this, weak] {
            if (auto conn = weak.lock()) OnReadable(conn);
        });
        c->writable = new QSocketNotifier(fd, QSocketNotifier::Write);
        c->writable->setEnabled(false);
        QObject::connect(c->writable, &QSocketNotifier::activated, [this, weak] {
            if (auto conn = weak.lock()) Process(conn, false);
        });
        c->stall = new QTimer;
        c->stall->setSingleShot(true);
        QObject::connect(c->stall, &QTimer::timeout, [this, weak] {
            auto conn = weak.lock();
            if (!conn || conn->dead) return;
            std::optional<Clock::time_point> d = conn->Deadline();
            if (!d) return;
            if (*d > Clock::now()) {
                Arm(*conn);
                return;
            }
            // A first request that came while this thread was busy is served.
            if (conn->silent && Unread(conn->fd)) return;
            Close(conn);
        });
        conns[fd] = c;
        Arm(*c);
        return c;
    }

    static void Arm(Conn& c) {
        std::optional<Clock::time_point> d = c.Deadline();
        if (!d) {
            c.stall->stop();
            return;
        }
        c.stall->start(std::max(MsLeft(*d), 1));
    }

    void Close(const std::shared_ptr<Conn>& c) {
        if (c->dead) return;
        c->dead = true;
        c->readable->setEnabled(false);
        c->writable->setEnabled(false);
        c->stall->stop();
        conns.erase(c->fd);
        gated.erase(c->origin);
    }

    // Takes what has arrived; false when the peer has gone.
    static bool Read(Conn& c) {
        static char buf[kReadPerWake];
        ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
            if (c.in.Pending() == 0) c.frameStart = Clock::now();
            c.in.Append(buf, static_cast<size_t>(n));
            c.lastActive = Clock::now();
            c.silent = false;
        }
        return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
    }

    void OnReadable(std::shared_ptr<Conn> c) {
        if (c->busy || c->held || c->gated || c->dead) return;
        if (!Read(*c)) c->eof = true;
        Process(c, false);
    }

    // Handles the whole frames in order, while what waits for the peer is
    // small. With readOnly it stops before the first frame that would
    // change something; the event loop does the rest.
    void Process(const std::shared_ptr<Conn>& c, bool readOnly) {
        if (c->busy || c->gated || c->dead) return;
        // A handler may run a nested event loop (a modal box): no second
        // read of this connection until this one is done.
        c->busy = true;
        c->readable->setEnabled(false);
        std::string body;
        for (;;) {
            bool progressed = false;
            while (!c->closing && c->OutPending() < kOutPause) {
                std::optional<uint8_t> op = c->in.PeekOp();
                if (readOnly && op && !proto::IsReadOnly(*op)) {
                    Hold(c);
                    break;
                }
                if (op && gate && !gate(*op, c->origin)) {
                    c->gated = true;
                    gated[c->origin] = c;
                    break;
                }
                proto::FrameReader::Status st = c->in.Next(body);
                if (st == proto::FrameReader::Status::NeedMore) break;
                bool ok = st == proto::FrameReader::Status::Frame;
                std::optional<std::string> reply;
                if (ok) reply = handler(body, ok, c->origin);
                if (c->dead) return;
                if (!ok) {
                    // What came before it is still answered.
                    c->closing = true;
                    break;
                }
                progressed = true;
                // The next frame's first byte is here by now.
                c->frameStart = Clock::now();
                if (reply) {
                    c->out += proto::Frame(*reply);
                    c->replies.emplace_back(c->out.size(), Clock::now());
                }
            }
            if (!Flush(*c)) {
                c->busy = false;
                Close(c);
                return;
            }
            // Sent enough to go on with frames already in.
            if (!progressed || c->closing || c->held || c->gated || c->OutPending() >= kOutPause ||
                !c->WholeFrameWaiting())
                break;
        }
        c->busy = false;
        // Every whole frame before the end has been handled (or is held).
        if (c->eof && !c->held && !c->gated && !c->WholeFrameWaiting()) c->closing = true;
        if (c->closing && c->OutPending() == 0) {
            Close(c);
            return;
        }
        c->writable->setEnabled(c->OutPending() > 0);
        // No more input while a whole frame waits or replies pile up.
        c->readable->setEnabled(!c->held && !c->gated && !c->eof && !c->closing &&
                                c->OutPending() < kOutPause && !c->WholeFrameWaiting());
        Arm(*c);
    }

    void Hold(const std::shared_ptr<Conn>& c) {
        c->held = true;
        std::weak_ptr<Conn> weak = c;
        QTimer::singleShot(0, [this, weak] {
            auto conn = weak.lock();
            if (!conn || conn->dead) return;
            conn->held = false;
            Process(conn, false);
        });
    }

    void Resume(uint64_t origin) {
        std::vector<std::shared_ptr<Conn>> again;
        for (auto it = gated.begin(); it != gated.end();) {
            std::shared_ptr<Conn> c = it->second.lock();
            if (origin && it->first != origin) {
                ++it;
                continue;
            }
            it = gated.erase(it);
            if (!c || c->dead) continue;
            c->gated = false;
            again.push_back(std::move(c));
        }
        // From the event loop: the caller may be in the middle of a delivery.
        for (auto& c : again) {
            std::weak_ptr<Conn> weak = c;
            QTimer::singleShot(0, [this, weak] {
                if (auto conn = weak.lock(); conn && !conn->dead) Process(conn, false);
            });
        }
    }

    // Writes what it can without waiting; false when the peer has gone.
    static bool Flush(Conn& c) {
        while (c.OutPending() > 0) {
            ssize_t n = ::send(c.fd, c.out.data() + c.outPos, c.OutPending(), MSG_NOSIGNAL);
            if (n > 0) {
                c.outPos += static_cast<size_t>(n);
                c.lastActive = Clock::now();
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            } else {
                return false;
            }
        }
        while (!c.replies.empty() && c.replies.front().first <= c.outPos)
            c.replies.pop_front();
        if (c.OutPending() == 0) {
            c.out.clear();
            c.outPos = 0;
        } else if (c.outPos >= kOutPause) {
            c.out.erase(0, c.outPos);
            for (auto& r : c.replies)
                r.first -= c.outPos;
            c.outPos = 0;
        }
        return true;
    }
};

namespace {

// The server of this process, served on its thread also while it waits.
Server::Impl* g_server = nullptr;

Server::Impl* ServedHere() {
    return g_server && g_server->thread == std::this_thread::get_id() ? g_server : nullptr;
}

void AddServerFds(std::vector<pollfd>& fds) {
    Server::Impl* s = ServedHere();
    if (!s) return;
    fds.push_back({s->listenFd, POLLIN, 0});
    for (auto& [fd, c] : s->conns)
        if (!c->busy && !c->held && !c->gated && !c->eof && !c->dead)
            fds.push_back({fd, POLLIN, 0});
}

void ServeServerFds(const std::vector<pollfd>& fds) {
    Server::Impl* s = ServedHere();
    if (!s) return;
    for (size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        if (fds[i].fd == s->listenFd) {
            s->Accept(true);
            continue;
        }
        auto it = s->conns.find(fds[i].fd);
        if (it == s->conns.end()) continue;
        std::shared_ptr<Conn> c = it->second;
        if (c->busy || c->held || c->gated) continue;
        if (!Server::Impl::Read(*c)) c->eof = true;
        s->Process(c, true);
    }
}

} // namespace

} // namespace zorv::ipc::transport

namespace zorv::ipc {

void ServeWaiting() {
    std::vector<pollfd> fds(1, pollfd{-1, 0, 0});
    transport::AddServerFds(fds);
    if (fds.size() > 1 && ::poll(fds.data(), fds.size(), 0) > 0) transport::ServeServerFds(fds);
}

} // namespace zorv::ipc

namespace zorv::ipc::transport {

std::unique_ptr<Server> Server::Listen(const std::string& dir, Handler handler, Gate gate) {
    if (!IsPrivateDir(dir)) return nullptr;
    uint32_t pid = static_cast<uint32_t>(::getpid());
    std::string path = SocketPath(dir, pid);
    // Bound under a private name and renamed into place once listening, so
    // nobody finds it before it answers (and no one takes it for dead).
    std::string temp = dir + "/." + std::to_string(pid) + ".bind";
    sockaddr_un addr;
    if (!FillAddress(addr, path) || !FillAddress(addr, temp)) return nullptr;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return nullptr;
    ::unlink(temp.c_str());
    // The socket file is born 0600: no moment in which another user could connect.
    mode_t old = ::umask(0177);
    bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::umask(old);
    if (!bound || ::chmod(temp.c_str(), 0600) != 0 || ::listen(fd, 64) != 0 ||
        ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<Server> server(new Server);
    server->path_ = path;
    server->impl_ = std::make_unique<Impl>();
    Impl* impl = server->impl_.get();
    impl->listenFd = fd;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        impl->dev = st.st_dev;
        impl->ino = st.st_ino;
    }
    impl->handler = std::move(handler);
    impl->gate = std::move(gate);
    impl->listening = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(impl->listening, &QSocketNotifier::activated, [impl] { impl->Accept(); });
    g_server = impl;
    return server;
}

void Server::Resume(uint64_t origin) {
    impl_->Resume(origin);
}

Server::~Server() {
    if (g_server == impl_.get()) g_server = nullptr;
    // Only our own socket: a later process with our pid may have replaced it.
    struct stat st {};
    if (impl_ && ::lstat(path_.c_str(), &st) == 0 && st.st_dev == impl_->dev &&
        st.st_ino == impl_->ino)
        ::unlink(path_.c_str());
}

// ---------------------------------------------------------------- client

Client::~Client() {
    for (auto& [pid, fd] : fds_)
        ::close(fd);
}

void Client::Forget(uint32_t pid) {
    std::lock_guard lock(mu_);
    auto it = fds_.find(pid);
    if (it == fds_.end()) return;
    ::close(it->second);
    fds_.erase(it);
}

std::optional<std::string> Client::Call(uint32_t pid, const std::string& body, bool wantReply,
                                        int timeoutMs) {
    std::lock_guard lock(mu_);
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string frame = proto::Frame(body);
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto it = fds_.find(pid);
        if (it == fds_.end()) {
            int fd = ConnectTo(pid, deadline);
            if (fd < 0) return std::nullopt;
            it = fds_.emplace(pid, fd).first;
        }
        int fd = it->second;
        bool sent = SendAll(fd, frame, deadline);
        if (sent && !wantReply) return std::string();
        if (sent) {
            if (std::optional<std::string> reply = RecvFrame(fd, deadline)) return reply;
        }
        // A late reply must never be taken for the next request's: the
        // connection goes with the failure.
        ::close(fd);
        fds_.erase(it);
        if (MsLeft(deadline) <= 0) return std::nullopt;
    }
    return std::nullopt;
}

} // namespace zorv::ipc::transport
