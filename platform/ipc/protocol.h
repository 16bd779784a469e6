// The window protocol between processes: frames, requests and replies as
// bytes (docs/protocol.md). No sockets here; transport.cpp moves the bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorv::ipc::proto {

// A frame is a u32 little-endian body length, then the body.
constexpr uint32_t kMaxBody = 65536;
constexpr size_t kHeaderSize = 4;

enum class Op : uint8_t {
    Find = 1,
    Child = 2,
    Item = 3,
    SetText = 4,
    Query = 5,
    Post = 6,
    Drop = 7,
};
// A reply's first byte is its request's op with this bit set.
constexpr uint8_t kReplyBit = 0x80;

struct FindRequest {
    std::optional<std::string> className;
    std::optional<std::string> title;
};
struct ChildRequest {
    uint64_t hwnd = 0;
};
struct ItemRequest {
    uint64_t hwnd = 0;
    int32_t id = 0;
};
struct SetTextRequest {
    uint64_t hwnd = 0;
    int32_t id = 0;
    std::string text;
};
struct QueryRequest {
    uint64_t hwnd = 0;
    int32_t id = 0;
    int32_t item = 0;
};
struct PostRequest {
    uint64_t hwnd = 0;
    uint32_t msg = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
};
struct DropRequest {
    uint64_t hwnd = 0;
    std::vector<std::string> paths;
};

// In op order: the variant's index + 1 is the op byte.
using Request = std::variant<FindRequest, ChildRequest, ItemRequest, SetTextRequest, QueryRequest,
                             PostRequest, DropRequest>;

Op OpOf(const Request& req);
// FIND, CHILD, ITEM and QUERY change nothing and call no window procedure.
bool IsReadOnly(uint8_t op);
// Whether the op is answered by a reply (POST and DROP are not).
bool HasReply(Op op);

// The body of a request; nullopt when it would not fit in one frame.
std::optional<std::string> EncodeRequest(const Request& req);
// nullopt for any body that breaks the rules: unknown op, missing fields,
// trailing bytes, a flag other than 0 or 1.
std::optional<Request> DecodeRequest(std::string_view body);

// Replies.
struct QueryReply {
    int32_t value = 0;
    std::string text;
};
// FIND, CHILD and ITEM answer a handle.
std::string EncodeHandleReply(Op op, uint64_t hwnd);
std::string EncodeSetTextReply(bool stored);
std::string EncodeQueryReply(const QueryReply& reply);
std::optional<uint64_t> DecodeHandleReply(Op op, std::string_view body);
std::optional<bool> DecodeSetTextReply(std::string_view body);
std::optional<QueryReply> DecodeQueryReply(std::string_view body);

// The frame around a body (1 <= size <= kMaxBody).
std::string Frame(std::string_view body);

// The body length in a frame's kHeaderSize header bytes; none when it is 0
// or past kMaxBody, which no frame may be.
std::optional<uint32_t> BodyLength(const char* header);

// Cuts frames out of a byte stream.
class FrameReader {
  public:
    enum class Status { NeedMore, Frame, Bad };

    void Append(const char* data, size_t n);
    // Takes the next whole frame's body; Bad when the length is out of range.
    Status Next(std::string& body);
    // The first body byte of the next whole frame, if one is there.
    std::optional<uint8_t> PeekOp() const;
    // Bytes held that do not yet form a whole frame (or frames not taken).
    size_t Pending() const { return buf_.size() - pos_; }

  private:
    std::string buf_;
    size_t pos_ = 0;
};

} // namespace zorv::ipc::proto
