// The keyring-backed secure store: a keyring that answers, fails or never answers.
#include "databases/settings.h"
#include "platform/secure_store.h"

#include "await_task.h"
#include "fake_keyring.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace qv;
using namespace std::chrono_literals;

namespace {

// Collects the warnings printed while it lives.
class WarningLog
{
public:
    WarningLog()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
            if (type == QtWarningMsg)
                s_lines.append(msg);
        });
    }
    ~WarningLog() { qInstallMessageHandler(m_previous); }
    static QStringList lines() { return s_lines; }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

struct Store {
    test::FakeKeyring *keyring;
    KeyringSecureStore store;
    explicit Store(test::FakeKeyring::Mode mode) : Store(std::make_unique<test::FakeKeyring>(mode)) { }
    explicit Store(std::unique_ptr<test::FakeKeyring> k) : keyring(k.get()), store(std::move(k), 5ms) { }
};

const QString kKey = QString::fromLatin1(SecureStore::kDeviceIdKey);

} // namespace

TEST(KeyringSecureStore, AnsweringKeyringHoldsTheValues)
{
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
    for (auto mode : {test::FakeKeyring::Fails, test::FakeKeyring::Silent}) {
        WarningLog log;
        Store s(mode);
        s.keyring->entries.insert(kKey, QStringLiteral("unreachable"));
        EXPECT_FALSE(test::awaitTask(s.store.read(kKey)).has_value());
        EXPECT_TRUE(s.store.inMemoryOnly());

        const QString secret = QStringLiteral("s3cr3t-token-value");
        EXPECT_TRUE(test::awaitTask(s.store.write(QStringLiteral("session_token"), secret)));
        EXPECT_EQ(test::awaitTask(s.store.read(QStringLiteral("session_token"))), secret);
        EXPECT_TRUE(test::awaitTask(s.store.remove(QStringLiteral("session_token"))));
        EXPECT_FALSE(test::awaitTask(s.store.read(QStringLiteral("session_token"))).has_value());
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
    s.keyring->entries.insert(kKey, QStringLiteral("FROMKEYRING1"));
    EXPECT_EQ(test::awaitTask(s.store.read(kKey)), QStringLiteral("FROMKEYRING1"));
    test::awaitTask(s.store.write(QStringLiteral("session_token"), QStringLiteral("t1")));

    s.keyring->setMode(test::FakeKeyring::Silent);
    EXPECT_TRUE(test::awaitTask(s.store.write(QStringLiteral("other"), QStringLiteral("o"))));
    EXPECT_TRUE(s.store.inMemoryOnly());
    EXPECT_EQ(test::awaitTask(s.store.read(kKey)), QStringLiteral("FROMKEYRING1"));
    EXPECT_EQ(test::awaitTask(s.store.read(QStringLiteral("session_token"))), QStringLiteral("t1"));
    EXPECT_EQ(test::awaitTask(s.store.read(QStringLiteral("other"))), QStringLiteral("o"));

    // A keyring that wakes up after the time-out changes nothing and crashes nothing.
    s.keyring->answerHeldCalls();
    EXPECT_EQ(test::awaitTask(s.store.read(QStringLiteral("other"))), QStringLiteral("o"));
    EXPECT_EQ(log.lines().size(), 1);
}

TEST(KeyringSecureStore, SettingsStartsWithoutAKeyring)
{
    WarningLog log;
    QTemporaryDir dir;
    Settings::shutdown();
    auto keyring = std::make_unique<test::FakeKeyring>(test::FakeKeyring::Silent);
    auto store = std::make_shared<KeyringSecureStore>(std::move(keyring), 5ms);
    test::awaitTask(Settings::initAppData(dir.filePath(QStringLiteral("p.json")), store));
    EXPECT_EQ(Settings::token(), QString());
    EXPECT_TRUE(test::awaitTask(Settings::token(QStringLiteral("abc"))));
    EXPECT_EQ(Settings::token(), QStringLiteral("abc"));
    EXPECT_EQ(test::awaitTask(Settings::secureStore().read(QStringLiteral("session_token"))), QStringLiteral("abc"));
    EXPECT_EQ(log.lines().size(), 1);
    Settings::shutdown();
}
