#pragma once
// libmpv, loaded on first use. The program does not link libmpv (nor the many
// libraries it brings): the headers give the types, and the functions the
// player uses are resolved with dlopen the first time a player needs a
// handle, so that start-up and sessions without playback never map them.

#include <QString>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#define SORTELLE_MPV_FUNCTIONS(X)                                                                  \
    X(mpv_error_string)                                                                            \
    X(mpv_create)                                                                                  \
    X(mpv_initialize)                                                                              \
    X(mpv_terminate_destroy)                                                                       \
    X(mpv_set_option_string)                                                                       \
    X(mpv_set_wakeup_callback)                                                                     \
    X(mpv_observe_property)                                                                        \
    X(mpv_hook_add)                                                                                \
    X(mpv_hook_continue)                                                                           \
    X(mpv_wait_event)                                                                              \
    X(mpv_command)                                                                                 \
    X(mpv_command_ret)                                                                             \
    X(mpv_free_node_contents)                                                                      \
    X(mpv_free)                                                                                    \
    X(mpv_get_property)                                                                            \
    X(mpv_get_property_string)                                                                     \
    X(mpv_set_property)                                                                            \
    X(mpv_set_property_string)                                                                     \
    X(mpv_render_context_create)                                                                   \
    X(mpv_render_context_set_update_callback)                                                      \
    X(mpv_render_context_render)                                                                   \
    X(mpv_render_context_update)                                                                   \
    X(mpv_render_context_free)

// The functions of libmpv the player calls, under their own names.
struct TMpvApi {
#define SORTELLE_MPV_MEMBER(name) decltype(&::name) name = nullptr;
    SORTELLE_MPV_FUNCTIONS(SORTELLE_MPV_MEMBER)
#undef SORTELLE_MPV_MEMBER
};

// Loads libmpv the first time it is called (from any thread); nullptr when it
// cannot be loaded, and then MpvLoadError() says why. Later calls return the
// same answer at once.
const TMpvApi* LoadMpv();
QString MpvLoadError();

// libmpv once LoadMpv() has succeeded (every handle comes from it).
const TMpvApi& Mpv();

// True once libmpv has been loaded into the process.
bool MpvLoaded();
