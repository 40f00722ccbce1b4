// Prints, for the demo clip (scripts/make_demo_media), the median time to the first played
// position and of a 10-second seek, through the engine's stream relay and from disk, and their
// ratios. libmpv runs without picture or sound (vo=null, ao=null).
#include "content_server.h"
#include "morvex.h"
#include "ui/cloud/render/player/mpv_backend.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

using namespace qv;

namespace {

// Both figures are wall time in milliseconds.
struct Times {
    double firstMs = 0;
    double seekMs = 0;
};

// Each call uses a new player, whose construction is not timed. A wait that runs out after 20 s
// only prints a message, so its figure stays in the results at about 20,000 ms or more.
Times measure(const QString &url)
{
    MpvBackend player({{"vo", "null"}, {"ao", "null"}});
    QElapsedTimer t;
    t.start();
    player.open(url);
    if (!QTest::qWaitFor([&] { return player.position() > 0 && !player.isBuffering(); }, 20000))
        std::fprintf(stderr, "no playback from %s\n", qPrintable(MpvBackend::redactAddresses(url)));
    Times r;
    r.firstMs = double(t.nsecsElapsed()) / 1e6;
    // The target is relative to where playback has got to: from 0.2 s it is 10.2 s, so the clip
    // has to be longer than that.
    const double target = player.position() + 10;
    t.restart();
    player.seek(target);
    // If the seek lands before the target, playing on up to it counts towards the figure.
    if (!QTest::qWaitFor([&] { return player.position() >= target && !player.isBuffering(); }, 20000))
        std::fprintf(stderr, "the seek did not finish\n");
    r.seekMs = double(t.nsecsElapsed()) / 1e6;
    return r;
}

// Takes a copy, so the caller's order is kept. Needs at least one value; with 7 runs it returns
// index 3, the fourth smallest, so up to three timed-out runs cannot become the median.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString media = QStringLiteral(QV_DEMO_MEDIA_DIR "/sample-clip.mp4");
    if (!QFile::exists(media)) {
        std::fprintf(stderr, "no demo media: run scripts/make_demo_media\n");
        return 1;
    }
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    QDir().mkpath(dir.filePath(QStringLiteral("docs/morvex")));
    dev::ContentServer server(root + "/store");
    if (!server.start())
        return 1;
    // The server is started first because its address goes into this file. The temporary stream
    // closes at the end of the statement, so the file is complete before the session starts.
    std::ofstream(root + "/docs/morvex/engine.json") << R"({"contentBase": ")" + server.baseUrl() + R"("})";
    // The id and token here are the ones the stream address is requested with below.
    server.addFile("clip-1", media.toStdString(), "ctok");
    const uint64_t session = zelt_run_session("bench", (root + "/docs").c_str(), (root + "/docs").c_str());

    constexpr int kRuns = 7;
    std::vector<double> relayFirst, diskFirst, relaySeek, diskSeek;
    for (int i = 0; i < kRuns; ++i) {
        // A fresh address each run, as a new playback asks for one.
        zelt_session_quit_stream_mode(session);
        // Without this, a later round could be served from what an earlier one left in the cache.
        zelt_session_clear_stream_cache(session);
        // The caller owns the returned string: it is copied into a QString, then released with
        // free().
        char *u = zelt_session_get_stream_url(session, "clip-1", "%2Fsample-clip.mp4", "ctok");
        const QString relayUrl = QString::fromUtf8(u);
        std::free(u);
        const Times relay = measure(relayUrl);
        // Relay and disk runs alternate, so a slow spell of the machine tends to touch both sides.
        const Times disk = measure(media);
        relayFirst.push_back(relay.firstMs);
        relaySeek.push_back(relay.seekMs);
        diskFirst.push_back(disk.firstMs);
        diskSeek.push_back(disk.seekMs);
    }
    const double rf = median(relayFirst), df = median(diskFirst), rs = median(relaySeek), ds = median(diskSeek);
    // A ratio above 1 means the relay is slower: 150 ms against 100 ms prints 1.50.
    std::printf("first played position: relay %.1f ms, disk %.1f ms, ratio %.2f\n", rf, df, rf / df);
    std::printf("10 s seek:             relay %.1f ms, disk %.1f ms, ratio %.2f\n", rs, ds, rs / ds);
    // The session is closed before the server it streams from is stopped.
    zelt_session_quit_stream_mode(session);
    morvex_test_close_session(session);
    server.stop();
    return 0;
}
