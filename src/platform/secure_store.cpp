#include "platform/secure_store.h"

#include <QDebug>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <coroutine>

namespace qv {

// ---- MemorySecureStore ----

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    co_return value(key);
}

QCoro::Task<bool> MemorySecureStore::write(QString key, QString value)
{
    m_values.insert(key, value);
    co_return true;
}

QCoro::Task<bool> MemorySecureStore::remove(QString key)
{
    m_values.remove(key);
    co_return true;
}

std::optional<QString> MemorySecureStore::value(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

// ---- QtKeychainBackend ----

namespace {

KeyringReply replyOf(QKeychain::Job *job)
{
    KeyringReply reply;
    switch (job->error()) {
    case QKeychain::NoError:
        reply.status = KeyringReply::Ok;
        if (auto *readJob = qobject_cast<QKeychain::ReadPasswordJob *>(job))
            reply.value = readJob->textData();
        break;
    case QKeychain::EntryNotFound:
        reply.status = KeyringReply::NotFound;
        break;
    default:
        reply.status = KeyringReply::Failed;
        reply.error = job->errorString();
        break;
    }
    return reply;
}

void startJob(QKeychain::Job *job, const QString &key, KeyringBackend::Done done)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [done = std::move(done)](QKeychain::Job *finished) { done(replyOf(finished)); });
    job->start();
}

} // namespace

QtKeychainBackend::QtKeychainBackend(QString service) : m_service(std::move(service)) { }

void QtKeychainBackend::read(const QString &key, Done done)
{
    startJob(new QKeychain::ReadPasswordJob(m_service), key, std::move(done));
}

void QtKeychainBackend::write(const QString &key, const QString &value, Done done)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setTextData(value);
    startJob(job, key, std::move(done));
}

void QtKeychainBackend::remove(const QString &key, Done done)
{
    startJob(new QKeychain::DeletePasswordJob(m_service), key, std::move(done));
}

// ---- ThreadedKeyringBackend ----

class ThreadedKeyringBackend::Thread : public QThread
{
public:
    explicit Thread(Factory make) : m_make(std::move(make))
    {
        setObjectName(QStringLiteral("keyring"));
        m_worker.moveToThread(this);
    }
    ~Thread() override
    {
        quit();
        wait();
    }

    // Runs call with the wrapped backend on this thread, after every call posted before it.
    void post(std::function<void(KeyringBackend &)> call)
    {
        QMetaObject::invokeMethod(
            &m_worker, [this, call = std::move(call)] { call(*m_backend); }, Qt::QueuedConnection);
    }

protected:
    void run() override
    {
        m_backend = m_make();
        exec();
        m_backend.reset();
        m_worker.moveToThread(nullptr); // deleted with this object, on the thread that made it
    }

private:
    Factory m_make;
    QObject m_worker; // where the calls run
    std::unique_ptr<KeyringBackend> m_backend;
};

ThreadedKeyringBackend::ThreadedKeyringBackend(Factory make)
    : m_make(std::move(make)), m_home(std::make_unique<QObject>())
{
}

ThreadedKeyringBackend::~ThreadedKeyringBackend()
{
    // The thread ends first: nothing can post an answer to the home object once it is deleted.
    m_thread.reset();
    m_home.reset();
}

void ThreadedKeyringBackend::post(std::function<void(KeyringBackend &, Done)> call, Done done)
{
    // Started by the first call: a start that finds no token to read never asks the keyring.
    if (!m_thread) {
        m_thread = std::make_unique<Thread>(std::move(m_make));
        m_thread->start();
    }
    QObject *home = m_home.get();
    m_thread->post([call = std::move(call), home, done = std::move(done)](KeyringBackend &backend) {
        call(backend, [home, done](KeyringReply reply) {
            QMetaObject::invokeMethod(
                home, [done, reply = std::move(reply)] { done(reply); }, Qt::QueuedConnection);
        });
    });
}

void ThreadedKeyringBackend::read(const QString &key, Done done)
{
    post([key](KeyringBackend &backend, Done answer) { backend.read(key, std::move(answer)); }, std::move(done));
}

void ThreadedKeyringBackend::write(const QString &key, const QString &value, Done done)
{
    post([key, value](KeyringBackend &backend, Done answer) { backend.write(key, value, std::move(answer)); },
         std::move(done));
}

void ThreadedKeyringBackend::remove(const QString &key, Done done)
{
    post([key](KeyringBackend &backend, Done answer) { backend.remove(key, std::move(answer)); }, std::move(done));
}

// ---- KeyringSecureStore ----

namespace {

// Receives one backend answer or the time-out, whichever comes first, and then resumes the
// awaiting coroutine from the event loop (never from inside the backend's own callback).
class ReplyWaiter : public QObject
{
public:
    explicit ReplyWaiter(std::chrono::milliseconds timeout)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { finish(std::nullopt); });
        m_timer.start(timeout);
    }

    void deliver(KeyringReply reply) { finish(std::move(reply)); }

    // Awaitable: resumes with the reply, or no value after the time-out.
    struct Awaiter {
        ReplyWaiter *waiter;
        bool await_ready() const noexcept { return waiter->m_finished; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->m_handle = handle; }
        std::optional<KeyringReply> await_resume() { return std::move(waiter->m_reply); }
    };
    Awaiter wait() { return Awaiter{this}; }

private:
    void finish(std::optional<KeyringReply> reply)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_timer.stop();
        m_reply = std::move(reply);
        if (m_handle)
            QMetaObject::invokeMethod(
                this, [handle = m_handle] { handle.resume(); }, Qt::QueuedConnection);
    }

    QTimer m_timer;
    bool m_finished = false;
    std::optional<KeyringReply> m_reply;
    std::coroutine_handle<> m_handle;
};

} // namespace

void KeyringSecureStore::State::fallBack(const QString &reason)
{
    if (memoryOnly)
        return;
    memoryOnly = true;
    qWarning().noquote() << QStringLiteral("secure storage: no keyring available (%1); "
                                           "secrets are kept in memory for this run only")
                                .arg(reason);
}

KeyringSecureStore::KeyringSecureStore(std::unique_ptr<KeyringBackend> backend, std::chrono::milliseconds timeout)
    : m_state(std::make_shared<State>())
{
    m_state->backend = std::move(backend);
    m_state->timeout = timeout;
}

KeyringSecureStore::~KeyringSecureStore() = default;

std::shared_ptr<SecureStore> KeyringSecureStore::createDefault()
{
    return std::make_shared<KeyringSecureStore>(std::make_unique<ThreadedKeyringBackend>(
        [] { return std::make_unique<QtKeychainBackend>(QStringLiteral("quorvane")); }));
}

namespace {

using WaiterPtr = std::unique_ptr<ReplyWaiter, void (*)(ReplyWaiter *)>;

// Deleted later: the coroutine resumes from inside the waiter's own event.
WaiterPtr makeWaiter(std::chrono::milliseconds timeout)
{
    return WaiterPtr(new ReplyWaiter(timeout), [](ReplyWaiter *w) { w->deleteLater(); });
}

// A late answer, after the time-out, finds the waiter finished or gone and is dropped.
KeyringBackend::Done deliverTo(ReplyWaiter *waiter)
{
    return [target = QPointer<ReplyWaiter>(waiter)](KeyringReply reply) {
        if (target)
            target->deliver(std::move(reply));
    };
}

QString noAnswer(const std::chrono::milliseconds timeout)
{
    return QStringLiteral("no answer within %1 ms").arg(timeout.count());
}

} // namespace

// Each call keeps its temporaries out of the co_await expressions: GCC 12 mishandles the
// lifetime of lambda temporaries there.
QCoro::Task<std::optional<QString>> KeyringSecureStore::read(QString key)
{
    std::shared_ptr<State> state = m_state;
    if (!state->memoryOnly) {
        WaiterPtr waiter = makeWaiter(state->timeout);
        state->backend->read(key, deliverTo(waiter.get()));
        const std::optional<KeyringReply> reply = co_await waiter->wait();
        if (!reply) {
            state->fallBack(noAnswer(state->timeout));
        } else if (reply->status == KeyringReply::Ok) {
            state->known.insert(key, reply->value);
            co_return reply->value;
        } else if (reply->status == KeyringReply::NotFound) {
            state->known.insert(key, std::nullopt);
            co_return std::nullopt;
        } else {
            state->fallBack(reply->error);
        }
    }
    co_return state->known.value(key, std::nullopt);
}

QCoro::Task<bool> KeyringSecureStore::write(QString key, QString value)
{
    std::shared_ptr<State> state = m_state;
    state->known.insert(key, value);
    if (state->memoryOnly)
        co_return true;
    WaiterPtr waiter = makeWaiter(state->timeout);
    state->backend->write(key, value, deliverTo(waiter.get()));
    const std::optional<KeyringReply> reply = co_await waiter->wait();
    if (!reply)
        state->fallBack(noAnswer(state->timeout));
    else if (reply->status == KeyringReply::Failed)
        state->fallBack(reply->error);
    co_return true;
}

QCoro::Task<bool> KeyringSecureStore::remove(QString key)
{
    std::shared_ptr<State> state = m_state;
    state->known.insert(key, std::nullopt);
    if (state->memoryOnly)
        co_return true;
    WaiterPtr waiter = makeWaiter(state->timeout);
    state->backend->remove(key, deliverTo(waiter.get()));
    const std::optional<KeyringReply> reply = co_await waiter->wait();
    if (!reply)
        state->fallBack(noAnswer(state->timeout));
    else if (reply->status == KeyringReply::Failed)
        state->fallBack(reply->error);
    co_return true;
}

} // namespace qv
