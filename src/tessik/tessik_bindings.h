// The engine's sixteen C functions, looked up by name on first use, and one optional extra. A
// lookup that fails leaves its slot empty, so the next use tries again. The process's bindings are Platform<TessikBindings>: the
// default opens the engine library; a test puts in bindings over a fake engine's lookup:
//
//   Platform<TessikBindings>::set(std::make_shared<TessikBindings>(fakeLookup));
//   Platform<TessikBindings>::set(nullptr);    // back to the library, opened on next use
#pragma once

#include "base/platform_slot.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace qv {

// A missing engine library or function, a NULL text or a text that is not UTF-8.
class EngineBindingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TessikBindings
{
public:
    // The engine's C signatures (uint64 handles and identifiers, C int statuses, C bool).
    using StreamStatusEntry = void (*)(int state, int value);
    using RunSessionFn = uint64_t (*)(const char *, const char *, const char *);
    using CreateTaskFn = uint64_t (*)(uint64_t, const char *, const char *, const char *);
    using CreateSizedTaskFn = uint64_t (*)(uint64_t, const char *, const char *, const char *, int64_t);
    using TaskStatusFn = int (*)(uint64_t, uint64_t);
    using DeleteTaskFn = int (*)(uint64_t, const char *, bool);
    using SetCallbackFn = void (*)(uint64_t, StreamStatusEntry);
    using TaskTextFn = char *(*)(uint64_t, uint64_t);
    using StreamUrlFn = char *(*)(uint64_t, const char *, const char *, const char *);
    using SessionFn = void (*)(uint64_t);
    using DnsFn = char *(*)(uint64_t, const char *);
    using AddUploadFn = uint64_t (*)(uint64_t, const char *, const char *, const char *);
    using StopUploadFn = void (*)(uint64_t, uint64_t);
    using CancelUploadFn = void (*)(uint64_t, const char *, const char *);
    using TokenFn = char *(*)();

    using Lookup = std::function<void *(const char *symbol)>;
    using Release = void (*)(void *);

    // lookup: the library's symbol lookup; release: how engine texts are given back (free).
    explicit TessikBindings(Lookup lookup, Release release = nullptr);

    RunSessionFn zelt_run_session() { return resolve(m_runSession, "zelt_run_session"); }
    CreateTaskFn zelt_session_create_task() { return resolve(m_createTask, "zelt_session_create_task"); }
    TaskStatusFn zelt_session_start_task() { return resolve(m_startTask, "zelt_session_start_task"); }
    TaskStatusFn zelt_session_stop_task() { return resolve(m_stopTask, "zelt_session_stop_task"); }
    DeleteTaskFn zelt_session_delete_task() { return resolve(m_deleteTask, "zelt_session_delete_task"); }
    SetCallbackFn zelt_session_set_stream_status_callback()
    {
        return resolve(m_setCallback, "zelt_session_set_stream_status_callback");
    }
    TaskTextFn zelt_session_get_taskinfo() { return resolve(m_taskInfo, "zelt_session_get_taskinfo"); }
    StreamUrlFn zelt_session_get_stream_url() { return resolve(m_streamUrl, "zelt_session_get_stream_url"); }
    SessionFn zelt_session_clear_stream_cache() { return resolve(m_clearCache, "zelt_session_clear_stream_cache"); }
    SessionFn zelt_session_quit_stream_mode() { return resolve(m_quitStream, "zelt_session_quit_stream_mode"); }
    DnsFn zelt_session_cloudflare_dns() { return resolve(m_dns, "zelt_session_cloudflare_dns"); }
    AddUploadFn zelt_session_add_and_start_upload_task()
    {
        return resolve(m_addUpload, "zelt_session_add_and_start_upload_task");
    }
    StopUploadFn zelt_session_stop_upload_task() { return resolve(m_stopUpload, "zelt_session_stop_upload_task"); }
    CancelUploadFn zelt_session_cancel_upload_task()
    {
        return resolve(m_cancelUpload, "zelt_session_cancel_upload_task");
    }
    TaskTextFn zelt_session_get_upload_taskinfo() { return resolve(m_uploadInfo, "zelt_session_get_upload_taskinfo"); }
    TokenFn zelt_session_get_token() { return resolve(m_token, "zelt_session_get_token"); }

    // Not one of the sixteen: an engine may lack it, and then this is null (looked up again at the
    // next use) and the caller creates its task without a size.
    CreateSizedTaskFn optional_zelt_session_create_task_with_size()
    {
        return tryResolve(m_createSizedTask, "zelt_session_create_task_with_size");
    }

    void release(void *text) const { m_release(text); }

private:
    template <typename F> struct Slot {
        void *address = nullptr;
        F callable = nullptr;
    };

    template <typename F> F tryResolve(Slot<F> &slot, const char *name)
    {
        if (!slot.callable) {
            if (void *address = m_lookup(name)) {
                slot.address = address;
                slot.callable = reinterpret_cast<F>(address);
            }
        }
        return slot.callable;
    }

    template <typename F> F resolve(Slot<F> &slot, const char *name)
    {
        if (F callable = tryResolve(slot, name))
            return callable;
        throw EngineBindingError(std::string("engine function not found: ") + name);
    }

    Lookup m_lookup;
    Release m_release;
    Slot<RunSessionFn> m_runSession;
    Slot<CreateTaskFn> m_createTask;
    Slot<TaskStatusFn> m_startTask;
    Slot<TaskStatusFn> m_stopTask;
    Slot<DeleteTaskFn> m_deleteTask;
    Slot<SetCallbackFn> m_setCallback;
    Slot<TaskTextFn> m_taskInfo;
    Slot<StreamUrlFn> m_streamUrl;
    Slot<SessionFn> m_clearCache;
    Slot<SessionFn> m_quitStream;
    Slot<DnsFn> m_dns;
    Slot<AddUploadFn> m_addUpload;
    Slot<StopUploadFn> m_stopUpload;
    Slot<CancelUploadFn> m_cancelUpload;
    Slot<TaskTextFn> m_uploadInfo;
    Slot<TokenFn> m_token;
    Slot<CreateSizedTaskFn> m_createSizedTask;
};

// Opens the engine library (kLibraryName); throws EngineBindingError when it cannot.
template <> std::shared_ptr<TessikBindings> makeDefaultPlatform<TessikBindings>();

} // namespace qv
