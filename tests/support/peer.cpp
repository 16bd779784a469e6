// A second, independent speaker of the window protocol, written from
// docs/protocol.md with plain sockets. It shares no code with platform/ipc
// on purpose: a fault in our transport cannot hide behind the same fault here.
#include "tests/support/peer.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace zorv::test {

namespace {

constexpr uint32_t kMaxBody = 65536;
constexpr uint32_t kWmDropFiles = 0x0233;
constexpr uint32_t kWmRemoteControl = 0xC001;

using Clock = std::chrono::steady_clock;

// Appends the low n bytes of v, least significant first, whatever the machine's own byte order:
// 0x0233 in 4 bytes becomes 33 02 00 00.
void PutLe(std::string& out, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The caller checks that n bytes exist at this offset. Each char goes through uint8_t first, as a
// signed char of 0x80 or more would fill the higher bytes with ones.
uint64_t GetLe(const std::string& in, size_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= static_cast<uint64_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
    return v;
}

// Field cursor over a body; ok turns false on any short read.
struct Cursor {
    const std::string& s;
    size_t at = 1; // past the op byte
    bool ok = true;
    // ok stays false once a read was short, and further reads give 0 or an empty string, so a
    // caller reads all its fields in a row and asks End() once. The subtraction cannot wrap,
    // because ReadFrom refuses empty bodies and at starts at 1.
    uint64_t Num(int n) {
        if (!ok || s.size() - at < static_cast<size_t>(n)) {
            ok = false;
            return 0;
        }
        uint64_t v = GetLe(s, at, n);
        at += n;
        return v;
    }
    std::string Str(uint64_t n) {
        if (!ok || s.size() - at < n) {
            ok = false;
            return {};
        }
        std::string r = s.substr(at, n);
        at += n;
        return r;
    }
    bool End() const { return ok && at == s.size(); }
};

// /tmp/x/run has the base name run, without the dash, and so gives /tmp/x/run/zorv, while
// /tmp/x/run-host is used as it stands. Without any slash rfind gives npos, and adding 1 makes it
// 0, the whole name.
std::string SocketDir(const std::string& runtimeDir) {
    // Accept either XDG_RUNTIME_DIR or the protocol folder itself: the one
    // inside it, or one in a home folder (".../run-<host>").
    const std::string base = runtimeDir.substr(runtimeDir.rfind('/') + 1);
    if (base == "zorv" || base.rfind("run-", 0) == 0) return runtimeDir;
    return runtimeDir + "/zorv";
}

bool SendAll(int fd, const std::string& data, Clock::time_point deadline) {
    size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed socket into an error return, where SIGPIPE would
        // end the test program. The deadline counts only when the socket's buffer is full; after
        // poll the loop tries again and looks at the time anew, so poll's own result is not
        // needed.
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int ms = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count());
            if (ms <= 0) return false;
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, ms);
            continue;
        }
        return false;
    }
    return true;
}

// Reads exactly n bytes before the deadline.
bool RecvAll(int fd, std::string& out, size_t n, Clock::time_point deadline) {
    out.clear();
    while (out.size() < n) {
        int ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (ms <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, ms);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        char buf[4096];
        // Asks for no more than is still missing, so bytes that follow this message stay in the
        // socket for the next call.
        ssize_t got = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return false;
        out.append(buf, static_cast<size_t>(got));
    }
    return true;
}

// The length leaves out its own 4 bytes: a 9-byte body travels as 09 00 00 00 and the body, 13
// bytes in all.
std::string Framed(const std::string& body) {
    std::string f;
    PutLe(f, body.size(), 4);
    return f + body;
}

struct Win {
    std::string className;
    std::string title; // empty: not found by title
    uint64_t parent = 0;
    int id = 0;
    std::vector<uint64_t> children;
};

struct Conn {
    int fd = -1;
    std::string in;
};

} // namespace

struct Peer::Impl {
    std::string sockDir;
    std::string sockPath;
    uint32_t pid = 0;
    int listenFd = -1;
    int wake[2] = {-1, -1};
    std::thread thread;
    std::atomic<bool> stop{false};

    // Shared by the serving thread and the test's own calls. It is separate from clientMu, which
    // Call holds while it waits for an answer; with one mutex for both, this peer could not serve
    // requests during that wait.
    std::mutex mu; // windows, posts, drops
    std::condition_variable cv;
    std::map<uint64_t, Win> windows;
    std::vector<uint64_t> topLevel;
    uint32_t next = 1;
    std::vector<PeerPost> posts;
    std::vector<std::vector<std::string>> drops;
    size_t finds = 0;

    std::mutex clientMu; // cached connections to other processes
    std::map<uint32_t, int> clients;

    // The upper half names the owning process and the lower half counts, so PidOf can tell whom to
    // ask from the handle alone: the first window of process 4242 is (4242 << 32) | 1. Call it
    // with mu held.
    uint64_t NewHandle() { return (static_cast<uint64_t>(pid) << 32) | next++; }

    // ---- serving

    void Serve() {
        std::vector<Conn> conns;
        while (!stop) {
            // The list is rebuilt each turn with the wake pipe at 0 and the listening socket at 1,
            // so conns[i] belongs to fds[i + 2].
            std::vector<pollfd> fds{{wake[0], POLLIN, 0}, {listenFd, POLLIN, 0}};
            for (auto& c : conns)
                fds.push_back({c.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) break;
            if (fds[0].revents) break;
            // Only the connections that were polled; one accepted now waits a turn.
            const size_t polled = fds.size() - 2;
            if (fds[1].revents & POLLIN) {
                int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                ucred cred{};
                socklen_t len = sizeof cred;
                if (fd >= 0 && (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
                                cred.uid != ::getuid())) {
                    ::close(fd);
                    fd = -1;
                }
                if (fd >= 0) conns.push_back({fd, {}});
            }
            for (size_t i = 0; i < polled; ++i) {
                if (!fds[i + 2].revents) continue;
                if (!ReadFrom(conns[i])) {
                    ::close(conns[i].fd);
                    conns[i].fd = -1;
                }
            }
            // Removal waits until every polled connection was handled, since taking one out
            // earlier would shift the others against their fds entries.
            std::erase_if(conns, [](const Conn& c) { return c.fd < 0; });
        }
        for (auto& c : conns)
            ::close(c.fd);
    }

    // Reads once and handles each complete message in the buffer; a message cut in two stays in
    // c.in until a later turn brings the rest. False tells Serve to close the connection: the
    // other side has hung up, a length is 0 or above kMaxBody, a body is malformed, or the reply
    // could not be sent within 2 seconds.
    bool ReadFrom(Conn& c) {
        char buf[65536];
        ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n <= 0) return n < 0 && (errno == EINTR || errno == EAGAIN);
        c.in.append(buf, static_cast<size_t>(n));
        while (c.in.size() >= 4) {
            uint32_t len = static_cast<uint32_t>(GetLe(c.in, 0, 4));
            if (len == 0 || len > kMaxBody) return false;
            if (c.in.size() < 4 + len) break;
            std::string body = c.in.substr(4, len);
            c.in.erase(0, 4 + len);
            std::optional<std::string> reply;
            if (!Handle(body, reply)) return false;
            if (reply && !SendAll(c.fd, Framed(*reply), Clock::now() + std::chrono::seconds(2)))
                return false;
        }
        return true;
    }

    // False for a body that breaks the rules.
    bool Handle(const std::string& body, std::optional<std::string>& reply) {
        Cursor r{body};
        uint8_t op = static_cast<uint8_t>(body[0]);
        std::lock_guard lock(mu);
        // Replies begin with the request's number with the top bit set, so FIND, 1, is answered by
        // 0x81. POST and DROP return before reply is filled in, and so send nothing back.
        std::string out(1, static_cast<char>(op | 0x80));
        switch (op) {
        case 1: { // FIND
            uint8_t hasClass = static_cast<uint8_t>(r.Num(1));
            std::string cls = r.Str(r.Num(2));
            uint8_t hasTitle = static_cast<uint8_t>(r.Num(1));
            std::string title = r.Str(r.Num(2));
            if (!r.End() || hasClass > 1 || hasTitle > 1) return false;
            ++finds;
            uint64_t found = 0;
            for (uint64_t h : topLevel) {
                const Win& w = windows[h];
                if (hasClass && w.className != cls) continue;
                // A window without a title never matches a search by title, not even one for an
                // empty title. Windows are tried in the order they were added, and the first match
                // wins.
                if (hasTitle && (w.title.empty() || w.title != title)) continue;
                found = h;
                break;
            }
            PutLe(out, found, 8);
            break;
        }
        case 2: { // CHILD
            uint64_t h = r.Num(8);
            if (!r.End()) return false;
            auto it = windows.find(h);
            PutLe(out,
                  it != windows.end() && !it->second.children.empty() ? it->second.children.front()
                                                                      : 0,
                  8);
            break;
        }
        case 3: { // ITEM
            uint64_t h = r.Num(8);
            int32_t id = static_cast<int32_t>(r.Num(4));
            if (!r.End()) return false;
            PutLe(out, ItemOf(h, id), 8);
            break;
        }
        case 4: { // SETTEXT
            uint64_t h = r.Num(8);
            int32_t id = static_cast<int32_t>(r.Num(4));
            std::string text = r.Str(r.Num(4));
            if (!r.End()) return false;
            // An id of 0 means the window itself. count() is asked first because windows[h] would
            // create an entry for an unknown handle.
            uint64_t target = id == 0 ? (windows.count(h) ? h : 0) : ItemOf(h, id);
            if (target) windows[target].title = text;
            out.push_back(target ? 1 : 0);
            break;
        }
        case 5: { // QUERY
            uint64_t h = r.Num(8);
            int32_t id = static_cast<int32_t>(r.Num(4));
            int32_t item = static_cast<int32_t>(r.Num(4));
            if (!r.End()) return false;
            uint64_t target = id == 0 ? (windows.count(h) ? h : 0) : ItemOf(h, id);
            std::string text = target && item == -1 ? windows[target].title : "";
            // Only item -1, the text itself, is served, with value 0. Another item or an unknown
            // window gives value -1, sent as FF FF FF FF, and an empty text.
            PutLe(out, static_cast<uint32_t>(target && item == -1 ? 0 : -1), 4);
            PutLe(out, text.size(), 4);
            out += text;
            break;
        }
        case 6: { // POST
            PeerPost p{};
            p.hwnd = r.Num(8);
            p.msg = static_cast<uint32_t>(r.Num(4));
            p.wParam = r.Num(8);
            p.lParam = static_cast<int64_t>(r.Num(8));
            if (!r.End()) return false;
            if (windows.count(p.hwnd)) posts.push_back(p);
            cv.notify_all();
            return true;
        }
        case 7: { // DROP
            uint64_t h = r.Num(8);
            uint64_t count = r.Num(4);
            std::vector<std::string> paths;
            for (uint64_t i = 0; i < count && r.ok; ++i)
                paths.push_back(r.Str(r.Num(4)));
            if (!r.End()) return false;
            if (windows.count(h)) {
                // wParam is the place its paths take in drops: 0 for the first drop, 1 for the
                // second.
                posts.push_back({h, kWmDropFiles, drops.size(), 0});
                drops.push_back(std::move(paths));
            }
            cv.notify_all();
            return true;
        }
        default: return false;
        }
        reply = std::move(out);
        return true;
    }

    // Needs mu held. Looks only at the direct children, and among equal ids the one added first
    // wins; 0 means none.
    uint64_t ItemOf(uint64_t dlg, int id) {
        auto it = windows.find(dlg);
        if (it == windows.end()) return 0;
        for (uint64_t c : it->second.children)
            if (windows[c].id == id) return c;
        return 0;
    }

    // ---- client

    int Connect(uint32_t target) {
        // Non-blocking, so that a full socket makes send return and SendAll can wait in poll
        // against its deadline instead of hanging.
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return -1;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string path = sockDir + "/" + std::to_string(target) + ".sock";
        if (path.size() >= sizeof addr.sun_path) {
            ::close(fd);
            return -1;
        }
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            // Refused means that the socket file is there but nobody listens on it; removing it
            // spares later searches the same attempt.
            if (errno == ECONNREFUSED) ::unlink(path.c_str()); // its process has gone
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Sends a body to the process target; reads the reply when wanted.
    std::optional<std::string> Call(uint32_t target, const std::string& body, bool wantReply,
                                    int timeoutMs) {
        std::lock_guard lock(clientMu);
        // A cached connection may belong to a process that has since ended, which shows only when
        // it is used; the second round then connects afresh. Each round gets the full timeoutMs.
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto it = clients.find(target);
            if (it == clients.end()) {
                int fd = Connect(target);
                if (fd < 0) return std::nullopt;
                it = clients.emplace(target, fd).first;
            }
            auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
            std::string head, reply;
            bool sent = SendAll(it->second, Framed(body), deadline);
            if (sent && !wantReply) return std::string();
            if (sent && RecvAll(it->second, head, 4, deadline)) {
                uint32_t len = static_cast<uint32_t>(GetLe(head, 0, 4));
                if (len >= 1 && len <= kMaxBody && RecvAll(it->second, reply, len, deadline))
                    return reply;
            }
            ::close(it->second);
            // The connection is dropped after a failure, also because an answer that comes late
            // would be taken for the answer to the next request.
            clients.erase(it);
            if (sent && Clock::now() >= deadline) return std::nullopt; // no second wait
        }
        return std::nullopt;
    }

    static uint32_t PidOf(uint64_t hwnd) { return static_cast<uint32_t>(hwnd >> 32); }

    std::optional<uint64_t> HandleReply(const std::optional<std::string>& r, uint8_t op) {
        if (!r || r->size() != 9 || static_cast<uint8_t>((*r)[0]) != (op | 0x80))
            return std::nullopt;
        return GetLe(*r, 1, 8);
    }
};

// The socket file is named after the process, and one left by an earlier process of the same
// number is removed, since bind fails on an existing path. So a process can have one Peer at a
// time in a folder.
Peer::Peer(const std::string& runtimeDir) : impl_(new Impl), dir_(runtimeDir) {
    impl_->pid = static_cast<uint32_t>(::getpid());
    impl_->sockDir = SocketDir(runtimeDir);
    ::mkdir(impl_->sockDir.c_str(), 0700);
    impl_->sockPath = impl_->sockDir + "/" + std::to_string(impl_->pid) + ".sock";
    ::unlink(impl_->sockPath.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, impl_->sockPath.c_str(), impl_->sockPath.size() + 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, 64) != 0) {
        if (fd >= 0) ::close(fd);
        delete impl_;
        throw std::runtime_error("peer: cannot listen on " + SocketDir(runtimeDir));
    }
    ::chmod(impl_->sockPath.c_str(), 0600);
    impl_->listenFd = fd;
    if (::pipe2(impl_->wake, O_CLOEXEC) != 0) throw std::runtime_error("peer: pipe");
    // Starts last: Serve reads listenFd and wake without a lock, so both must be set by now.
    impl_->thread = std::thread([this] { impl_->Serve(); });
}

Peer::~Peer() {
    impl_->stop = true;
    // The byte ends Serve's poll at once, where stop alone could take up to 200 ms to be seen. The
    // sockets are closed only after join, as the thread uses them until then.
    [[maybe_unused]] ssize_t n = ::write(impl_->wake[1], "x", 1);
    impl_->thread.join();
    ::close(impl_->listenFd);
    ::close(impl_->wake[0]);
    ::close(impl_->wake[1]);
    ::unlink(impl_->sockPath.c_str());
    for (auto& [pid, fd] : impl_->clients)
        ::close(fd);
    delete impl_;
}

uint64_t Peer::AddWindow(const std::string& className, const std::string& title) {
    std::lock_guard lock(impl_->mu);
    uint64_t h = impl_->NewHandle();
    impl_->windows[h] = Win{className, title, 0, 0, {}};
    impl_->topLevel.push_back(h);
    return h;
}

// parent must be a handle from this peer, as windows[parent] would otherwise create a blank entry.
// The order of calls counts: CHILD answers with the first control added.
uint64_t Peer::AddControl(uint64_t parent, int id, const std::string& text) {
    std::lock_guard lock(impl_->mu);
    uint64_t h = impl_->NewHandle();
    impl_->windows[h] = Win{"", text, parent, id, {}};
    impl_->windows[parent].children.push_back(h);
    return h;
}

std::string Peer::ControlText(uint64_t parent, int id) {
    std::lock_guard lock(impl_->mu);
    uint64_t h = impl_->ItemOf(parent, id);
    return h ? impl_->windows[h].title : "";
}

void Peer::SetTitle(uint64_t hwnd, const std::string& title) {
    std::lock_guard lock(impl_->mu);
    impl_->windows[hwnd].title = title;
}

std::vector<PeerPost> Peer::posts() {
    std::lock_guard lock(impl_->mu);
    return impl_->posts;
}

std::vector<std::vector<std::string>> Peer::drops() {
    std::lock_guard lock(impl_->mu);
    return impl_->drops;
}

// Both lists go together, because a drop's wParam is an index into drops.
void Peer::ClearPosts() {
    std::lock_guard lock(impl_->mu);
    impl_->posts.clear();
    impl_->drops.clear();
}

std::optional<PeerPost> Peer::WaitForPost(const std::function<bool(const PeerPost&)>& pred,
                                          int timeoutMs) {
    // pred runs with mu held, so it must not call this Peer's locking methods. The oldest match is
    // returned and stays in posts, so waiting again for the same thing finds it at once unless
    // ClearPosts came between.
    std::unique_lock lock(impl_->mu);
    std::optional<PeerPost> hit;
    impl_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const auto& p : impl_->posts)
            if (pred(p)) {
                hit = p;
                return true;
            }
        return false;
    });
    return hit;
}

std::optional<PeerPost> Peer::WaitForRemote(uint64_t code, int timeoutMs) {
    return WaitForPost(
        [code](const PeerPost& p) { return p.msg == kWmRemoteControl && p.wParam == code; },
        timeoutMs);
}

size_t Peer::FindsServed() {
    std::lock_guard lock(impl_->mu);
    return impl_->finds;
}

uint64_t Peer::Find(const std::optional<std::string>& className,
                    const std::optional<std::string>& title) {
    // A search for class Abc with no title is sent as 01, 01 03 00 41 62 63, 00 00 00: the op,
    // then for each string a flag, a 2-byte length and the bytes.
    std::string body(1, 1);
    for (const auto* s : {&className, &title}) {
        body.push_back(*s ? 1 : 0);
        PutLe(body, *s ? (*s)->size() : 0, 2);
        if (*s) body += **s;
    }
    // The names are gathered before the first call, because Connect may delete a dead process's
    // socket file and the folder should not change while it is read.
    std::vector<uint32_t> pids;
    if (DIR* d = ::opendir(impl_->sockDir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name.size() < 6 || name.substr(name.size() - 5) != ".sock") continue;
            std::string digits = name.substr(0, name.size() - 5);
            if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
            uint32_t pid = static_cast<uint32_t>(std::stoul(digits));
            if (pid != impl_->pid) pids.push_back(pid);
        }
        ::closedir(d);
    }
    for (uint32_t pid : pids) {
        auto h = impl_->HandleReply(impl_->Call(pid, body, true, 1000), 1);
        if (h && *h) return *h;
    }
    return 0;
}

uint64_t Peer::WaitFind(const std::optional<std::string>& className,
                        const std::optional<std::string>& title, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        if (uint64_t h = Find(className, title)) return h;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    return 0;
}

uint64_t Peer::Child(uint64_t hwnd) {
    std::string body(1, 2);
    PutLe(body, hwnd, 8);
    return impl_->HandleReply(impl_->Call(Impl::PidOf(hwnd), body, true, 2000), 2).value_or(0);
}

uint64_t Peer::Item(uint64_t hwnd, int id) {
    std::string body(1, 3);
    PutLe(body, hwnd, 8);
    PutLe(body, static_cast<uint32_t>(id), 4);
    return impl_->HandleReply(impl_->Call(Impl::PidOf(hwnd), body, true, 2000), 3).value_or(0);
}

bool Peer::SetText(uint64_t hwnd, int id, const std::string& text) {
    std::string body(1, 4);
    PutLe(body, hwnd, 8);
    PutLe(body, static_cast<uint32_t>(id), 4);
    PutLe(body, text.size(), 4);
    body += text;
    auto r = impl_->Call(Impl::PidOf(hwnd), body, true, 2000);
    return r && r->size() == 2 && static_cast<uint8_t>((*r)[0]) == 0x84 && (*r)[1] == 1;
}

PeerAnswer Peer::Query(uint64_t hwnd, int id, int32_t item) {
    std::string body(1, 5);
    PutLe(body, hwnd, 8);
    PutLe(body, static_cast<uint32_t>(id), 4);
    PutLe(body, static_cast<uint32_t>(item), 4);
    auto r = impl_->Call(Impl::PidOf(hwnd), body, true, 2000);
    PeerAnswer a;
    // The text starts at byte 9, after the op, the 4-byte value and the 4-byte length: for the
    // text ab the reply must be 11 bytes long. Otherwise the answer keeps ok at false.
    if (!r || r->size() < 9 || static_cast<uint8_t>((*r)[0]) != 0x85) return a;
    uint32_t n = static_cast<uint32_t>(GetLe(*r, 5, 4));
    if (r->size() != 9 + static_cast<size_t>(n)) return a;
    a.ok = true;
    a.value = static_cast<int32_t>(GetLe(*r, 1, 4));
    a.text = r->substr(9);
    return a;
}

// True means that the body was written to the socket, not that the window exists or has handled
// the message.
bool Peer::Post(uint64_t hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
    std::string body(1, 6);
    PutLe(body, hwnd, 8);
    PutLe(body, msg, 4);
    PutLe(body, wParam, 8);
    PutLe(body, static_cast<uint64_t>(lParam), 8);
    return impl_->Call(Impl::PidOf(hwnd), body, false, 2000).has_value();
}

bool Peer::Drop(uint64_t hwnd, const std::vector<std::string>& paths) {
    std::string body(1, 7);
    PutLe(body, hwnd, 8);
    PutLe(body, paths.size(), 4);
    for (const auto& p : paths) {
        PutLe(body, p.size(), 4);
        body += p;
    }
    if (body.size() > kMaxBody) return false;
    return impl_->Call(Impl::PidOf(hwnd), body, false, 2000).has_value();
}

} // namespace zorv::test
