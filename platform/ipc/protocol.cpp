/*
 * Turns requests and replies into byte bodies and back, and wraps bodies in length-prefixed
 * frames. A sender encodes a message, whose first byte carries its op, and frames it; the receiver
 * feeds arriving bytes to FrameReader, takes whole bodies out and decodes them. Integers are built
 * byte by byte in little-endian order, so the host's byte order does not matter. Nothing in a body
 * names its fields, so the encoder and decoder of a message must keep the same order and widths. A
 * failed read yields zero or an empty string and decoding may run on, so a result counts only once
 * Done() holds.
 */
#include "platform/ipc/protocol.h"

#include <cstring>

namespace zorv::ipc::proto {

namespace {

class Writer {
  public:
    explicit Writer(uint8_t first) { out_.push_back(static_cast<char>(first)); }
    Writer& U8(uint8_t v) {
        out_.push_back(static_cast<char>(v));
        return *this;
    }
    Writer& U16(uint16_t v) { return Le(v, 2); }
    Writer& U32(uint32_t v) { return Le(v, 4); }
    Writer& U64(uint64_t v) { return Le(v, 8); }
    Writer& I32(int32_t v) { return Le(static_cast<uint32_t>(v), 4); }
    Writer& I64(int64_t v) { return Le(static_cast<uint64_t>(v), 8); }
    Writer& Bytes(std::string_view s) {
        out_.append(s);
        return *this;
    }
    // Moves the buffer out, so a Writer is finished after this call.
    std::string Take() { return std::move(out_); }

  private:
    Writer& Le(uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    std::string out_;
};

// Reads fields in order; any read past the end makes the whole body bad.
class Reader {
  public:
    explicit Reader(std::string_view body) : in_(body) {}
    uint8_t U8() { return static_cast<uint8_t>(Le(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Le(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Le(4)); }
    uint64_t U64() { return Le(8); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    int64_t I64() { return static_cast<int64_t>(U64()); }
    std::string Bytes(size_t n) {
        // pos_ never passes the end, so this subtraction cannot wrap, whereas pos_ + n could for a
        // huge n. The check also comes before the copy: a false length allocates nothing.
        if (!ok_ || in_.size() - pos_ < n) {
            ok_ = false;
            return {};
        }
        std::string s(in_.substr(pos_, n));
        pos_ += n;
        return s;
    }
    // Every field was there and nothing follows.
    bool Done() const { return ok_ && pos_ == in_.size(); }
    bool ok() const { return ok_; }
    size_t Left() const { return ok_ ? in_.size() - pos_ : 0; }
    // For values that were read in full but break a rule, such as a flag of 2.
    void Fail() { ok_ = false; }

  private:
    uint64_t Le(size_t n) {
        if (!ok_ || in_.size() - pos_ < n) {
            ok_ = false;
            return 0;
        }
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v |= static_cast<uint64_t>(static_cast<uint8_t>(in_[pos_ + i])) << (8 * i);
        pos_ += n;
        return v;
    }
    std::string_view in_;
    size_t pos_ = 0;
    bool ok_ = true;
};

uint8_t OpByte(Op op) {
    return static_cast<uint8_t>(op);
}

// Flag, u16 length, bytes. The flag keeps absent (00 00 00) apart from present but empty (01 00
// 00). The length is narrowed unchecked here; EncodeRequest refuses longer strings first.
void PutOptional(Writer& w, const std::optional<std::string>& s) {
    w.U8(s ? 1 : 0).U16(static_cast<uint16_t>(s ? s->size() : 0));
    if (s) w.Bytes(*s);
}

std::optional<std::string> GetOptional(Reader& r) {
    uint8_t has = r.U8();
    uint16_t n = r.U16();
    // Taken even when the flag is 0, so that the next field starts in the right place.
    std::string s = r.Bytes(n);
    if (has > 1) r.Fail();
    if (!has) return std::nullopt;
    return s;
}

std::string Encode(const FindRequest& q) {
    Writer w(OpByte(Op::Find));
    PutOptional(w, q.className);
    PutOptional(w, q.title);
    return w.Take();
}
std::string Encode(const ChildRequest& q) {
    return Writer(OpByte(Op::Child)).U64(q.hwnd).Take();
}
std::string Encode(const ItemRequest& q) {
    return Writer(OpByte(Op::Item)).U64(q.hwnd).I32(q.id).Take();
}
std::string Encode(const SetTextRequest& q) {
    return Writer(OpByte(Op::SetText))
        .U64(q.hwnd)
        .I32(q.id)
        .U32(static_cast<uint32_t>(q.text.size()))
        .Bytes(q.text)
        .Take();
}
std::string Encode(const QueryRequest& q) {
    return Writer(OpByte(Op::Query)).U64(q.hwnd).I32(q.id).I32(q.item).Take();
}
std::string Encode(const PostRequest& q) {
    return Writer(OpByte(Op::Post)).U64(q.hwnd).U32(q.msg).U64(q.wParam).I64(q.lParam).Take();
}
// Each path carries its own u32 length: paths of 3 and 5 bytes make 13 + 7 + 9 = 29 bytes, 13
// being op, handle and count.
std::string Encode(const DropRequest& q) {
    Writer w(OpByte(Op::Drop));
    w.U64(q.hwnd).U32(static_cast<uint32_t>(q.paths.size()));
    for (const auto& p : q.paths)
        w.U32(static_cast<uint32_t>(p.size())).Bytes(p);
    return w.Take();
}

bool FitsU16(const std::optional<std::string>& s) {
    return !s || s->size() <= 0xFFFF;
}

// Returns a request even when a read failed, with zeros or empty strings in the missing fields;
// DecodeRequest must check the reader before using it.
std::optional<Request> Decode(Op op, Reader& r) {
    switch (op) {
    case Op::Find: {
        FindRequest q;
        q.className = GetOptional(r);
        q.title = GetOptional(r);
        return q;
    }
    case Op::Child: return ChildRequest{r.U64()};
    case Op::Item: {
        ItemRequest q;
        q.hwnd = r.U64();
        q.id = r.I32();
        return q;
    }
    case Op::SetText: {
        SetTextRequest q;
        q.hwnd = r.U64();
        q.id = r.I32();
        // The inner read runs first, so the length is consumed before the text it measures.
        q.text = r.Bytes(r.U32());
        return q;
    }
    case Op::Query: {
        QueryRequest q;
        q.hwnd = r.U64();
        q.id = r.I32();
        q.item = r.I32();
        return q;
    }
    case Op::Post: {
        PostRequest q;
        q.hwnd = r.U64();
        q.msg = r.U32();
        q.wParam = r.U64();
        q.lParam = r.I64();
        return q;
    }
    case Op::Drop: {
        DropRequest q;
        q.hwnd = r.U64();
        uint32_t count = r.U32();
        // Each path takes at least its 4-byte length: a count that cannot
        // fit is refused before anything is reserved.
        if (count > r.Left() / 4) return std::nullopt;
        q.paths.reserve(count);
        // Stops at the first path that runs past the end; the partial list is then refused by
        // Done().
        for (uint32_t i = 0; i < count && r.ok(); ++i)
            q.paths.push_back(r.Bytes(r.U32()));
        return q;
    }
    }
    return std::nullopt;
}

} // namespace

// Depends on the order of the variant: FindRequest at index 0 gives 1, DropRequest at index 6
// gives 7.
Op OpOf(const Request& req) {
    return static_cast<Op>(req.index() + 1);
}

bool HasReply(Op op) {
    return op != Op::Post && op != Op::Drop;
}

// Takes the raw byte, so a value outside Op simply gives false.
bool IsReadOnly(uint8_t op) {
    return op == OpByte(Op::Find) || op == OpByte(Op::Child) || op == OpByte(Op::Item) ||
           op == OpByte(Op::Query);
}

std::optional<std::string> EncodeRequest(const Request& req) {
    // Must precede encoding: a 65537-byte title would have its length written as 1.
    if (auto* f = std::get_if<FindRequest>(&req))
        if (!FitsU16(f->className) || !FitsU16(f->title)) return std::nullopt;
    std::string body = std::visit([](const auto& q) { return Encode(q); }, req);
    // Two strings can each fit their u16 length and still exceed the frame together.
    if (body.size() > kMaxBody) return std::nullopt;
    return body;
}

std::optional<Request> DecodeRequest(std::string_view body) {
    if (body.empty()) return std::nullopt;
    uint8_t op = static_cast<uint8_t>(body[0]);
    // Only bytes 1 to 7 pass, which keeps the cast to Op below within the enum.
    if (op < OpByte(Op::Find) || op > OpByte(Op::Drop)) return std::nullopt;
    Reader r(body.substr(1));
    std::optional<Request> req = Decode(static_cast<Op>(op), r);
    if (!req || !r.Done()) return std::nullopt;
    return req;
}

std::string EncodeHandleReply(Op op, uint64_t hwnd) {
    return Writer(kReplyBit | OpByte(op)).U64(hwnd).Take();
}

std::string EncodeSetTextReply(bool stored) {
    return Writer(kReplyBit | OpByte(Op::SetText)).U8(stored ? 1 : 0).Take();
}

// The 9 bytes set aside are the op, the i32 value and the u32 text length, leaving 65527 for text.
std::string EncodeQueryReply(const QueryReply& reply) {
    // A text is cut rather than making a reply that no frame can carry.
    constexpr size_t kMaxText = kMaxBody - 9;
    std::string_view text(reply.text);
    if (text.size() > kMaxText) text = text.substr(0, kMaxText);
    return Writer(kReplyBit | OpByte(Op::Query))
        .I32(reply.value)
        .U32(static_cast<uint32_t>(text.size()))
        .Bytes(text)
        .Take();
}

namespace {
bool IsReply(std::string_view body, Op op) {
    return !body.empty() && static_cast<uint8_t>(body[0]) == (kReplyBit | OpByte(op));
}
} // namespace

// The caller names the op it asked with, so an answer to CHILD (0x82) is not taken for one to FIND
// (0x81). A handle of 0 is a valid answer, distinct from nullopt for a malformed body.
std::optional<uint64_t> DecodeHandleReply(Op op, std::string_view body) {
    if (!IsReply(body, op)) return std::nullopt;
    Reader r(body.substr(1));
    uint64_t h = r.U64();
    if (!r.Done()) return std::nullopt;
    return h;
}

// Two levels of answer: nullopt for a malformed body, false for a well-formed reply saying the
// text was not stored.
std::optional<bool> DecodeSetTextReply(std::string_view body) {
    if (!IsReply(body, Op::SetText)) return std::nullopt;
    Reader r(body.substr(1));
    uint8_t stored = r.U8();
    if (!r.Done() || stored > 1) return std::nullopt;
    return stored == 1;
}

std::optional<QueryReply> DecodeQueryReply(std::string_view body) {
    if (!IsReply(body, Op::Query)) return std::nullopt;
    Reader r(body.substr(1));
    QueryReply reply;
    reply.value = r.I32();
    reply.text = r.Bytes(r.U32());
    if (!r.Done()) return std::nullopt;
    return reply;
}

std::string Frame(std::string_view body) {
    std::string out;
    out.reserve(kHeaderSize + body.size());
    uint32_t n = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    out.append(body);
    return out;
}

// Reads kHeaderSize bytes unchecked, so callers first make sure that many are there. Bytes 00 01
// 00 00 give 256.
std::optional<uint32_t> BodyLength(const char* header) {
    uint32_t n = 0;
    for (size_t i = 0; i < kHeaderSize; ++i)
        n |= static_cast<uint32_t>(static_cast<uint8_t>(header[i])) << (8 * i);
    if (n == 0 || n > kMaxBody) return std::nullopt;
    return n;
}

// Erasing only once at least half the buffer is taken keeps the shifting cheap: with 10 of 30
// bytes taken nothing moves, with 10 of 20 the rest slides down.
void FrameReader::Append(const char* data, size_t n) {
    // Drop what was taken before growing, so the buffer stays one frame or so.
    if (pos_ > 0 && pos_ >= buf_.size() / 2) {
        buf_.erase(0, pos_);
        pos_ = 0;
    }
    buf_.append(data, n);
}

// Leaves the frame in place for Next. An out-of-range length gives nullopt just as an incomplete
// frame does; only Next tells them apart.
std::optional<uint8_t> FrameReader::PeekOp() const {
    size_t avail = buf_.size() - pos_;
    if (avail < kHeaderSize + 1) return std::nullopt;
    const std::optional<uint32_t> n = BodyLength(buf_.data() + pos_);
    if (!n || avail < kHeaderSize + *n) return std::nullopt;
    return static_cast<uint8_t>(buf_[pos_ + kHeaderSize]);
}

// Writes body only when it returns Frame. Bad consumes nothing, so later calls meet the same
// header and return Bad again.
FrameReader::Status FrameReader::Next(std::string& body) {
    size_t avail = buf_.size() - pos_;
    if (avail < kHeaderSize) return Status::NeedMore;
    const std::optional<uint32_t> n = BodyLength(buf_.data() + pos_);
    if (!n) return Status::Bad;
    if (avail < kHeaderSize + *n) return Status::NeedMore;
    body.assign(buf_, pos_ + kHeaderSize, *n);
    pos_ += kHeaderSize + *n;
    // With everything taken, resetting here leaves the next Append nothing to shift.
    if (pos_ == buf_.size()) {
        buf_.clear();
        pos_ = 0;
    }
    return Status::Frame;
}

} // namespace zorv::ipc::proto
