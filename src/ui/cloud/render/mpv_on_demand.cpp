// libmpv, loaded the first time the program plays something instead of at start-up: the library
// pulls in some two hundred others (codecs, audio and video outputs), which cost the start-up
// more time and memory than the rest of the program together. Every function of libmpv's client
// and render interfaces is defined here under its own name and forwards to the library, opened
// with dlopen on first use; callers include the usual headers and change nothing. Without the
// library, mpv_create() gives null (as it does when mpv cannot start) and the rest report
// MPV_ERROR_UNSUPPORTED or nothing.
#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>
#include <mpv/stream_cb.h>

#include <QLoggingCategory>

// libmpv's header marks its functions exported: the module (hidden by default) and the
// application library (which exports nothing of its static parts) keep these to themselves.
#define QV_FORWARD_VISIBILITY
#include "base/library_on_demand.h"

#include <dlfcn.h>

namespace {

// Messages of this loader carry a category of their own, so Qt's logging rules can switch them on
// or off by the name "qv.player.mpv" without touching the rest of the player's logging.
Q_LOGGING_CATEGORY(lcMpvLoad, "qv.player.mpv")

qv::LibraryOnDemand &mpvLibrary()
{
    // A function-local static: the object is built by the first call that needs it, once, even
    // when two threads arrive together, and the forwards below share it. The names carry the
    // library's major version, the newest first, and the unversioned name, which on many systems
    // comes with the development package alone, stands last. The lambda receives the collected
    // error text and turns it into one warning; it captures nothing, so it depends on no object's
    // lifetime.
    static qv::LibraryOnDemand library({"libmpv.so.2", "libmpv.so.1", "libmpv.so"}, [](const std::string &errors) {
        // The text is streamed as a C string, so Qt's debug stream needs no support for
        // std::string. The string outlives this statement, so the pointer stays valid while the
        // message is put together.
        qCWarning(lcMpvLoad) << "libmpv cannot be loaded:" << errors.c_str();
    });
    // The reference is good from the first call until static objects are destroyed at exit. A
    // static object that still calls mpv in its destructor therefore has to be destroyed before
    // this one, which means it must have been constructed after it.
    return library;
}

// F is the type of the function pointer wanted. It stands in the return type alone, so the
// compiler cannot deduce it and the caller must spell it out. Nothing checks that F fits the
// symbol called name: the two have to describe the same function, or the call through the pointer
// is undefined.
template <typename F> F resolve(const char *name)
{
    // Going through mpvLibrary() here, and not through a global object, is what puts off building
    // the library object until some forward is used.
    return mpvLibrary().resolve<F>(name);
}

} // namespace

// Each entry gives the return type, the name, the parameters, the same parameters as call
// arguments, and the value returned without the library; the VOID form has no such value. The
// parentheses keep a list with commas together as one macro argument. Signatures must agree with
// the mpv headers, because these definitions share the headers' C names. Fallbacks differ by use:
// mpv_error_string gives readable text, since callers print it, while mpv_wait_event gives null,
// which the real function does not, so an event loop has to test for it.
QV_FORWARD(unsigned long, mpv_client_api_version, (void), (), 0)
QV_FORWARD(const char *, mpv_error_string, (int error), (error), "libmpv is not available")
QV_FORWARD_VOID(mpv_free, (void *data), (data))
QV_FORWARD(const char *, mpv_client_name, (mpv_handle * ctx), (ctx), nullptr)
QV_FORWARD(int64_t, mpv_client_id, (mpv_handle * ctx), (ctx), 0)
QV_FORWARD(mpv_handle *, mpv_create, (void), (), nullptr)
QV_FORWARD(int, mpv_initialize, (mpv_handle * ctx), (ctx), MPV_ERROR_UNSUPPORTED)
QV_FORWARD_VOID(mpv_destroy, (mpv_handle * ctx), (ctx))
QV_FORWARD_VOID(mpv_terminate_destroy, (mpv_handle * ctx), (ctx))
QV_FORWARD(mpv_handle *, mpv_create_client, (mpv_handle * ctx, const char *name), (ctx, name), nullptr)
QV_FORWARD(mpv_handle *, mpv_create_weak_client, (mpv_handle * ctx, const char *name), (ctx, name), nullptr)
QV_FORWARD(int, mpv_load_config_file, (mpv_handle * ctx, const char *filename), (ctx, filename), MPV_ERROR_UNSUPPORTED)
QV_FORWARD(int64_t, mpv_get_time_us, (mpv_handle * ctx), (ctx), 0)
QV_FORWARD_VOID(mpv_free_node_contents, (mpv_node * node), (node))
QV_FORWARD(int, mpv_set_option, (mpv_handle * ctx, const char *name, mpv_format format, void *data),
           (ctx, name, format, data), MPV_ERROR_UNSUPPORTED)
QV_FORWARD(int, mpv_set_option_string, (mpv_handle * ctx, const char *name, const char *data), (ctx, name, data),
           MPV_ERROR_UNSUPPORTED)
QV_FORWARD(int, mpv_command, (mpv_handle * ctx, const char **args), (ctx, args), MPV_ERROR_UNSUPPORTED)
QV_FORWARD(int, mpv_command_node, (mpv_handle * ctx, mpv_node *args, mpv_node *result), (ctx, args, result),
           MPV_ERROR_UNSUPPORTED)
QV_FORWARD(int, mpv_command_ret, (mpv_handle * ctx, const char **args, mpv_node *result), (ctx, args, result),
           MPV_ERROR_UNSUPPORTED)
QV_FORWARD(int, mpv_command_string, (mpv_handle * ctx, const char *args), (ctx, args), MPV_ERROR_UNSUPPORTED)
QV_FORWARD(int, mpv_command_async, (mpv_handle * ctx, uint64_t reply_userdata, const char **args),
           (ctx, reply_userdata, args), MPV_ERROR_UNSUPPORTED)
QV_FORWARD(int, mpv_command_node_async, (mpv_handle * ctx, uint64_t reply_userdata, mpv_node *args),
           (ctx, reply_userdata, args), MPV_ERROR_UNSUPPORTED)
QV_FORWARD_VOID(mpv_abort_async_command, (mpv_handle * ctx, uint64_t reply_userdata), (ctx, reply_userdata))
QV_FORWARD(int, mpv_set_property, (mpv_handle * ctx, const char *name, mpv_format format, void *data),
           (ctx, name, format, data), MPV_ERROR_UNSUPPORTED)
QV_FORWARD(int, mpv_set_property_string, (mpv_handle * ctx, const char *name, const char *data), (ctx, name, data),
           MPV_ERROR_UNSUPPORTED)
QV_FORWARD(int, mpv_set_property_async,
           (mpv_handle * ctx, uint64_t reply_userdata, const char *name, mpv_format format, void *data),
           (ctx, reply_userdata, name, format, data), MPV_ERROR_UNSUPPORTED)
QV_FORWARD(int, mpv_get_property, (mpv_handle * ctx, const char *name, mpv_format format, void *data),
           (ctx, name, format, data), MPV_ERROR_UNSUPPORTED)
QV_FORWARD(char *, mpv_get_property_string, (mpv_handle * ctx, const char *name), (ctx, name), nullptr)
QV_FORWARD(char *, mpv_get_property_osd_string, (mpv_handle * ctx, const char *name), (ctx, name), nullptr)
QV_FORWARD(int, mpv_get_property_async,
           (mpv_handle * ctx, uint64_t reply_userdata, const char *name, mpv_format format),
           (ctx, reply_userdata, name, format), MPV_ERROR_UNSUPPORTED)
QV_FORWARD(int, mpv_observe_property, (mpv_handle * mpv, uint64_t reply_userdata, const char *name, mpv_format format),
           (mpv, reply_userdata, name, format), MPV_ERROR_UNSUPPORTED)
QV_FORWARD(int, mpv_unobserve_property, (mpv_handle * mpv, uint64_t registered_reply_userdata),
           (mpv, registered_reply_userdata), MPV_ERROR_UNSUPPORTED)
QV_FORWARD(const char *, mpv_event_name, (mpv_event_id event), (event), nullptr)
QV_FORWARD(int, mpv_event_to_node, (mpv_node * dst, mpv_event *src), (dst, src), MPV_ERROR_UNSUPPORTED)
QV_FORWARD(int, mpv_request_event, (mpv_handle * ctx, mpv_event_id event, int enable), (ctx, event, enable),
           MPV_ERROR_UNSUPPORTED)
QV_FORWARD(int, mpv_request_log_messages, (mpv_handle * ctx, const char *min_level), (ctx, min_level),
           MPV_ERROR_UNSUPPORTED)
QV_FORWARD(mpv_event *, mpv_wait_event, (mpv_handle * ctx, double timeout), (ctx, timeout), nullptr)
QV_FORWARD_VOID(mpv_wakeup, (mpv_handle * ctx), (ctx))
QV_FORWARD_VOID(mpv_set_wakeup_callback, (mpv_handle * ctx, void (*cb)(void *d), void *d), (ctx, cb, d))
QV_FORWARD_VOID(mpv_wait_async_requests, (mpv_handle * ctx), (ctx))
QV_FORWARD(int, mpv_hook_add, (mpv_handle * ctx, uint64_t reply_userdata, const char *name, int priority),
           (ctx, reply_userdata, name, priority), MPV_ERROR_UNSUPPORTED)
QV_FORWARD(int, mpv_hook_continue, (mpv_handle * ctx, uint64_t id), (ctx, id), MPV_ERROR_UNSUPPORTED)
QV_FORWARD(int, mpv_get_wakeup_pipe, (mpv_handle * ctx), (ctx), MPV_ERROR_UNSUPPORTED)
QV_FORWARD(int, mpv_render_context_create, (mpv_render_context * *res, mpv_handle *mpv, mpv_render_param *params),
           (res, mpv, params), MPV_ERROR_UNSUPPORTED)
QV_FORWARD(int, mpv_render_context_set_parameter, (mpv_render_context * ctx, mpv_render_param param), (ctx, param),
           MPV_ERROR_UNSUPPORTED)
QV_FORWARD(int, mpv_render_context_get_info, (mpv_render_context * ctx, mpv_render_param param), (ctx, param),
           MPV_ERROR_UNSUPPORTED)
QV_FORWARD_VOID(mpv_render_context_set_update_callback,
                (mpv_render_context * ctx, mpv_render_update_fn callback, void *callback_ctx),
                (ctx, callback, callback_ctx))
QV_FORWARD(uint64_t, mpv_render_context_update, (mpv_render_context * ctx), (ctx), 0)
QV_FORWARD(int, mpv_render_context_render, (mpv_render_context * ctx, mpv_render_param *params), (ctx, params),
           MPV_ERROR_UNSUPPORTED)
QV_FORWARD_VOID(mpv_render_context_report_swap, (mpv_render_context * ctx), (ctx))
QV_FORWARD_VOID(mpv_render_context_free, (mpv_render_context * ctx), (ctx))
QV_FORWARD(int, mpv_stream_cb_add_ro,
           (mpv_handle * ctx, const char *protocol, void *user_data, mpv_stream_cb_open_ro_fn open_fn),
           (ctx, protocol, user_data, open_fn), MPV_ERROR_UNSUPPORTED)
