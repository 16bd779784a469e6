// FFmpeg's libraries are loaded as libmpv is, at first use: the engine has
// them in the process by then, and a start that only forwards never pays
// for them.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

namespace zorv::media {

template <class F> bool Resolve(void* lib, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(lib, name));
    return out != nullptr;
}

// The functions the picture index and the picture store call.
struct AvLibs {
    decltype(&::avformat_alloc_context) alloc_context;
    decltype(&::avformat_open_input) open_input;
    decltype(&::avformat_find_stream_info) find_stream_info;
    decltype(&::av_find_best_stream) find_best_stream;
    decltype(&::av_read_frame) read_frame;
    decltype(&::av_seek_frame) seek_frame;
    decltype(&::avformat_close_input) close_input;
    decltype(&::avformat_index_get_entries_count) index_count;
    decltype(&::avformat_index_get_entry) index_entry;
    decltype(&::avcodec_find_decoder) find_decoder;
    decltype(&::avcodec_alloc_context3) alloc_codec;
    decltype(&::avcodec_parameters_to_context) parameters_to_context;
    decltype(&::avcodec_open2) open_codec;
    decltype(&::avcodec_send_packet) send_packet;
    decltype(&::avcodec_receive_frame) receive_frame;
    decltype(&::avcodec_free_context) free_codec;
    decltype(&::av_packet_alloc) packet_alloc;
    decltype(&::av_packet_free) packet_free;
    decltype(&::av_packet_unref) packet_unref;
    decltype(&::av_frame_alloc) frame_alloc;
    decltype(&::av_frame_clone) frame_clone;
    decltype(&::av_frame_free) frame_free;
    decltype(&::av_frame_unref) frame_unref;
    decltype(&::sws_getCachedContext) scaler;
    decltype(&::sws_setColorspaceDetails) colorspace;
    decltype(&::sws_getCoefficients) coefficients;
    decltype(&::sws_scale) scale;
    decltype(&::sws_freeContext) free_scaler;
};

// Loaded once, on the first call; null when a library or function is
// missing.
const AvLibs* LoadAvLibs();

// An interrupt callback for lavf: `cancel` is a std::atomic<bool>.
int Interrupted(void* cancel);

} // namespace zorv::media
