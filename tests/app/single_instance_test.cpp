// One program per user: the first instance claims the lock and listens; a later one hands over
// "raise" and the first one's window comes up. Messages are one JSON line with a kind.
#include "single_instance.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

sockaddr_un addressOf(const QString &path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(addr.sun_path, name.constData(), size_t(qMin<qsizetype>(name.size(), sizeof addr.sun_path - 1)));
    return addr;
}

// A later start on a plain socket, so that the test decides where its writes end and can close
// its sending half. The first instance runs in this thread: every wait runs the loop.
class RawClient
{
public:
    explicit RawClient(const QString &path) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
    {
        const sockaddr_un addr = addressOf(path);
        if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool connected() const { return m_fd >= 0; }

    // Writes data and returns once the server has read all of it (or let go of the connection).
    bool write(const QByteArray &data)
    {
        for (qsizetype sent = 0; sent < data.size();) {
            const ssize_t n = ::send(m_fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return QTest::qWaitFor(
            [this] {
                int unread = 0;
                return ::ioctl(m_fd, SIOCOUTQ, &unread) == 0 && unread == 0;
            },
            30000);
    }
    void closeSending() { ::shutdown(m_fd, SHUT_WR); }

    // Reads until `size` bytes came or the server closed the connection (the callers check
    // what came).
    void receive(qsizetype size)
    {
        (void)QTest::qWaitFor(
            [this, size] {
                char chunk[64];
                ssize_t n;
                while ((n = ::read(m_fd, chunk, sizeof chunk)) > 0)
                    received.append(chunk, n);
                if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    closed = true;
                return closed || received.size() >= size;
            },
            30000);
    }

    QByteArray received;
    bool closed = false;

private:
    int m_fd;
};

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

// The server reads a stream: a line may come in pieces or several in one piece, and what never ends
// a line is cut off. Either way a connection closed is let go of, its notifier with it.
TEST(SingleInstanceTest, LinesAreTakenHoweverTheyArriveAndClosedConnectionsAreLetGo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.claim());
    int raises = 0;
    QStringList links;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&raises] { ++raises; });
    QObject::connect(&first, &SingleInstance::linkReceived, [&links](const QString &l) { links << l; });
    const auto notifiers = [&first] { return first.findChildren<QSocketNotifier *>().size(); };
    const qsizetype listening = notifiers();

    const QByteArray raise = InstanceMessage{InstanceMessage::Kind::raise}.encode();
    const QString link = QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
    const QByteArray open = InstanceMessage{InstanceMessage::Kind::openLink, link}.encode();
    const QByteArray overLong(InstanceMessage::kMaxLine + 1, 'x');
    const struct {
        const char *name;
        QList<QByteArray> writes; // each one read by the server before the next is written
        int raises;
        QStringList links;
        QByteArray answer;
        bool cutOff; // the server closes the connection
    } cases[] = {
        {"a message in two writes", {raise.left(5), raise.mid(5)}, 1, {}, "ok\n", false},
        {"its line end alone in the last write",
         {open.left(10), open.mid(10).chopped(1), "\n"},
         1,
         {link},
         "ok\n",
         false},
        {"two messages in one write", {raise + open}, 2, {link}, "ok\nok\n", false},
        {"a message and the start of the next", {open + raise.left(4), raise.mid(4)}, 2, {link}, "ok\nok\n", false},
        {"a line of the longest length, then a message",
         {QByteArray(InstanceMessage::kMaxLine, 'x'), "\n" + raise},
         1,
         {},
         "ok\n",
         false},
        {"an over-long line without its end", {overLong}, 0, {}, "", true},
        {"an over-long line in pieces", {overLong.left(20000), overLong.mid(20000)}, 0, {}, "", true},
        {"a message, then an over-long line", {raise + overLong}, 1, {}, "ok\n", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        raises = 0;
        links.clear();
        RawClient client(first.socketPath());
        ASSERT_TRUE(client.connected());
        for (const QByteArray &w : c.writes)
            ASSERT_TRUE(client.write(w));
        client.receive(c.answer.size());
        EXPECT_EQ(client.received, c.answer);
        EXPECT_EQ(raises, c.raises);
        EXPECT_EQ(links, c.links);
        if (c.cutOff) {
            client.receive(c.answer.size() + 1);
            EXPECT_TRUE(client.closed) << "the server closed the connection";
        } else {
            EXPECT_FALSE(client.closed);
            client.closeSending();
            client.receive(c.answer.size() + 1);
            EXPECT_TRUE(client.closed) << "the server saw the end and closed its side";
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return notifiers() == listening; }, 30000)) << "its notifier is gone";
    }
}

// Only the user may hand a start over, whatever the umask was when the socket was made.
TEST(SingleInstanceTest, TheSocketIsTheUsersAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SingleInstance first(dir.path());
    const mode_t umask = ::umask(0);
    const bool claimed = first.claim();
    ::umask(umask);
    ASSERT_TRUE(claimed);
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(first.socketPath()).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
}

// A folder so deep that the socket's path does not fit a socket address: the lock still decides,
// and the hand-over fails instead of writing past the address.
TEST(SingleInstanceTest, ASocketPathTooLongForAnAddressFailsCleanly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString deep = dir.filePath(QString(int(sizeof(sockaddr_un::sun_path)), QLatin1Char('d')));
    SingleInstance first(deep);
    EXPECT_TRUE(first.claim()) << "the lock is held; only the hand-over is lost";
    EXPECT_FALSE(QFile::exists(first.socketPath()));
    SingleInstance later(deep);
    EXPECT_FALSE(later.claim());
    EXPECT_FALSE(later.send(InstanceMessage{InstanceMessage::Kind::raise}, 300));
}

// A first instance that is hung: its socket takes the connection and the message, but no answer
// comes. The later start waits for it until its deadline, and no longer.
TEST(SingleInstanceTest, AnAnswerThatNeverComesEndsTheWaitAtTheDeadline)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SingleInstance later(dir.path());
    // Listening without ever accepting: the connection waits in the queue, the message in its buffer.
    const int hung = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un addr = addressOf(later.socketPath());
    ASSERT_EQ(::bind(hung, reinterpret_cast<const sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(hung, 4), 0);
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(later.send(InstanceMessage{InstanceMessage::Kind::raise}, 500));
    EXPECT_GE(waited.elapsed(), 400);
    EXPECT_LT(waited.elapsed(), 10000);
    ::close(hung);
}

} // namespace
