// A machine without the movie engine, for the program under test: loaded
// with LD_PRELOAD, it makes every dlopen of libmpv fail as it fails where
// the library is not installed, and passes every other load on.
#include <cstring>
#include <dlfcn.h>

extern "C" void* dlopen(const char* file, int mode) {
    using Open = void* (*)(const char*, int);
    static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    if (file && std::strstr(file, "libmpv")) return nullptr;
    return next ? next(file, mode) : nullptr;
}
