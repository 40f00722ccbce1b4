// The audio player on the desktop's now-playing: over a private D-Bus bus a stand-in for the
// desktop reads what MPRIS shows of a recording audio core and sends it commands; and the audio
// page tags the file it plays.
#include "data/cloud_file_entity.h"
#include "platform/now_playing.h"
#include "ui/cloud/render/audio/audio_player.h"
#include "ui/cloud/render/audio/main_audio_player_page.h"
#include "ui/cloud/render/player/video_backend_fake.h"

#include "private_bus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The desktop's side: calls to the player, answered on this thread's loop.
class Desktop
{
public:
    Desktop(QDBusConnection bus, QString service) : m_bus(std::move(bus)), m_service(std::move(service)) { }

    // Caller and player share this thread, so the call is sent asynchronously and the event loop
    // spins until it finishes. A blocking call would stop the loop that has to run the player's
    // side, and no answer could come.
    QDBusMessage call(const QString &interface, const QString &method, const QVariantList &args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(m_service, QString::fromLatin1(MprisNowPlaying::kObjectPath),
                                                        interface, method);
        m.setArguments(args);
        // The bus call gives up after 30 s and the wait below after 35 s, so a silent player shows
        // up as an error reply and not as a call still pending.
        QDBusPendingCall pending = m_bus.asyncCall(m, 30000);
        (void)QTest::qWaitFor([&] { return pending.isFinished(); }, 35000);
        return pending.reply();
    }
    // Reads through the standard Properties interface. An error reply or an empty one gives an
    // invalid QVariant, which converts to an empty string, 0 or false, so a failed read looks like
    // a default value in the tests.
    QVariant property(const QString &name, const QString &interface = QStringLiteral("org.mpris.MediaPlayer2.Player"))
    {
        const QDBusMessage reply =
            call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        // Get wraps its answer in a D-Bus variant; this takes the plain value out of it.
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    QVariantMap metadata()
    {
        QVariantMap m;
        const QVariant v = property(QStringLiteral("Metadata"));
        // A map inside a variant arrives still marshalled, as a QDBusArgument, and has to be
        // streamed out. If the property could not be read, the map stays empty.
        if (v.canConvert<QDBusArgument>())
            v.value<QDBusArgument>() >> m;
        return m;
    }
    QDBusMessage player(const QString &method, const QVariantList &args = {})
    {
        return call(QStringLiteral("org.mpris.MediaPlayer2.Player"), method, args);
    }

private:
    QDBusConnection m_bus;
    QString m_service;
};

class NowPlayingBusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here leaves the pointers below null, which is harmless because the test body
        // does not run after a skip in SetUp.
        if (!m_bus.ready())
            GTEST_SKIP() << "no dbus-daemon to start a private bus";
        // Player and desktop get separate connections to the same bus, so calls and signals
        // between them go through the daemon as they would between two programs.
        m_playerBus = std::make_unique<QDBusConnection>(m_bus.connect(QStringLiteral("qv-player")));
        m_desktopBus = std::make_unique<QDBusConnection>(m_bus.connect(QStringLiteral("qv-desktop")));
        ASSERT_TRUE(m_playerBus->isConnected());
        m_mpris = std::make_shared<MprisNowPlaying>(*m_playerBus);
        m_core = std::make_shared<FakeVideoBackend>();
        // The binding joins the core to the bus side. The tests drive the core or the desktop and
        // look for the effect at the other end.
        m_binding = std::make_unique<AudioNowPlaying>(m_core, m_mpris);
    }

    // The core given a file of 30 s, and the track shown, as the audio page does.
    void playTone()
    {
        // Later checks depend on these values: id 42 ends the track path as t42, and the markup in
        // the title shows whether it is passed on unchanged.
        CloudFileData file;
        file.fileId = 42;
        file.title = QStringLiteral("tone <b>1</b>.mp3");
        m_core->open(QStringLiteral("/music/tone.mp3"));
        m_binding->setTrack(file);
        m_core->play();
        m_core->reportDuration(30);
        m_core->reportPosition(3);
    }

    // Addresses the plain service name, so it reaches the player only after playTone() has made it
    // register.
    Desktop desktop() { return Desktop(*m_desktopBus, QString::fromLatin1(MprisNowPlaying::kServiceName)); }

    // Members are destroyed from the bottom up: the binding goes before the core and the MPRIS
    // object it was given, and the bus goes last, after the connections to it.
    test::PrivateBus m_bus;
    std::unique_ptr<QDBusConnection> m_playerBus, m_desktopBus;
    std::shared_ptr<MprisNowPlaying> m_mpris;
    std::shared_ptr<FakeVideoBackend> m_core;
    std::unique_ptr<AudioNowPlaying> m_binding;
};

TEST_F(NowPlayingBusTest, ShowsTheTrackOnlyOnceAudioPlays)
{
    const QString name = QString::fromLatin1(MprisNowPlaying::kServiceName);
    // Nothing may be on the bus yet, although SetUp has already built the MPRIS object and the
    // binding.
    EXPECT_FALSE(m_desktopBus->interface()->isServiceRegistered(name).value());
    playTone();
    EXPECT_TRUE(m_desktopBus->interface()->isServiceRegistered(name).value());
    EXPECT_EQ(m_mpris->serviceName(), name);

    Desktop d = desktop();
    EXPECT_EQ(d.property(QStringLiteral("Identity"), QStringLiteral("org.mpris.MediaPlayer2")).toString(),
              QStringLiteral("Quorvane"));
    EXPECT_EQ(d.property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    // MPRIS counts time in microseconds and the core in seconds: 3 s reads as 3'000'000, and the
    // length of 30 s below as 30'000'000.
    EXPECT_EQ(d.property(QStringLiteral("Position")).toLongLong(), 3'000'000);
    const QVariantMap meta = d.metadata();
    // Titles are plain text: passed on as they are.
    EXPECT_EQ(meta.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("tone <b>1</b>.mp3"));
    EXPECT_EQ(meta.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("tone <b>1</b>.mp3"));
    EXPECT_EQ(meta.value(QStringLiteral("mpris:length")).toLongLong(), 30'000'000);
    EXPECT_EQ(meta.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
              QStringLiteral("/org/mpris/MediaPlayer2/quorvane/track/t42"));
    const struct {
        const char *name;
        bool value;
    } abilities[] = {{"CanPlay", true},    {"CanPause", true},   {"CanSeek", true},
                     {"CanControl", true}, {"CanGoNext", false}, {"CanGoPrevious", false}};
    for (const auto &a : abilities)
        EXPECT_EQ(d.property(QString::fromLatin1(a.name)).toBool(), a.value) << a.name;

    // Stopped when the page stops the core.
    (void)m_core->stop();
    // The property still answers after the stop, so the player reports the state and does not just
    // vanish from the bus.
    EXPECT_EQ(d.property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
}

TEST_F(NowPlayingBusTest, RemoteCommandsReachTheCore)
{
    playTone();
    Desktop d = desktop();
    const qlonglong s = 1'000'000;
    const QString track = QStringLiteral("/org/mpris/MediaPlayer2/quorvane/track/t42");
    // Each case starts playing at 3 s of 30. Seek is relative: 3 + 5 gives 8, 3 - 10 is held at 0,
    // and 3 + 40 passes the end. SetPosition is absolute, so 12 is taken and 31 is refused. An
    // empty list means the core must not be touched.
    const struct {
        const char *method;
        QVariantList args;
        QStringList calls; // on the core, after the position is back at 3 s
    } cases[] = {
        {"Pause", {}, {QStringLiteral("pause")}},
        {"Play", {}, {QStringLiteral("play")}},
        {"PlayPause", {}, {QStringLiteral("pause")}},
        {"Seek", {qlonglong(5 * s)}, {QStringLiteral("seek 8")}},
        {"Seek", {qlonglong(-10 * s)}, {QStringLiteral("seek 0")}},
        // Past the end it would be "next": there is none.
        {"Seek", {qlonglong(40 * s)}, {}},
        {"SetPosition", {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(12 * s)}, {QStringLiteral("seek 12")}},
        // A request meant for another track, or outside this one, is stale.
        {"SetPosition", {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/other/t7"))), qlonglong(12 * s)}, {}},
        {"SetPosition", {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(31 * s)}, {}},
        {"Next", {}, {}},
        {"Previous", {}, {}},
        {"OpenUri", {QStringLiteral("file:///etc/passwd")}, {}},
        {"Stop", {}, {QStringLiteral("pause"), QStringLiteral("seek 0")}},
    };
    for (const auto &c : cases) {
        // Undoes what the case before left behind, such as a pause. PlayPause is expected to pause
        // only because the core is playing here.
        m_core->play();
        m_core->reportPosition(3);
        // Cleared last, so the play() of the reset is not counted among the calls of the command.
        m_core->calls.clear();
        const QDBusMessage reply = d.player(QString::fromLatin1(c.method), c.args);
        // Commands that are ignored still get a normal reply, not a D-Bus error.
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << c.method << " " << reply.errorMessage().toStdString();
        EXPECT_EQ(m_core->calls, c.calls) << c.method;
    }
    // The desktop sees the pause the remote command made.
    m_core->play();
    d.player(QStringLiteral("Pause"));
    EXPECT_TRUE(m_core->isPaused());
    EXPECT_EQ(d.property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
}

// A recorder of the player's signals on the desktop's connection.
class SignalLog : public QObject
{
    Q_OBJECT
public:
    QList<QDBusMessage> messages;
public Q_SLOTS:
    // Taking the whole message lets one slot record signals with different arguments, in the order
    // they arrive. The string-based connect finds it by name, which is why the class needs
    // Q_OBJECT.
    void take(const QDBusMessage &m) { messages << m; }
};

TEST_F(NowPlayingBusTest, ChangesAndJumpsAreSignalled)
{
    playTone();
    SignalLog log;
    const QString path = QString::fromLatin1(MprisNowPlaying::kObjectPath);
    // The empty service name matches any sender; path, interface and signal name do the selecting.
    ASSERT_TRUE(m_desktopBus->connect({}, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                      QStringLiteral("PropertiesChanged"), &log, SLOT(take(QDBusMessage))));
    ASSERT_TRUE(m_desktopBus->connect({}, path, QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                      QStringLiteral("Seeked"), &log, SLOT(take(QDBusMessage))));
    // Make sure the match rules are in place before anything is sent.
    desktop().property(QStringLiteral("PlaybackStatus"));
    // The log mixes both signals, so this picks out the jumps and returns their target positions
    // in microseconds.
    const auto seeked = [&] {
        QList<qlonglong> at;
        for (const QDBusMessage &m : std::as_const(log.messages))
            if (m.member() == QLatin1String("Seeked"))
                at << m.arguments().value(0).toLongLong();
        return at;
    };

    m_core->pause();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.messages.isEmpty(); }, 30000));
    const QDBusMessage changed = log.messages.first();
    EXPECT_EQ(changed.member(), QStringLiteral("PropertiesChanged"));
    EXPECT_EQ(changed.arguments().value(0).toString(), QStringLiteral("org.mpris.MediaPlayer2.Player"));
    QVariantMap props;
    // The second argument holds the changed properties with their new values; the first names the
    // interface they belong to.
    changed.arguments().value(1).value<QDBusArgument>() >> props;
    EXPECT_EQ(props.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));

    // Steady steps are not jumps; a seek and the start over are.
    for (double p : {3.25, 3.5, 3.75, 4.0})
        m_core->reportPosition(p);
    // From 4 to 20 is a jump forward and from 20 to 0.1 a jump back, while the steps before were
    // 0.25 s each.
    m_core->reportPosition(20);
    m_core->reportPosition(0.1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seeked().size() == 2; }, 30000));
    // Comparing the values as well as the count catches a steady step that was signalled:
    // 3'250'000 would then come first in the list.
    EXPECT_EQ(seeked(), (QList<qlonglong>{20'000'000, 100'000}));
}

TEST_F(NowPlayingBusTest, ASecondPlayerOnTheBusTakesANameOfItsOwn)
{
    playTone();
    auto other = m_bus.connect(QStringLiteral("qv-player-2"));
    MprisNowPlaying second(other);
    // Setting a track is enough to register. The first player holds the plain name by now, so this
    // one adds its process id to it.
    second.setTrack({QStringLiteral("7"), QStringLiteral("b.mp3"), QStringLiteral("b.mp3")});
    EXPECT_EQ(second.serviceName(),
              QString::fromLatin1(MprisNowPlaying::kServiceName) + QStringLiteral(".instance")
                  + QString::number(QCoreApplication::applicationPid()));
    EXPECT_TRUE(m_desktopBus->interface()->isServiceRegistered(second.serviceName()).value());
}

TEST(NowPlayingTest, WithoutABusNothingShows)
{
    // No connection was ever made under this name, so the object is a disconnected one. The calls
    // below must pass without effect, and no service name is taken.
    MprisNowPlaying mpris(QDBusConnection(QStringLiteral("qv-no-bus")));
    mpris.setTrack({QStringLiteral("1"), QStringLiteral("a.mp3"), QStringLiteral("a.mp3")});
    mpris.setStatus(NowPlaying::Status::playing);
    mpris.setPosition(5, true);
    EXPECT_TRUE(mpris.serviceName().isEmpty());
}

TEST(NowPlayingTest, TheAudioPageTagsItsFileAndTakesCommands)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.mp3"));
    QFile f(path);
    // An empty file will do: the fake core stands in for playback, and the length is reported by
    // hand further down.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    auto now = std::make_shared<FakeNowPlaying>();
    Platform<NowPlaying>::set(now);
    auto core = std::make_shared<FakeVideoBackend>();
    // The override hands the page the same fake core that the test holds, so the test can report
    // values to it and read its calls.
    ProviderContainer container(
        std::vector{audioPlayerProvider.overrideWithValue(std::shared_ptr<VideoBackend>(core))});
    auto file = std::make_shared<CloudFileData>();
    // A negative id must reach the track unchanged, as the text "-9".
    file->fileId = -9;
    file->title = QStringLiteral("tone.mp3");
    file->url = path;
    {
        // The inner scope destroys the page before the last check, while the container and both
        // fakes are still alive.
        MainAudioPlayerPage page({CloudFileToAudioPlayInfo::toAudioPlayInfo(file)}, 0, nullptr, &container);
        page.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.started(); }, 30000));
        EXPECT_EQ(now->track.id, QStringLiteral("-9"));
        EXPECT_EQ(now->track.title, QStringLiteral("tone.mp3"));
        EXPECT_EQ(now->track.album, QStringLiteral("tone.mp3"));
        EXPECT_EQ(now->status, NowPlaying::Status::playing);
        core->reportDuration(30);
        EXPECT_EQ(now->length, 30);
        // Emitting the fake's signals plays the part of the desktop. The effect is checked at
        // once, with no event loop in between.
        Q_EMIT now->commanded(NowPlaying::Command::playPause);
        EXPECT_TRUE(core->isPaused());
        EXPECT_EQ(now->status, NowPlaying::Status::paused);
        Q_EMIT now->seekRequested(12.5);
        EXPECT_EQ(core->calls.last(), QStringLiteral("seek 12.5"));
    }
    // Leaving the page stops the core: the desktop shows nothing playing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return now->status == NowPlaying::Status::stopped; }, 30000));
    // The setting is static and would outlast this test, so the fake is taken out again for the
    // tests that follow.
    Platform<NowPlaying>::set(nullptr);
}

} // namespace

#include "now_playing_test.moc"
