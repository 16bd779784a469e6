#include "platform/media/engine.h"

#include "platform/media/av_libs.h"
#include "platform/registry.h"

#include <dlfcn.h>
#include <thread>

namespace zorv::media {
namespace {

// The soname of the libmpv the build was made against (client API 2.x),
// named with its package (libmpv2) in the error text of
// MCIERR_DEVICE_NOT_INSTALLED and in the package's dependencies.
constexpr const char* kLibrary = "libmpv.so.2";

Engine gEngine{};

const Engine* Load() {
    // Most of a load is the dynamic linker binding the functions of some
    // 230 libraries; the ones not built to bind at once bind at first call.
    void* lib = dlopen(kLibrary, RTLD_LAZY | RTLD_LOCAL);
    if (!lib) return nullptr;
    Engine& e = gEngine;
    bool ok =
        Resolve(lib, "mpv_create", e.create) && Resolve(lib, "mpv_initialize", e.initialize) &&
        Resolve(lib, "mpv_terminate_destroy", e.terminate_destroy) &&
        Resolve(lib, "mpv_set_option", e.set_option) &&
        Resolve(lib, "mpv_set_option_string", e.set_option_string) &&
        Resolve(lib, "mpv_command", e.command) &&
        Resolve(lib, "mpv_command_async", e.command_async) &&
        Resolve(lib, "mpv_get_property", e.get_property) &&
        Resolve(lib, "mpv_get_property_string", e.get_property_string) &&
        Resolve(lib, "mpv_set_property", e.set_property) &&
        Resolve(lib, "mpv_set_property_string", e.set_property_string) &&
        Resolve(lib, "mpv_observe_property", e.observe_property) &&
        Resolve(lib, "mpv_unobserve_property", e.unobserve_property) &&
        Resolve(lib, "mpv_wait_event", e.wait_event) &&
        Resolve(lib, "mpv_set_wakeup_callback", e.set_wakeup_callback) &&
        Resolve(lib, "mpv_free", e.free) && Resolve(lib, "mpv_command_node", e.command_node) &&
        Resolve(lib, "mpv_free_node_contents", e.free_node_contents);
    // The library stays loaded for the process: its threads may outlive a
    // device, and unloading it would gain nothing.
    return ok ? &gEngine : nullptr;
}

} // namespace

const Engine* LoadEngine() {
    // Also the wait for a load that another thread has begun.
    static const Engine* engine = Load();
    return engine;
}

namespace {

// A player that starts (rather than handing its file to a running one)
// loads the engine on a thread of its own while it builds its panel: the
// first open then finds it loaded, or waits only for the rest.
void LoadMeanwhile() {
    std::thread([] { LoadEngine(); }).detach();
}

[[maybe_unused]] const bool gLoadsAtStart =
    (zorv::native::WhenApplicationStarts(LoadMeanwhile), true);

} // namespace

const Engine& Mpv() {
    return gEngine;
}

} // namespace zorv::media
