// The keyring-backed secure store: a keyring that answers, fails or never answers.
#include "databases/settings.h"
#include "framework/async.h"
#include "platform/secure_store.h"

#include "await_task.h"
#include "fake_keyring.h"

#include <QMutex>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>

using namespace qv;
using namespace std::chrono_literals;

namespace {

// Collects the warnings printed while it lives.
class WarningLog
{
public:
    // Qt takes a plain function pointer as message handler, so the lambda can capture nothing and
    // the lines go to a static list. That list is shared by all logs: a second one made while the
    // first lives would empty it. Messages of other types are dropped meanwhile, not passed on.
    WarningLog()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
            if (type == QtWarningMsg)
                s_lines.append(msg);
        });
    }
    // Puts back the handler found at construction, so nested logs must end in the reverse order of
    // their making.
    ~WarningLog() { qInstallMessageHandler(m_previous); }
    static QStringList lines() { return s_lines; }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

// The store owns the fake keyring; the raw pointer lets a test look into it and is valid only as
// long as the store lives. The 5 ms time-out keeps tests with a silent keyring short.
struct Store {
    test::FakeKeyring *keyring;
    KeyringSecureStore store;
    explicit Store(test::FakeKeyring::Mode mode) : Store(std::make_unique<test::FakeKeyring>(mode)) { }
    // Members are initialised in the order they are declared, so keyring takes its pointer before
    // store moves k away. With the two declared the other way round the pointer would be null.
    explicit Store(std::unique_ptr<test::FakeKeyring> k) : keyring(k.get()), store(std::move(k), 5ms) { }
};

const QString kKey = QString::fromLatin1(SecureStore::kDeviceIdKey);

} // namespace

TEST(KeyringSecureStore, AnsweringKeyringHoldsTheValues)
{
    // Made before the store, so that a warning printed during construction is caught too.
    WarningLog log;
    Store s(test::FakeKeyring::Answers);
    EXPECT_FALSE(test::awaitTask(s.store.read(kKey)).has_value());
    EXPECT_TRUE(test::awaitTask(s.store.write(kKey, QStringLiteral("ABCDEF012345"))));
    EXPECT_EQ(s.keyring->entries.value(kKey), QStringLiteral("ABCDEF012345"));
    EXPECT_EQ(test::awaitTask(s.store.read(kKey)), QStringLiteral("ABCDEF012345"));
    EXPECT_TRUE(test::awaitTask(s.store.remove(kKey)));
    EXPECT_FALSE(s.keyring->entries.contains(kKey));
    EXPECT_FALSE(s.store.inMemoryOnly());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(KeyringSecureStore, WithoutAnAnsweringKeyringValuesStayInMemoryWithOneWarning)
{
    // A failing keyring and a silent one must end in the same state; they differ only in whether
    // an error or the time-out gets the store there.
    for (auto mode : {test::FakeKeyring::Fails, test::FakeKeyring::Silent}) {
        WarningLog log;
        Store s(mode);
        // Put straight into the fake, past the store: the empty read that follows shows that
        // nothing came from the keyring, and the check further down that the entry was left alone.
        s.keyring->entries.insert(kKey, QStringLiteral("unreachable"));
        EXPECT_FALSE(test::awaitTask(s.store.read(kKey)).has_value());
        EXPECT_TRUE(s.store.inMemoryOnly());

        const QString secret = QStringLiteral("s3cr3t-token-value");
        EXPECT_TRUE(test::awaitTask(s.store.write(QStringLiteral("session_token"), secret)));
        EXPECT_EQ(test::awaitTask(s.store.read(QStringLiteral("session_token"))), secret);
        EXPECT_TRUE(test::awaitTask(s.store.remove(QStringLiteral("session_token"))));
        EXPECT_FALSE(test::awaitTask(s.store.read(QStringLiteral("session_token"))).has_value());
        // The one call is the first read. The write, read, remove and read of session_token after
        // it are served from memory.
        EXPECT_EQ(s.keyring->calls, 1); // the keyring is not asked again in this run
        EXPECT_EQ(s.keyring->entries.value(kKey), QStringLiteral("unreachable"));

        ASSERT_EQ(log.lines().size(), 1) << mode;
        EXPECT_TRUE(log.lines().first().contains(QStringLiteral("in memory")));
        EXPECT_FALSE(log.lines().first().contains(secret));
    }
}

TEST(KeyringSecureStore, ValuesKnownBeforeTheKeyringStopsAnsweringAreKept)
{
    WarningLog log;
    Store s(test::FakeKeyring::Answers);
    // One value becomes known by reading it and the other by writing it; both ways must leave a
    // copy in memory.
    s.keyring->entries.insert(kKey, QStringLiteral("FROMKEYRING1"));
    EXPECT_EQ(test::awaitTask(s.store.read(kKey)), QStringLiteral("FROMKEYRING1"));
    test::awaitTask(s.store.write(QStringLiteral("session_token"), QStringLiteral("t1")));

    // The next write is the call that runs into the time-out. It still reports true, because the
    // value is then held in memory.
    s.keyring->setMode(test::FakeKeyring::Silent);
    EXPECT_TRUE(test::awaitTask(s.store.write(QStringLiteral("other"), QStringLiteral("o"))));
    EXPECT_TRUE(s.store.inMemoryOnly());
    EXPECT_EQ(test::awaitTask(s.store.read(kKey)), QStringLiteral("FROMKEYRING1"));
    EXPECT_EQ(test::awaitTask(s.store.read(QStringLiteral("session_token"))), QStringLiteral("t1"));
    EXPECT_EQ(test::awaitTask(s.store.read(QStringLiteral("other"))), QStringLiteral("o"));

    // A keyring that wakes up after the time-out changes nothing and crashes nothing.
    s.keyring->answerHeldCalls();
    EXPECT_EQ(test::awaitTask(s.store.read(QStringLiteral("other"))), QStringLiteral("o"));
    // Still one warning, after the time-out, four reads from memory and the late answers.
    EXPECT_EQ(log.lines().size(), 1);
}

TEST(KeyringSecureStore, SettingsStartsWithoutAKeyring)
{
    WarningLog log;
    QTemporaryDir dir;
    // Settings is reached through static functions, so state left by an earlier test would
    // otherwise carry over into this one.
    Settings::shutdown();
    auto keyring = std::make_unique<test::FakeKeyring>(test::FakeKeyring::Silent);
    auto store = std::make_shared<KeyringSecureStore>(std::move(keyring), 5ms);
    // Has to finish although the keyring stays silent: the time-out ends the wait and the token
    // then reads as empty.
    test::awaitTask(Settings::initAppData(dir.filePath(QStringLiteral("p.json")), store));
    EXPECT_EQ(Settings::token(), QString());
    EXPECT_TRUE(test::awaitTask(Settings::token(QStringLiteral("abc"))));
    EXPECT_EQ(Settings::token(), QStringLiteral("abc"));
    EXPECT_EQ(test::awaitTask(Settings::secureStore().read(QStringLiteral("session_token"))), QStringLiteral("abc"));
    EXPECT_EQ(log.lines().size(), 1);
    Settings::shutdown();
}

namespace {

// Notes the thread of everything done to it, then answers as the fake keyring does.
class ThreadNotingKeyring : public test::FakeKeyring
{
public:
    // Shared by the test and the keyrings, so it outlives the backends and can be read after they
    // end. Keyrings append from their own threads, hence the mutex around each use of the lists.
    struct Log {
        QMutex mutex;
        QList<QThread *> made, calls, deleted;
    };
    ThreadNotingKeyring(Mode mode, std::shared_ptr<Log> log) : FakeKeyring(mode), m_log(std::move(log))
    {
        // Goes through m_log, since the parameter log has been moved from by now.
        note(m_log->made);
    }
    ~ThreadNotingKeyring() override { note(m_log->deleted); }
    void read(const QString &key, Done done) override
    {
        // Noted before the call is passed on, so a call that a silent keyring leaves unanswered is
        // counted as well.
        note(m_log->calls);
        FakeKeyring::read(key, std::move(done));
    }
    void write(const QString &key, const QString &value, Done done) override
    {
        note(m_log->calls);
        FakeKeyring::write(key, value, std::move(done));
    }

private:
    void note(QList<QThread *> &where)
    {
        QMutexLocker lock(&m_log->mutex);
        where.append(QThread::currentThread());
    }
    std::shared_ptr<Log> m_log;
};

} // namespace

// The keyring's own work runs off the caller's thread; its answers come back to the caller's
// thread, in order, and the store above it reads what it wrote.
TEST(ThreadedKeyringBackend, RunsTheKeyringOnItsOwnThreadAndAnswersOnTheCallersInOrder)
{
    auto log = std::make_shared<ThreadNotingKeyring::Log>();
    {
        // The maker captures log by value and so holds a share of it for as long as the backend
        // keeps the maker.
        KeyringSecureStore store(std::make_unique<ThreadedKeyringBackend>(
            [log] { return std::make_unique<ThreadNotingKeyring>(test::FakeKeyring::Answers, log); }));
        EXPECT_TRUE(test::awaitTask(store.write(kKey, QStringLiteral("ABCDEF012345"))));
        EXPECT_EQ(test::awaitTask(store.read(kKey)), QStringLiteral("ABCDEF012345"));
        EXPECT_FALSE(store.inMemoryOnly());

        // One that is never called makes no keyring (nor a thread for it).
        ThreadedKeyringBackend unused(
            [log] { return std::make_unique<ThreadNotingKeyring>(test::FakeKeyring::Answers, log); });
        ThreadedKeyringBackend backend(
            [log] { return std::make_unique<ThreadNotingKeyring>(test::FakeKeyring::Answers, log); });
        QList<int> order;
        QList<QThread *> answeredOn;
        constexpr int kCalls = 50;
        // The callbacks append to both lists without a lock, which rests on the answers arriving
        // on this thread, as checked below.
        for (int i = 0; i < kCalls; ++i)
            backend.read(kKey, [i, &order, &answeredOn](const KeyringReply &reply) {
                EXPECT_EQ(reply.status, KeyringReply::NotFound);
                order.append(i);
                answeredOn.append(QThread::currentThread());
            });
        // Waiting this way runs the event loop, which the answers need in order to arrive; a
        // blocking wait would hold them up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == kCalls; }, 30000));
        QList<int> expected;
        for (int i = 0; i < kCalls; ++i)
            expected.append(i);
        EXPECT_EQ(order, expected);
        EXPECT_EQ(answeredOn, QList<QThread *>(kCalls, QThread::currentThread()));
    }
    QMutexLocker lock(&log->mutex);
    // Two, not three: one for the store's backend and one for the backend called directly.
    ASSERT_EQ(log->made.size(), 2);
    // Compared as sets because the order differs: backend is declared after store, so it ends
    // first.
    EXPECT_EQ(QSet<QThread *>(log->deleted.begin(), log->deleted.end()),
              QSet<QThread *>(log->made.begin(), log->made.end()))
        << "each keyring is deleted on the thread that made it";
    EXPECT_NE(log->made[0], log->made[1]);
    for (QThread *thread : log->made)
        EXPECT_NE(thread, QThread::currentThread());
    // The store's write and read make 2, the loop 50. The store was used first, so its keyring is
    // made[0].
    ASSERT_EQ(log->calls.size(), 2 + 50);
    EXPECT_EQ(log->calls.count(log->made[0]), 2);
    EXPECT_EQ(log->calls.count(log->made[1]), 50);
}

// A keyring that never answers does not hold up the end of the backend, which then answers
// nothing.
TEST(ThreadedKeyringBackend, EndsWithACallUnansweredAndDropsItsAnswer)
{
    auto log = std::make_shared<ThreadNotingKeyring::Log>();
    bool answered = false;
    {
        ThreadedKeyringBackend backend(
            [log] { return std::make_unique<ThreadNotingKeyring>(test::FakeKeyring::Silent, log); });
        backend.read(kKey, [&answered](const KeyringReply &) { answered = true; });
        // Waits until the call has reached the keyring; otherwise the backend could end before
        // there was an unanswered call to test.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QMutexLocker lock(&log->mutex);
                return log->calls.size() == 1;
            },
            30000));
    }
    // Gives an answer still in the queue its chance to arrive. Without this turn of the loop the
    // check below could pass merely because nothing was delivered.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
    QMutexLocker lock(&log->mutex);
    EXPECT_EQ(log->deleted.size(), 1);
}

// The token read at start-up runs behind the store's opening: a token set before the keyring
// answers is the one kept, and the late answer neither replaces it nor clears the hint.
TEST(KeyringSecureStore, ATokenSetWhileTheKeyringIsReadWinsOverItsAnswer)
{
    QTemporaryDir dir;
    Settings::shutdown();
    auto keyring = std::make_unique<test::FakeKeyring>(test::FakeKeyring::Silent);
    test::FakeKeyring *k = keyring.get();
    k->entries.insert(QStringLiteral("session_token"), QStringLiteral("old"));
    // A time-out of 60 seconds keeps the read pending until the test itself lets it be answered.
    auto store = std::make_shared<KeyringSecureStore>(std::move(keyring), std::chrono::seconds(60));
    test::awaitTask(Settings::openAppData(dir.filePath(QStringLiteral("p.json")), store));
    EXPECT_EQ(Settings::token(), QString()) << "not known before the keyring answers";

    bool read = false;
    // The coroutine uses the lambda's capture after it is suspended, so the lambda must be a named
    // object that outlives it, not a temporary.
    auto waitForRead = [&read]() -> QCoro::Task<> {
        co_await Settings::tokenRead();
        read = true;
    };
    spawn(waitForRead());
    EXPECT_FALSE(read);
    // Switched before the new token is set, so that its write is answered, while the earlier read
    // stays held until answerHeldCalls.
    k->setMode(test::FakeKeyring::Answers);
    Settings::token(QStringLiteral("new"));
    k->answerHeldCalls();
    ASSERT_TRUE(QTest::qWaitFor([&] { return read; }, 30000));
    EXPECT_EQ(Settings::token(), QStringLiteral("new"));
    EXPECT_TRUE(Settings::tokenExpected());
    Settings::shutdown();
}
