// One program per user: the first instance claims the lock and listens; a later one hands over
// "raise" and the first one's window comes up. Messages are one JSON line with a kind.
#include "single_instance.h"

#include <QFile>
#include <QLockFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(InstanceMessageTest, OnlyKnownKindsInAJsonObjectAreUnderstood)
{
    EXPECT_EQ(InstanceMessage{InstanceMessage::Kind::raise}.encode(), QByteArray("{\"kind\":\"raise\"}\n"));
    const struct {
        QByteArray line;
        bool understood;
    } cases[] = {
        {"{\"kind\":\"raise\"}", true},
        {"{\"kind\":\"raise\",\"extra\":1}", true}, // later senders may add fields
        {"{\"kind\":\"open\",\"link\":\"x\"}", false}, // a kind this build does not know
        {"{\"kind\":\"openLink\",\"link\":\"magnet:?xt=1\"}", true},
        {"{\"kind\":\"openLink\",\"link\":\"\"}", false}, // no link to open
        {"{\"kind\":\"openLink\",\"link\":5}", false},
        {"{\"kind\":\"openLink\"}", false},
        {"{\"kind\":5}", false},
        {"{}", false},
        {"[\"raise\"]", false},
        {"raise", false},
        {"", false},
        {"{\"kind\":\"raise\",\"pad\":\"" + QByteArray(InstanceMessage::kMaxLine, 'x') + "\"}", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.left(60).toStdString());
        EXPECT_EQ(InstanceMessage::parse(c.line).has_value(), c.understood);
    }
}

TEST(SingleInstanceTest, SecondClaimFailsAndItsRaiseReachesTheFirst)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.claim());
    int raises = 0;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&raises] { ++raises; });

    SingleInstance second(dir.path());
    EXPECT_FALSE(second.claim());
    // The second instance blocks while it waits for the answer, so it runs beside this loop.
    std::atomic<bool> done = false;
    bool sent = false;
    std::thread sender([&] {
        SingleInstance again(dir.path());
        sent = again.send(InstanceMessage{InstanceMessage::Kind::raise}, 30000);
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 40000));
    sender.join();
    EXPECT_TRUE(sent) << "the first instance answered";
    EXPECT_EQ(raises, 1);

    // What is not understood is skipped; the same connection then still carries a raise.
    QLocalSocket junk;
    junk.connectToServer(first.socketPath());
    ASSERT_TRUE(junk.waitForConnected(30000));
    junk.write("not json\n{\"kind\":\"open\"}\n{\"kind\":\"raise\"}\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return raises == 2; }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return junk.bytesAvailable() >= 3; }, 30000));
    EXPECT_EQ(junk.readAll(), QByteArray("ok\n")) << "one answer, for the one message understood";
}

TEST(SingleInstanceTest, ALaterStartHandsItsLinkToTheFirst)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.claim());
    QStringList links;
    int raises = 0;
    QObject::connect(&first, &SingleInstance::linkReceived, [&links](const QString &l) { links << l; });
    QObject::connect(&first, &SingleInstance::raiseRequested, [&raises] { ++raises; });
    const QString magnet = QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=%E7%89%87");
    EXPECT_EQ(
        InstanceMessage::parse(InstanceMessage{InstanceMessage::Kind::openLink, magnet}.encode().chopped(1))->link,
        magnet);
    std::atomic<bool> done = false;
    bool sent = false;
    std::thread sender([&] {
        SingleInstance again(dir.path());
        sent = again.send(InstanceMessage{InstanceMessage::Kind::openLink, magnet}, 30000);
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 40000));
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(links, QStringList{magnet});
    EXPECT_EQ(raises, 1) << "the window comes up with it";
}

// An instance that died without cleaning up (a crash, kill -9) leaves its lock and socket file;
// the next start takes both over instead of waiting for an answer that never comes.
TEST(SingleInstanceTest, LockAndSocketOfADeadInstanceAreTakenOver)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstance crashed(dir.path());
        ::_exit(crashed.claim() ? 0 : 1); // no destructors: lock and socket file stay
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("quorvane.lock"))));
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("quorvane.instance"))));

    SingleInstance next(dir.path());
    EXPECT_TRUE(next.claim());
    int raises = 0;
    QObject::connect(&next, &SingleInstance::raiseRequested, [&raises] { ++raises; });
    QLocalSocket s;
    s.connectToServer(next.socketPath());
    ASSERT_TRUE(s.waitForConnected(30000)) << "the new instance listens where the dead one did";
    s.write(InstanceMessage{InstanceMessage::Kind::raise}.encode());
    EXPECT_TRUE(QTest::qWaitFor([&] { return raises == 1; }, 30000));
}

// Builds before this one locked with QLockFile on the same file. Either kind must see the other
// as running while it runs, and an earlier build must still start after this one ended, a crash
// included (it takes a lock file over only when the holder it names is gone).
TEST(SingleInstanceTest, ALockOfAnEarlierBuildHoldsBothWays)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lockPath = dir.filePath(QStringLiteral("quorvane.lock"));
    {
        QLockFile earlier(lockPath);
        earlier.setStaleLockTime(0);
        ASSERT_TRUE(earlier.tryLock(0));
        SingleInstance now(dir.path());
        EXPECT_FALSE(now.claim()) << "an earlier build runs";
    }
    {
        SingleInstance now(dir.path());
        ASSERT_TRUE(now.claim());
        QLockFile earlier(lockPath);
        earlier.setStaleLockTime(0);
        EXPECT_FALSE(earlier.tryLock(0)) << "this build runs";
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstance crashed(dir.path());
        ::_exit(crashed.claim() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QLockFile earlier(lockPath);
    earlier.setStaleLockTime(0);
    EXPECT_TRUE(earlier.tryLock(0)) << "the holder the lock names is gone";
}

TEST(SingleInstanceTest, SendingWithoutAFirstInstanceFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SingleInstance alone(dir.path());
    EXPECT_FALSE(alone.send(InstanceMessage{InstanceMessage::Kind::raise}, 300));
}

} // namespace
