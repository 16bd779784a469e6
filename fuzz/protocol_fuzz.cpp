// The frame reader and request decoder on arbitrary bytes: every frame
// either decodes or is refused, and what decodes encodes to a body that
// decodes and encodes to itself.
#include "platform/ipc/protocol.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace zorv::ipc::proto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FrameReader reader;
    reader.Append(reinterpret_cast<const char*>(data), size);
    std::string body;
    for (int frames = 0; frames < 64; ++frames) {
        FrameReader::Status st = reader.Next(body);
        if (st != FrameReader::Status::Frame) break;
        if (body.empty() || body.size() > kMaxBody) std::abort();
        auto req = DecodeRequest(body);
        if (req) {
            auto once = EncodeRequest(*req);
            if (!once) std::abort();
            auto back = DecodeRequest(*once);
            if (!back) std::abort();
            auto twice = EncodeRequest(*back);
            if (!twice || *twice != *once) std::abort();
        }
        DecodeHandleReply(Op::Find, body);
        DecodeSetTextReply(body);
        DecodeQueryReply(body);
    }
    return 0;
}
