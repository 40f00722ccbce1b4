// The secure store against a real Secret Service (gnome-keyring on a private D-Bus session,
// started by run_with_keyring.sh).
#include "platform/secure_store.h"

#include "await_task.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace qv;

TEST(RealKeyring, WritesReadsAndDeletesThroughTheSecretService)
{
    KeyringSecureStore store(std::make_unique<QtKeychainBackend>(QStringLiteral("quorvane-test")));
    const QString key = QStringLiteral("entry-") + QUuid::createUuid().toString(QUuid::Id128);
    const QString value = QString::fromUtf8("令牌-") + QUuid::createUuid().toString();

    EXPECT_FALSE(test::awaitTask(store.read(key)).has_value());
    ASSERT_FALSE(store.inMemoryOnly()) << "no keyring answered";
    EXPECT_TRUE(test::awaitTask(store.write(key, value)));
    EXPECT_FALSE(store.inMemoryOnly());

    // A second store has no memory of its own: the value comes from the keyring.
    KeyringSecureStore fresh(std::make_unique<QtKeychainBackend>(QStringLiteral("quorvane-test")));
    EXPECT_EQ(test::awaitTask(fresh.read(key)), value);
    EXPECT_TRUE(test::awaitTask(fresh.remove(key)));
    KeyringSecureStore third(std::make_unique<QtKeychainBackend>(QStringLiteral("quorvane-test")));
    EXPECT_FALSE(test::awaitTask(third.read(key)).has_value());
    EXPECT_FALSE(third.inMemoryOnly());
}
