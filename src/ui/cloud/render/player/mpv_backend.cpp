#include "ui/cloud/render/player/mpv_backend.h"

#include <coroutine>
#include <utility>

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QPointer>
#include <QRegularExpression>

#include <mpv/client.h>

#include <clocale>

namespace qv {

namespace {

// Observed properties, told apart by their reply id.
enum Observed : uint64_t {
    TimePos = 1,
    Duration,
    CacheTime,
    PausedForCache,
    EofReached,
    Pause,
    SubText,
    IdleActive,
};

QByteArray seconds(double s)
{
    return QByteArray::number(s, 'f', 3); // the C locale's point, whatever the UI's locale
}

} // namespace

MpvBackend::Options MpvBackend::safeOptions()
{
    return {
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"osc", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"input-terminal", "no"},
        {"terminal", "no"},
        {"gpu-hwdec-interop", "no"},
        {"network-timeout", "30"},
        {"idle", "yes"},
        {"keep-open", "yes"},
        // Subtitles are decoded here and drawn by our own widget from "sub-text".
        {"sub-visibility", "no"},
        {"osd-level", "0"},
        // Low filter quality: the view scales with plain bilinear filtering.
        {"scale", "bilinear"},
        {"dscale", "bilinear"},
        {"cscale", "bilinear"},
        // Pictures go only to a render context (MpvRenderWidget); tests choose "null".
        {"vo", "libmpv"},
    };
}

QString MpvBackend::redactAddresses(const QString &text)
{
    // Any URL (stream addresses carry their key in the path), and a bare 32-digit key.
    static const QRegularExpression url(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://\S*)"));
    static const QRegularExpression key(QStringLiteral(R"(\b[0-9a-fA-F]{32,}\b)"));
    QString t = text;
    t.replace(url, QStringLiteral("<address>"));
    t.replace(key, QStringLiteral("<key>"));
    return t;
}

MpvBackend::MpvBackend(const Options &extraOptions, QObject *parent) : VideoBackend(parent)
{
    // The core refuses any numeric locale other than C.
    std::setlocale(LC_NUMERIC, "C");
    m_mpv = mpv_create();
    if (!m_mpv) {
        qWarning() << "player: no core";
        return;
    }
    Options options = safeOptions();
    options += extraOptions;
    for (const auto &[name, value] : options) {
        const int rc = mpv_set_option_string(m_mpv, name.constData(), value.constData());
        if (rc < 0)
            qWarning() << "player: option" << name << mpv_error_string(rc);
    }
    // Warnings and errors only: what reaches the console passes redactAddresses.
    mpv_request_log_messages(m_mpv, "warn");
    if (const int rc = mpv_initialize(m_mpv); rc < 0) {
        qWarning() << "player: initialise" << mpv_error_string(rc);
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    mpv_observe_property(m_mpv, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, Duration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, CacheTime, "demuxer-cache-time", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, PausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, EofReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, Pause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, SubText, "sub-text", MPV_FORMAT_STRING);
    mpv_observe_property(m_mpv, IdleActive, "idle-active", MPV_FORMAT_FLAG);
    mpv_set_wakeup_callback(
        m_mpv,
        [](void *ctx) {
            // Any thread of the core: one queued drain at a time.
            auto *self = static_cast<MpvBackend *>(ctx);
            if (!self->m_drainQueued.exchange(true))
                QMetaObject::invokeMethod(self, "drainEvents", Qt::QueuedConnection);
        },
        this);
}

struct MpvBackend::DrainWaiter {
    MpvBackend *owner = nullptr;
    std::coroutine_handle<> handle;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        handle = h;
        owner->m_drainWaiters.push_back(this);
    }
    void await_resume() const noexcept { }
    // A frame destroyed while it waits leaves the list.
    ~DrainWaiter()
    {
        if (owner)
            std::erase(owner->m_drainWaiters, this);
    }
};

MpvBackend::~MpvBackend()
{
    for (DrainWaiter *w : m_drainWaiters)
        w->owner = nullptr;
    if (!m_mpv)
        return;
    // No callback into this object once it is gone; a drain already queued is dropped by Qt.
    mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
    mpv_terminate_destroy(m_mpv);
}

int MpvBackend::command(std::initializer_list<const char *> args)
{
    if (!m_mpv)
        return MPV_ERROR_UNINITIALIZED;
    std::vector<const char *> argv(args);
    argv.push_back(nullptr);
    const int rc = mpv_command(m_mpv, argv.data());
    if (rc < 0)
        qWarning() << "player: command" << argv.front() << mpv_error_string(rc);
    return rc;
}

void MpvBackend::open(const QString &url, double startSeconds)
{
    if (!m_mpv)
        return;
    // "start" applies to the next file only as long as it is set: set for every file.
    const QByteArray start = startSeconds > 0 ? seconds(startSeconds) : QByteArrayLiteral("none");
    mpv_set_property_string(m_mpv, "start", start.constData());
    const QByteArray u = url.toUtf8();
    if (command({"loadfile", u.constData(), "replace"}) >= 0) {
        m_starting = true;
        setHasFile(true);
        setCompleted(false);
        setPosition(startSeconds > 0 ? startSeconds : 0);
        setSubtitleText({});
        m_restarting = true;
        setBuffering(true);
    }
}

bool MpvBackend::coreIdle() const
{
    int idle = 0;
    return mpv_get_property(m_mpv, "idle-active", MPV_FORMAT_FLAG, &idle) >= 0 && idle;
}

QCoro::Task<> MpvBackend::stop()
{
    if (!m_mpv)
        co_return;
    // Checked by hand: a handler of a drained event may delete the backend before any await.
    QPointer<MpvBackend> self(this);
    command({"stop"});
    // Done once a file that started has ended (its end-file event handed on) and the core is
    // idle; a file asked for that never started has no events at all.
    for (;;) {
        self->drainEvents();
        if (!self)
            co_return;
        if (!self->m_fileStarted && self->coreIdle())
            break;
        DrainWaiter next{self.data(), {}};
        co_await next;
        if (!self)
            co_return;
    }
    self->becameIdle();
}

void MpvBackend::becameIdle()
{
    m_starting = false;
    setHasFile(false);
    m_restarting = false;
    m_pausedForCache = false;
    setBuffering(false);
}

void MpvBackend::play()
{
    if (!m_mpv)
        return;
    int flag = 0;
    mpv_set_property(m_mpv, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvBackend::pause()
{
    if (!m_mpv)
        return;
    int flag = 1;
    mpv_set_property(m_mpv, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvBackend::seek(double s)
{
    // The core counts a negative absolute time from the end: that would start the next video.
    const QByteArray to = seconds(s > 0 ? s : 0);
    command({"seek", to.constData(), "absolute"});
}

void MpvBackend::setVolume(double volume)
{
    if (!m_mpv)
        return;
    double v = std::clamp(volume, 0.0, 100.0);
    mpv_set_property(m_mpv, "volume", MPV_FORMAT_DOUBLE, &v);
}

void MpvBackend::setSubtitleFile(const QString &path)
{
    const QByteArray p = path.toUtf8();
    command({"sub-add", p.constData(), "select"});
}

void MpvBackend::setMediaTitle(const QString &title)
{
    if (!m_mpv)
        return;
    const QByteArray t = title.toUtf8();
    // A property value, never parsed as a command.
    mpv_set_property_string(m_mpv, "force-media-title", t.constData());
}

void MpvBackend::drainEvents()
{
    m_drainQueued = false;
    // A handler of an event may delete the backend: checked after each one.
    QPointer<MpvBackend> self(this);
    while (self && m_mpv) {
        mpv_event *e = mpv_wait_event(m_mpv, 0);
        if (e->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*e);
    }
    if (!self)
        return;
    Q_EMIT eventsDrained();
    if (!self || m_drainWaiters.empty())
        return;
    // Those waiting now; a waiter that waits again is resumed by the next drain.
    std::vector<std::coroutine_handle<>> ready;
    for (DrainWaiter *w : std::exchange(m_drainWaiters, {})) {
        w->owner = nullptr;
        ready.push_back(w->handle);
    }
    for (std::coroutine_handle<> h : ready)
        h.resume();
}

void MpvBackend::handleEvent(const mpv_event &e)
{
    switch (e.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *p = static_cast<const mpv_event_property *>(e.data);
        const bool has = p->format != MPV_FORMAT_NONE && p->data;
        const double d = has && p->format == MPV_FORMAT_DOUBLE ? *static_cast<double *>(p->data) : 0;
        const bool f = has && p->format == MPV_FORMAT_FLAG ? *static_cast<int *>(p->data) != 0 : false;
        switch (e.reply_userdata) {
        case TimePos:
            if (has)
                setPosition(d);
            break;
        case Duration:
            setDuration(d);
            break;
        case CacheTime:
            setBufferedEnd(d);
            break;
        case PausedForCache:
            m_pausedForCache = f;
            setBuffering(m_restarting || m_pausedForCache);
            break;
        case EofReached:
            setCompleted(f);
            break;
        case Pause:
            setPaused(f);
            break;
        case IdleActive:
            // Until the new file starts, "idle" is the state from before it was asked for.
            if (f && !m_starting)
                becameIdle();
            break;
        case SubText:
            setSubtitleText(has && p->format == MPV_FORMAT_STRING ? QString::fromUtf8(*static_cast<char **>(p->data))
                                                                  : QString());
            break;
        }
        break;
    }
    case MPV_EVENT_START_FILE:
        m_starting = false;
        m_fileStarted = true;
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        m_restarting = false;
        setBuffering(m_pausedForCache);
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(e.data);
        const bool error = end->reason == MPV_END_FILE_REASON_ERROR;
        if (error)
            qWarning() << "player: file ended with" << mpv_error_string(end->error);
        m_fileStarted = false;
        // A replaced file ends while its successor opens: only an idle core has no file.
        Q_EMIT fileEnded(error);
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *m = static_cast<const mpv_event_log_message *>(e.data);
        qWarning().noquote() << "mpv:" << m->prefix << redactAddresses(QString::fromUtf8(m->text).trimmed());
        break;
    }
    default:
        break;
    }
}

} // namespace qv
