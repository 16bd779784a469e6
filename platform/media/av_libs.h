// FFmpeg's libraries are loaded as libmpv is, at first use: the engine has
// them in the process by then, and a start that only forwards never pays
// for them.
#pragma once

extern "C" {
#include <libavutil/macros.h>
}

#include <dlfcn.h>

// The file name of a library at the major version built against.
#define ZORV_SONAME(lib, major) "lib" #lib ".so." AV_STRINGIFY(major)

namespace zorv::media {

template <class F> bool Resolve(void* lib, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(lib, name));
    return out != nullptr;
}

} // namespace zorv::media
