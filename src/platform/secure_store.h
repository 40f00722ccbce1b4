// Secure storage of the few secrets the client keeps between runs (the session token, the
// engine's device identifier). Never the preferences file and never a plain-text fallback:
// where no keyring answers, the values live in memory for this run only.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class SecureStore
{
public:
    // The entry that holds the transfer engine's device identifier.
    static constexpr const char *kDeviceIdKey = "vrmkguid";

    virtual ~SecureStore() = default;

    // The stored text, or no value when the entry does not exist.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // true once the value is held by the store.
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    // Deletes the entry; deleting a missing entry succeeds.
    virtual QCoro::Task<bool> remove(QString key) = 0;
    // Whether what read() answers is what the store keeps between runs: false once a keyring
    // store has fallen back to memory, where a missing value says nothing about the keyring.
    virtual bool lasting() const { return true; }
};

// Keeps the values in memory for this run; the stand-in when there is no keyring, and for tests.
class MemorySecureStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

    // Synchronous view for tests.
    std::optional<QString> value(const QString &key) const;

private:
    QHash<QString, QString> m_values;
};

// One answer of a keyring.
struct KeyringReply {
    enum Status { Ok, NotFound, Failed };
    Status status = Failed;
    QString value; // the text read, for Ok answers of a read
    QString error; // what went wrong, for Failed answers; never holds a secret
};

// The keyring service itself. Each call answers through done on the caller's thread, later or
// never (a locked keyring with an invisible prompt may never answer).
class KeyringBackend
{
public:
    using Done = std::function<void(KeyringReply)>;
    virtual ~KeyringBackend() = default;
    virtual void read(const QString &key, Done done) = 0;
    virtual void write(const QString &key, const QString &value, Done done) = 0;
    virtual void remove(const QString &key, Done done) = 0;
};

// The desktop's Secret Service through QtKeychain, entries under the given service name.
class QtKeychainBackend : public KeyringBackend
{
public:
    explicit QtKeychainBackend(QString service);
    void read(const QString &key, Done done) override;
    void write(const QString &key, const QString &value, Done done) override;
    void remove(const QString &key, Done done) override;

private:
    QString m_service;
};

// Runs another backend on a thread of its own, so that what a keyring call costs (loading the
// keyring's libraries, the key exchange of its session, the round trips) stays off the caller's
// event loop; the wrapped backend is made, used and deleted on that thread. Answers come back on
// the thread that made this backend, in the order the wrapped one gives them. An answer still
// due when this backend is deleted is dropped.
class ThreadedKeyringBackend : public KeyringBackend
{
public:
    using Factory = std::function<std::unique_ptr<KeyringBackend>()>;
    explicit ThreadedKeyringBackend(Factory make);
    ~ThreadedKeyringBackend() override;
    void read(const QString &key, Done done) override;
    void write(const QString &key, const QString &value, Done done) override;
    void remove(const QString &key, Done done) override;

private:
    class Thread;
    void post(std::function<void(KeyringBackend &, Done)> call, Done done);

    Factory m_make;
    std::unique_ptr<QObject> m_home; // on the thread that made this backend
    std::unique_ptr<Thread> m_thread; // from the first call on
};

// A keyring with a time-out on every call. The first call that times out or fails switches the
// store to memory for the rest of the run and prints one warning line; values written or read
// earlier in the run stay available.
class KeyringSecureStore : public SecureStore
{
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{3000};

    explicit KeyringSecureStore(std::unique_ptr<KeyringBackend> backend,
                                std::chrono::milliseconds timeout = kDefaultTimeout);
    ~KeyringSecureStore() override;

    // The store of this desktop: QtKeychain under the application's service name, on a thread
    // of its own.
    static std::shared_ptr<SecureStore> createDefault();

    QCoro::Task<std::optional<QString>> read(QString key) override;
    // Succeeds when the value is held, in the keyring or, after a switch to memory, for this run.
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

    bool inMemoryOnly() const { return m_state->memoryOnly; }
    bool lasting() const override { return !inMemoryOnly(); }

private:
    struct State {
        std::unique_ptr<KeyringBackend> backend;
        std::chrono::milliseconds timeout;
        bool memoryOnly = false;
        QHash<QString, std::optional<QString>> known; // what this run wrote or read
        void fallBack(const QString &reason);
    };
    std::shared_ptr<State> m_state;
};

} // namespace qv
