// libmpv, loaded when the first movie is opened rather than when the
// program starts: a second start that only hands its file to the running
// player never pays for the engine's libraries.
#pragma once

#include <mpv/client.h>

namespace zorv::media {

// The entry points the device uses, resolved once.
struct Engine {
    decltype(&::mpv_create) create;
    decltype(&::mpv_initialize) initialize;
    decltype(&::mpv_terminate_destroy) terminate_destroy;
    decltype(&::mpv_set_option) set_option;
    decltype(&::mpv_set_option_string) set_option_string;
    decltype(&::mpv_command) command;
    decltype(&::mpv_command_async) command_async;
    decltype(&::mpv_get_property) get_property;
    decltype(&::mpv_get_property_string) get_property_string;
    decltype(&::mpv_set_property) set_property;
    decltype(&::mpv_set_property_string) set_property_string;
    decltype(&::mpv_observe_property) observe_property;
    decltype(&::mpv_unobserve_property) unobserve_property;
    decltype(&::mpv_wait_event) wait_event;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback;
    decltype(&::mpv_free) free;
    decltype(&::mpv_command_node) command_node;
    decltype(&::mpv_free_node_contents) free_node_contents;
};

// The engine, loaded at the first call; nullptr when libmpv cannot be
// loaded or lacks an entry point (every later call answers the same).
const Engine* LoadEngine();

// The loaded engine; only valid once LoadEngine has succeeded.
const Engine& Mpv();

} // namespace zorv::media
