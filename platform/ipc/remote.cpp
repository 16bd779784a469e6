// The window calls across processes: the client side of remote.h, and the
// server's answers from this process's own windows.
#include "platform/ipc/remote.h"

#include "platform/ipc/protocol.h"
#include "platform/ipc/transport.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv::ipc {

namespace {

using namespace proto;

// FIND skips a process that does not answer in this time; other requests
// give up after the second.
constexpr int kFindTimeoutMs = 1000;
constexpr int kRequestTimeoutMs = 2000;
// A tenth of the posted-message queue per connection: while that many of
// its posts wait undelivered, its further POST and DROP frames wait in the
// socket, so one peer's flood leaves room for everyone else's posts.
constexpr size_t kPostShare = 1000;

// Asked on every request; kept, and forgotten in a forked child.
uint32_t g_pid = 0;
uint32_t OwnPid() {
    if (!g_pid) {
        static bool hooked = ::pthread_atfork(nullptr, nullptr, [] { g_pid = 0; }) == 0;
        (void)hooked;
        g_pid = static_cast<uint32_t>(::getpid());
    }
    return g_pid;
}

transport::Client& Clients() {
    static transport::Client client;
    return client;
}

// Messages whose parameters are pointers into the sender's memory mean
// nothing here and would make us read or call arbitrary addresses; a drop
// comes as DROP, a text as SETTEXT.
constexpr std::array kPointerMessages = {
    WM_CREATE,         WM_SETTEXT,   WM_GETTEXT,   WM_DRAWITEM,     WM_INITDIALOG, WM_TIMER,
    WM_CTLCOLORSTATIC, WM_DROPFILES, LB_ADDSTRING, LB_INSERTSTRING, LB_GETTEXT};

bool Postable(UINT msg) {
    return std::find(kPointerMessages.begin(), kPointerMessages.end(), msg) ==
           kPointerMessages.end();
}

// Requests name windows of this process only; anything else is never
// forwarded on.
bool Ours(HWND h) {
    return h != 0 && HandlePid(h) == OwnPid();
}

struct Answer {
    uint64_t origin;
    std::optional<std::string> operator()(const FindRequest& q) const {
        return EncodeHandleReply(Op::Find, local::FindTopLevel(q.className, q.title));
    }
    std::optional<std::string> operator()(const ChildRequest& q) const {
        return EncodeHandleReply(Op::Child, Ours(q.hwnd) ? local::FirstChild(q.hwnd) : 0);
    }
    std::optional<std::string> operator()(const ItemRequest& q) const {
        return EncodeHandleReply(Op::Item, Ours(q.hwnd) ? local::DlgItem(q.hwnd, q.id) : 0);
    }
    std::optional<std::string> operator()(const SetTextRequest& q) const {
        // Stored before the reply leaves: the sender's next post finds it.
        return EncodeSetTextReply(Ours(q.hwnd) && local::SetText(q.hwnd, q.id, q.text));
    }
    std::optional<std::string> operator()(const QueryRequest& q) const {
        local::QueryAnswer a;
        if (Ours(q.hwnd)) a = local::Query(q.hwnd, q.id, q.item);
        if (!a.ok) return EncodeQueryReply({-1, ""});
        return EncodeQueryReply({a.value, a.text});
    }
    std::optional<std::string> operator()(const PostRequest& q) const {
        if (Ours(q.hwnd) && Postable(q.msg)) local::Post(q.hwnd, q.msg, q.wParam, q.lParam, origin);
        return std::nullopt;
    }
    std::optional<std::string> operator()(const DropRequest& q) const {
        if (Ours(q.hwnd)) local::Drop(q.hwnd, q.paths, origin);
        return std::nullopt;
    }
};

std::optional<std::string> Serve(const std::string& body, bool& ok, uint64_t origin) {
    std::optional<Request> req = DecodeRequest(body);
    if (!req) {
        ok = false;
        return std::nullopt;
    }
    return std::visit(Answer{origin}, *req);
}

// A post waits in its socket while the queue is full or its connection
// has its share in it.
bool MayServe(uint8_t op, uint64_t origin) {
    if (op != static_cast<uint8_t>(Op::Post) && op != static_cast<uint8_t>(Op::Drop)) return true;
    return local::QueueRoom() > 0 && local::PostsWaiting(origin) < kPostShare;
}

std::unique_ptr<transport::Server>& TheServer() {
    static std::unique_ptr<transport::Server> server;
    return server;
}

// Each count falls one at a time, so these thresholds are met on the way
// down: half of a share delivered, or a queue that was full has room.
void PostLeft(uint64_t origin) {
    if (!TheServer()) return;
    if (local::PostsWaiting(origin) == kPostShare / 2) TheServer()->Resume(origin);
    if (local::QueueRoom() == 1) TheServer()->Resume(0);
}

// The socket goes with the process also when it leaves through exit().
char g_socketPath[256];
dev_t g_socketDev;
ino_t g_socketIno;

void RemoveSocketAtExit() {
    struct stat st {};
    if (g_socketPath[0] && ::lstat(g_socketPath, &st) == 0 && st.st_dev == g_socketDev &&
        st.st_ino == g_socketIno)
        ::unlink(g_socketPath);
}

std::optional<std::string> Call(HWND target, const Request& req, int timeoutMs) {
    if (!target) return std::nullopt;
    std::optional<std::string> body = EncodeRequest(req);
    if (!body) return std::nullopt;
    return Clients().Call(HandlePid(target), *body, HasReply(OpOf(req)), timeoutMs);
}

} // namespace

bool StartServer() {
    if (TheServer()) return true;
    std::optional<std::string> dir = transport::RuntimeDir();
    if (!dir) return false;
    TheServer() = transport::Server::Listen(*dir, Serve, MayServe);
    if (!TheServer()) return false;
    local::WhenPostLeaves(PostLeft);
    const std::string& path = TheServer()->path();
    struct stat st {};
    if (path.size() < sizeof g_socketPath && ::lstat(path.c_str(), &st) == 0) {
        std::memcpy(g_socketPath, path.c_str(), path.size() + 1);
        g_socketDev = st.st_dev;
        g_socketIno = st.st_ino;
        static bool registered = false;
        if (!registered) registered = std::atexit(RemoveSocketAtExit) == 0;
    }
    return true;
}

void StopServer() {
    TheServer().reset();
    g_socketPath[0] = '\0';
}

HWND FindRemote(const std::optional<std::string>& className,
                const std::optional<std::string>& title) {
    std::optional<std::string> dir = transport::RuntimeDir();
    if (!dir) return 0;
    std::optional<std::string> body = EncodeRequest(FindRequest{className, title});
    if (!body) return 0;
    for (uint32_t pid : transport::SocketPids(*dir)) {
        if (pid == OwnPid()) continue;
        std::optional<std::string> reply = Clients().Call(pid, *body, true, kFindTimeoutMs);
        if (!reply) continue;
        std::optional<uint64_t> h = DecodeHandleReply(Op::Find, *reply);
        // A handle of another process than the one asked is not believed.
        if (h && *h && HandlePid(*h) == pid) return *h;
    }
    return 0;
}

HWND RemoteChild(HWND hwnd) {
    std::optional<std::string> r = Call(hwnd, ChildRequest{hwnd}, kRequestTimeoutMs);
    return r ? DecodeHandleReply(Op::Child, *r).value_or(0) : 0;
}

HWND RemoteItem(HWND dlg, int id) {
    std::optional<std::string> r = Call(dlg, ItemRequest{dlg, id}, kRequestTimeoutMs);
    return r ? DecodeHandleReply(Op::Item, *r).value_or(0) : 0;
}

bool RemoteSetText(HWND hwnd, int id, const std::string& text) {
    std::optional<std::string> r = Call(hwnd, SetTextRequest{hwnd, id, text}, kRequestTimeoutMs);
    return r && DecodeSetTextReply(*r).value_or(false);
}

local::QueryAnswer RemoteQuery(HWND hwnd, int id, int32_t item) {
    local::QueryAnswer a;
    std::optional<std::string> r = Call(hwnd, QueryRequest{hwnd, id, item}, kRequestTimeoutMs);
    std::optional<QueryReply> q = r ? DecodeQueryReply(*r) : std::nullopt;
    if (!q) return a;
    // Value -1 on the window's own text means there is no such window
    // (a check state, a count or the minimised flag is never negative).
    a.ok = !(item == -1 && q->value == -1);
    a.value = q->value;
    a.text = std::move(q->text);
    return a;
}

bool RemotePost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return Call(hwnd, PostRequest{hwnd, msg, wParam, lParam}, kRequestTimeoutMs).has_value();
}

bool RemoteDrop(HWND hwnd, const std::vector<std::string>& paths) {
    return Call(hwnd, DropRequest{hwnd, paths}, kRequestTimeoutMs).has_value();
}

} // namespace zorv::ipc
