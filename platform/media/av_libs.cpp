/*
 * Builds one process-wide table of FFmpeg function pointers with dlopen and dlsym on the first
 * call of LoadAvLibs, and gives later calls the same answer: the full table, or null if anything
 * was missing. Callers test for null once and may then use each pointer in the table. Interrupted
 * does not touch the table; it reads only the flag it is handed.
 */
#include "platform/media/av_libs.h"

#include <atomic>

// The file name of a library at the major version built against.
#define ZORV_SONAME(lib, major) "lib" #lib ".so." AV_STRINGIFY(major)

namespace zorv::media {

const AvLibs* LoadAvLibs() {
    static AvLibs l{};
    // The lambda runs once, under the language's guard for static locals, so threads that call
    // together wait for one load. A failure is kept as well: null comes back from then on without
    // another try.
    static const AvLibs* loaded = [&]() -> const AvLibs* {
        constexpr int kFlags = RTLD_LAZY | RTLD_LOCAL;
        // The major version in the name must be that of the headers, because the table's types and
        // FFmpeg's struct layouts come from them. Were it 60, the name would be libavformat.so.60.
        // The handles are never closed, as the pointers must stay valid.
        void* f = dlopen(ZORV_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR), kFlags);
        void* c = dlopen(ZORV_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR), kFlags);
        void* u = dlopen(ZORV_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR), kFlags);
        void* s = dlopen(ZORV_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR), kFlags);
        if (!f || !c || !u || !s) return nullptr;
        // The chain stops at the first name not found, and the half-filled table is then withheld.
        // A new field in AvLibs needs its own line here, or it stays null in a table reported as
        // complete.
        bool ok = Resolve(f, "avformat_alloc_context", l.alloc_context) &&
                  Resolve(f, "avformat_open_input", l.open_input) &&
                  Resolve(f, "avformat_find_stream_info", l.find_stream_info) &&
                  Resolve(f, "av_find_best_stream", l.find_best_stream) &&
                  Resolve(f, "av_read_frame", l.read_frame) &&
                  Resolve(f, "av_seek_frame", l.seek_frame) &&
                  Resolve(f, "avformat_close_input", l.close_input) &&
                  Resolve(f, "avformat_index_get_entries_count", l.index_count) &&
                  Resolve(f, "avformat_index_get_entry", l.index_entry) &&
                  Resolve(c, "avcodec_find_decoder", l.find_decoder) &&
                  Resolve(c, "avcodec_alloc_context3", l.alloc_codec) &&
                  Resolve(c, "avcodec_parameters_to_context", l.parameters_to_context) &&
                  Resolve(c, "avcodec_open2", l.open_codec) &&
                  Resolve(c, "avcodec_send_packet", l.send_packet) &&
                  Resolve(c, "avcodec_receive_frame", l.receive_frame) &&
                  Resolve(c, "avcodec_free_context", l.free_codec) &&
                  Resolve(c, "av_packet_alloc", l.packet_alloc) &&
                  Resolve(c, "av_packet_free", l.packet_free) &&
                  Resolve(c, "av_packet_unref", l.packet_unref) &&
                  Resolve(u, "av_frame_alloc", l.frame_alloc) &&
                  Resolve(u, "av_frame_clone", l.frame_clone) &&
                  Resolve(u, "av_frame_free", l.frame_free) &&
                  Resolve(u, "av_frame_unref", l.frame_unref) &&
                  Resolve(s, "sws_getCachedContext", l.scaler) &&
                  Resolve(s, "sws_setColorspaceDetails", l.colorspace) &&
                  Resolve(s, "sws_getCoefficients", l.coefficients) &&
                  Resolve(s, "sws_scale", l.scale) && Resolve(s, "sws_freeContext", l.free_scaler);
        return ok ? &l : nullptr;
    }();
    return loaded;
}

// A nonzero return makes FFmpeg abandon a blocking read or open. The flag must outlive the context
// that holds this callback.
int Interrupted(void* cancel) {
    return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

} // namespace zorv::media
