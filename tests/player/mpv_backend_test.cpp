// The libmpv backend on short generated clips: the end of a file, seeks, subtitle files, a failed
// open, and buffering through the engine's throttled stream relay.
#include "ui/cloud/render/player/mpv_backend.h"

#include "await_task.h"
#include "content_server.h"
#include "morvex.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

using namespace qv;

namespace {

// Waits for the core (it plays in real time); far above what a clip needs.
constexpr int kWaitMs = 15000;

MpvBackend::Options headless()
{
    return {{"vo", "null"}, {"ao", "null"}};
}

QString clip(double seconds)
{
    return QStringLiteral("av://lavfi:testsrc=duration=%1:size=64x48:rate=25").arg(seconds);
}

// Every debug line while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        s_lines.clear();
        m_previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &msg) { s_lines << msg; });
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

// A raw YUV 4:2:0 clip with a picture that changes every frame: mpv reads it without any codec.
std::string writeY4m(const QString &path, int w, int h, int frames)
{
    std::string bytes = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F10:1 Ip A1:1 C420jpeg\n";
    for (int f = 0; f < frames; ++f) {
        bytes += "FRAME\n";
        bytes.append(size_t(w * h), char(16 + f * 7 % 200));
        bytes.append(size_t(w * h / 2), char(128));
    }
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
    return bytes;
}

} // namespace

TEST(MpvBackendTest, AClipPlaysToItsEndAndStaysOpenUntilStopped)
{
    MpvBackend player(headless());
    ASSERT_NE(player.handle(), nullptr);
    QSignalSpy ended(&player, &VideoBackend::fileEnded);
    player.open(clip(0.5));
    EXPECT_TRUE(player.isBuffering()); // opening
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.isCompleted(); }, kWaitMs));
    EXPECT_FALSE(player.isBuffering());
    EXPECT_NEAR(player.duration(), 0.5, 0.05);
    EXPECT_GT(player.position(), 0.4);
    EXPECT_TRUE(player.hasFile()); // kept open at its end: no next file starts on its own
    EXPECT_EQ(ended.count(), 0);

    qv::test::awaitTask(player.stop());
    EXPECT_FALSE(player.hasFile());
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended.at(0).at(0).toBool());
    qv::test::awaitTask(player.stop()); // nothing open: returns at once
}

TEST(MpvBackendTest, StopRightAfterOpenAndASwitchOfFileEachEndOnce)
{
    MpvBackend player(headless());
    QSignalSpy ended(&player, &VideoBackend::fileEnded);
    player.open(clip(5));
    qv::test::awaitTask(player.stop()); // before the core started it
    EXPECT_FALSE(player.hasFile());
    EXPECT_FALSE(player.isBuffering());
    EXPECT_LE(ended.count(), 1);

    ended.clear();
    player.open(clip(5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.isBuffering() && player.position() > 0; }, kWaitMs));
    player.open(clip(0.3)); // the next video replaces it
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.isCompleted(); }, kWaitMs));
    EXPECT_EQ(ended.count(), 1); // the first one's end
    EXPECT_TRUE(player.hasFile());
    EXPECT_NEAR(player.duration(), 0.3, 0.05);
}

TEST(MpvBackendTest, ASeekBelowZeroGoesToTheStartNotFromTheEnd)
{
    // A file, not a lavfi source: those only seek forward.
    QTemporaryDir dir;
    writeY4m(dir.filePath(QStringLiteral("v.y4m")), 64, 48, 40);
    MpvBackend player(headless());
    player.open(dir.filePath(QStringLiteral("v.y4m")), 1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.isBuffering() && player.duration() > 0; }, kWaitMs));
    player.pause();
    EXPECT_GE(player.position(), 0.9); // the start position was taken
    player.seek(2.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.position() > 2.4; }, kWaitMs));
    // Counted from the end this would land at 3.5.
    player.seek(-0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.position() < 2.4; }, kWaitMs));
    EXPECT_LT(player.position(), 0.1);
    EXPECT_FALSE(player.isCompleted());
}

TEST(MpvBackendTest, ASubtitleFileBecomesTheTrackWhateverItsName)
{
    QTemporaryDir dir;
    // Characters that would split or end a command string.
    const QString path = dir.filePath(QStringLiteral("a b;quit \"x\".srt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("1\n00:00:00,000 --> 00:00:09,000\nHello <b>subtitle</b>\n\n");
    f.close();

    MpvBackend player(headless());
    QSignalSpy texts(&player, &VideoBackend::subtitleTextChanged);
    player.open(clip(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.isBuffering(); }, kWaitMs));
    player.setSubtitleFile(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.subtitleText().isEmpty(); }, kWaitMs));
    EXPECT_EQ(player.subtitleText(), QStringLiteral("Hello subtitle"));
    EXPECT_TRUE(player.hasFile()); // the core is still there and playing
}

TEST(MpvBackendTest, AFailedOpenEndsTheFileAndLogsNoAddress)
{
    const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString url = QStringLiteral("http://127.0.0.1:9/s/") + key + QStringLiteral("/v.mp4?token=secret-tok");
    LogCapture log;
    {
        MpvBackend player(headless());
        QSignalSpy ended(&player, &VideoBackend::fileEnded);
        player.open(url);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, kWaitMs));
        EXPECT_TRUE(ended.at(0).at(0).toBool());
        EXPECT_FALSE(player.hasFile());
        EXPECT_FALSE(player.isBuffering());
    }
    ASSERT_FALSE(log.lines().isEmpty()); // the core did complain
    for (const QString &line : log.lines()) {
        EXPECT_FALSE(line.contains(key)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("secret-tok"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("127.0.0.1:9"))) << line.toStdString();
    }
}

TEST(MpvBackendTest, LogLinesLoseAddressesAndKeys)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"Opening failed or was aborted: http://127.0.0.1:4321/s/abc/x.mp4",
         "Opening failed or was aborted: <address>"},
        {"[ffmpeg] https://h/p?token=t: 403 Forbidden", "[ffmpeg] <address> 403 Forbidden"},
        {"key 0123456789abcdef0123456789ABCDEF seen", "key <key> seen"},
        {"Video --vid=1 (h264 1920x1080)", "Video --vid=1 (h264 1920x1080)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MpvBackend::redactAddresses(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(MpvBackendTest, AThrottledRelayMakesThePlayerWaitForTheCache)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("docs/morvex"))));
    qv::dev::ContentServer server(root + "/store");
    ASSERT_TRUE(server.start());
    std::ofstream(root + "/docs/morvex/engine.json") << R"({"contentBase": ")" + server.baseUrl() + R"("})";
    // 320x240 at 10 frames a second: 1.1 MB a second of video, relayed in 1 MiB blocks at
    // 512 KiB a second, so the second block comes late.
    writeY4m(dir.filePath(QStringLiteral("v.y4m")), 320, 240, 16);
    server.addFile("v-1", root + "/v.y4m", "vtok");
    const uint64_t session = zelt_run_session("device-1", (root + "/docs").c_str(), (root + "/docs").c_str());
    morvex_test_throttle(session, 512 * 1024);
    char *u = zelt_session_get_stream_url(session, "v-1", "%2Fv.y4m", "vtok");
    const QString url = QString::fromUtf8(u);
    free(u);

    {
        MpvBackend player(headless());
        struct Step {
            bool buffering;
            double position;
        };
        QList<Step> steps;
        QObject::connect(&player, &VideoBackend::bufferingChanged, [&](bool b) {
            steps << Step{b, player.position()};
        });
        player.open(url);
        // Waiting again once playback has started, then playing on.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return std::any_of(steps.begin(), steps.end(),
                                   [](const Step &s) { return s.buffering && s.position > 0; })
                    && !player.isBuffering();
            },
            kWaitMs));
        ASSERT_GE(steps.size(), 3);
        EXPECT_TRUE(steps[0].buffering); // opening
        EXPECT_FALSE(steps[1].buffering);
        EXPECT_GT(player.bufferedEnd(), 0);
        zelt_session_quit_stream_mode(session);
        qv::test::awaitTask(player.stop());
    }
    morvex_test_close_session(session);
    server.stop();
}
