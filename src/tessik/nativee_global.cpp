/*
 * Turns Qt-style calls into calls on the engine's C interface and carries its events back. A
 * wrapper takes a function pointer from the shared TessikBindings, passes texts as CText copies
 * and hands a returned text to takeText. Stream events travel the other way: streamStatusEntry
 * posts them to g_receiver, whose thread then runs myZeltStreamStatusCallback and the stored
 * handler. The handler slot and the receiver belong to the process, not to a session.
 */
#include "tessik/nativee_global.h"

#include "build_config.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringDecoder>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace qv {
namespace {

// One slot for the whole process: registering for another session replaces the handler of the
// earlier one. It has no lock, so it must be touched on the UI thread only.
NativeeGlobal::StreamStatusHandler g_handler;

// Lives on the UI thread; engine threads post the stream-status events to it.
std::atomic<QObject *> g_receiver{nullptr};

// The engine calls this on its own thread, so it leaves g_handler alone and only posts. The two
// ints are captured by value because the lambda runs after this function has returned.
void streamStatusEntry(int state, int value)
{
    QObject *receiver = g_receiver.load();
    if (!receiver)
        return;
    QMetaObject::invokeMethod(
        receiver, [state, value] { NativeeGlobal::myZeltStreamStatusCallback(state, value); }, Qt::QueuedConnection);
}

// Must run before the engine gets streamStatusEntry, which drops events while there is no
// receiver.
void ensureReceiver()
{
    if (g_receiver.load())
        return;
    auto *app = QCoreApplication::instance();
    auto *receiver = new QObject; // lives as long as the process, like the engine's registration
    // A queued call runs in the thread its receiver lives in, so the move to the application's
    // thread is what brings events to the UI loop. It comes before the pointer is published, so no
    // event is posted to the receiver while it is still on another thread.
    if (app)
        receiver->moveToThread(app->thread());
    g_receiver = receiver;
}

// A C copy of a text for the length of one engine call.
class CText
{
public:
    explicit CText(const QString &s)
    {
        const QByteArray utf8 = s.toUtf8();
        // The size counts UTF-8 bytes, not characters, plus one for the terminator: "é" is two
        // bytes and takes three. An empty string gives a valid one-byte text, not a null pointer.
        m_p = static_cast<char *>(std::malloc(size_t(utf8.size()) + 1));
        if (!m_p)
            throw std::bad_alloc();
        std::memcpy(m_p, utf8.constData(), size_t(utf8.size()));
        m_p[utf8.size()] = '\0';
    }
    ~CText() { std::free(m_p); }
    // A copy would hold the same pointer, and the buffer would be freed twice.
    CText(const CText &) = delete;
    CText &operator=(const CText &) = delete;
    const char *get() const { return m_p; }

private:
    char *m_p = nullptr;
};

// Takes over an engine text: decodes it and gives the buffer back through the bindings' release
// function, whether or not the decoding succeeded.
QString takeText(TessikBindings &b, char *text)
{
    if (!text)
        throw EngineBindingError("engine returned no text");
    const size_t len = std::strlen(text);
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // next chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens in this assignment to QString, so hasError is asked after it, and the
    // buffer, which is only viewed here, must not be released before it.
    QString result = decoder.decode(QByteArrayView(text, qsizetype(len)));
    const bool bad = decoder.hasError();
    b.release(text);
    // Thrown only after the release, so a bad text does not leak its buffer.
    if (bad)
        throw EngineBindingError("engine returned a text that is not UTF-8");
    return result;
}

// Handles are unsigned in the engine and signed here; the conversion keeps the bits, so a handle
// above the qint64 range shows as negative and still goes back unchanged.
uint64_t u64(qint64 v)
{
    return static_cast<uint64_t>(v);
}

} // namespace

template <> std::shared_ptr<TessikBindings> makeDefaultPlatform<TessikBindings>()
{
    const char *name = NativeeGlobal::kLibraryName;
    // RTLD_NOW makes a library with unresolved symbols fail here rather than at a later call. The
    // handle stays open because the bindings keep function addresses that point into the library.
    void *library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror clears the message it returns, so it is called once and kept; it may be null,
        // which std::string cannot take.
        const char *why = ::dlerror();
        throw EngineBindingError(std::string("cannot open ") + name + ": " + (why ? why : "unknown"));
    }
    return std::make_shared<TessikBindings>([library](const char *symbol) { return ::dlsym(library, symbol); });
}

void NativeeGlobal::_initDynamicLibrary()
{
    // The reference is not needed: asking for the instance is what creates the default bindings
    // and opens the library.
    Platform<TessikBindings>::get();
}

TessikBindings &NativeeGlobal::bindings()
{
    return Platform<TessikBindings>::get();
}

qint64 NativeeGlobal::zeltRunSession(const QString &dataFolderA, const QString &dataFolderB, const QString &deviceId)
{
    auto &b = bindings();
    auto fn = b.zelt_run_session();
    CText device(deviceId), folderB(dataFolderB), folderA(dataFolderA);
    // The engine takes the device first, then folder B, then folder A, the reverse of this
    // wrapper's parameters. All three are plain C strings, so the compiler would not notice a
    // swap.
    return qint64(fn(device.get(), folderB.get(), folderA.get()));
}

qint64 NativeeGlobal::zeltSessionCreateTask(const QString &localPath, const QString &fid, qint64 session,
                                            const QString &token, qint64 expectedSize)
{
    auto &b = bindings();
    // One of the sixteen: an engine without it is broken, whichever call this task takes.
    auto plain = b.zelt_session_create_task();
    CText f(fid), t(token), path(localPath);
    // A size of 5000 goes to the sized call if the engine has one; 0 or a negative size goes
    // straight to the plain call.
    if (expectedSize > 0)
        if (auto sized = b.optional_zelt_session_create_task_with_size())
            return qint64(sized(u64(session), f.get(), t.get(), path.get(), int64_t(expectedSize)));
    // Without a size, or an engine without the sized call: the engine bounds the file by the size
    // the answer announces, and the caller checks the size it knows in progress and at the finish.
    return qint64(plain(u64(session), f.get(), t.get(), path.get()));
}

int NativeeGlobal::zeltSessionStartTask(qint64 session, qint64 task)
{
    return bindings().zelt_session_start_task()(u64(session), u64(task));
}

int NativeeGlobal::zeltSessionStopTask(qint64 session, qint64 task)
{
    return bindings().zelt_session_stop_task()(u64(session), u64(task));
}

int NativeeGlobal::zeltSessionDeleteTask(const QString &fid, bool deleteLocalFile, qint64 session)
{
    auto fn = bindings().zelt_session_delete_task();
    CText f(fid);
    return fn(u64(session), f.get(), deleteLocalFile);
}

void NativeeGlobal::zeltSessionSetStreamStatusCallback(StreamStatusHandler handler, qint64 session)
{
    // Emptying the slot needs neither the library nor a session, so it cannot fail on a missing
    // function.
    if (!handler) {
        g_handler = nullptr;
        return;
    }
    // Looked up first: if the function is missing, this throws and the earlier handler stays in
    // place.
    auto fn = bindings().zelt_session_set_stream_status_callback();
    g_handler = std::move(handler);
    ensureReceiver();
    // Registered last, so that an event arriving at once already finds a handler and a receiver.
    fn(u64(session), &streamStatusEntry);
}

QString NativeeGlobal::zeltSessionGetTaskinfo(qint64 session, qint64 task)
{
    auto &b = bindings();
    return takeText(b, b.zelt_session_get_taskinfo()(u64(session), u64(task)));
}

QString NativeeGlobal::zeltSessionGetStreamUrl(const QString &cloudFileId, const QString &encodedPath, qint64 session,
                                               const QString &token)
{
    auto &b = bindings();
    auto fn = b.zelt_session_get_stream_url();
    // Declared outside the block so that it outlives the argument copies, which are freed before
    // the result is decoded.
    char *text = nullptr;
    {
        CText id(cloudFileId), path(encodedPath), t(token);
        text = fn(u64(session), id.get(), path.get(), t.get());
    }
    return takeText(b, text);
}

void NativeeGlobal::clearStreamCache(qint64 session)
{
    bindings().zelt_session_clear_stream_cache()(u64(session));
}

void NativeeGlobal::zeltSessionQuitStreamMode(qint64 session)
{
    bindings().zelt_session_quit_stream_mode()(u64(session));
}

QString NativeeGlobal::zeltSessionCloudflareDns(qint64 session)
{
    auto &b = bindings();
    auto fn = b.zelt_session_cloudflare_dns();
    char *text = nullptr;
    {
        // The engine is given the API base address fixed at build time, not one chosen by the
        // caller.
        CText base(QString::fromUtf8(qv::build::kApiBaseUrl));
        text = fn(u64(session), base.get());
    }
    return takeText(b, text);
}

qint64 NativeeGlobal::zeltSessionAddAndStartUploadTask(const QString &fileName, const QString &localPath,
                                                       qint64 session, const QString &downloadToken)
{
    auto fn = bindings().zelt_session_add_and_start_upload_task();
    CText path(localPath), name(fileName), token(downloadToken);
    // The path goes before the name here, while the wrapper takes the name first.
    return qint64(fn(u64(session), path.get(), name.get(), token.get()));
}

void NativeeGlobal::zeltSessionStopUploadTask(qint64 session, qint64 upload)
{
    bindings().zelt_session_stop_upload_task()(u64(session), u64(upload));
}

void NativeeGlobal::zeltSessionCancelUploadTask(const QString &localPath, qint64 session, const QString &downloadToken)
{
    auto fn = bindings().zelt_session_cancel_upload_task();
    CText path(localPath), token(downloadToken);
    fn(u64(session), path.get(), token.get());
}

QString NativeeGlobal::zeltSessionGetUploadTaskInfo(qint64 session, qint64 upload)
{
    auto &b = bindings();
    return takeText(b, b.zelt_session_get_upload_taskinfo()(u64(session), u64(upload)));
}

QString NativeeGlobal::zeltUserToken()
{
    auto &b = bindings();
    return takeText(b, b.zelt_session_get_token()());
}

void NativeeGlobal::myZeltStreamStatusCallback(int state, int value)
{
    // A copy: the handler may empty or replace the slot while it runs.
    const auto handler = g_handler;
    // The slot may have been emptied after this event was queued; the event is then dropped.
    if (handler)
        handler(state, value);
}

} // namespace qv
