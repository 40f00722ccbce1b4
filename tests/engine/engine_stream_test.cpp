// The stream relay, local stream URLs, the name lookup and the installation token.
#include "engine_fixture.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace engine_test;

namespace {

// Reads the engine's loopback relay the way a player does: a test registers a file with the
// content server, asks the session for a stream URL and fetches it with curl, comparing statuses,
// headers and bytes. The remaining tests check file URLs for local copies, the host lookup and the
// installation token. The relay reports through a plain function that receives two numbers and no
// context, so its counts live in globals here. They are atomic because the report may come from
// another thread than the one that waits for it.
std::atomic<int> g_requested{0};
std::atomic<int> g_buffering{0};
std::atomic<int> g_lastSpeed{0};

// Counts the two reports the relay test waits for: state 0 with value 0, and state 2, whose value
// is kept as the speed. Other pairs are ignored.
void onStreamStatus(int state, int value)
{
    if (state == 0 && value == 0)
        ++g_requested;
    if (state == 2) {
        ++g_buffering;
        g_lastSpeed = value;
    }
}

} // namespace

// The steps depend on each other: the whole-file fetch fills the cache that the next check relies
// on, and ending stream mode comes last because it kills the URL.
TEST_F(EngineFixture, StreamRelayServesRangesOfTheCloudFileUntilStreamModeEnds)
{
    // Larger than one cache block, not a multiple of it.
    const std::string src = makeFile("movie.src", 3 * 1024 * 1024 + 12345);
    const std::string bytes = readAll(src);
    server->addFile("v-1", src, "vtok");
    zelt_session_set_stream_status_callback(session, onStreamStatus);

    // The path goes in percent-encoded, with %2F for its slashes. Only its last part appears in
    // the URL, after the token.
    const std::string url =
        take(zelt_session_get_stream_url(session, "v-1", "%2Fmedia%2F%E7%94%B5%E5%BD%B1.mkv", "vtok"));
    EXPECT_TRUE(std::regex_match(url, std::regex(R"(http://127\.0\.0\.1:\d+/s/[0-9a-f]{32}/%E7%94%B5%E5%BD%B1\.mkv)")))
        << url;
    EXPECT_EQ(url.find("vtok"), std::string::npos) << "the download token stays inside the engine";
    const std::string other = take(zelt_session_get_stream_url(session, "v-1", "%2Fa.mkv", "vtok"));
    // Both URLs are cut at the last slash, because their file names differ anyway and would hide
    // equal tokens.
    EXPECT_NE(url.substr(0, url.rfind('/')), other.substr(0, other.rfind('/'))) << "each URL has its own token";

    // Both ends of an HTTP range count, so 1000-1999 is 1000 bytes.
    const auto part = fetch(url, "1000-1999");
    EXPECT_EQ(part.first, 206);
    EXPECT_EQ(part.second, bytes.substr(1000, 1000));
    const auto across = fetch(url, "1048000-2100000"); // spans a block boundary
    EXPECT_EQ(across.first, 206);
    // Compared as a bool, so that a mismatch does not print megabytes of random bytes.
    EXPECT_EQ(across.second == bytes.substr(1048000, 2100000 - 1048000 + 1), true);
    const auto whole = fetch(url);
    EXPECT_EQ(whole.first, 200);
    EXPECT_EQ(whole.second == bytes, true);
    // Waits, since the reports need not have arrived by the time the fetch returns.
    EXPECT_TRUE(waitUntil([] { return g_requested > 0 && g_buffering > 0; }));
    EXPECT_GT(g_lastSpeed.load(), 0);

    // Blocks fetched once come from the stream cache until it is cleared.
    const int upstream = server->requestCount();
    // The whole file was fetched above, so these bytes must come without a new request to the
    // content server.
    EXPECT_EQ(fetch(url, "5000-5999").second, bytes.substr(5000, 1000));
    EXPECT_EQ(server->requestCount(), upstream);
    EXPECT_FALSE(QDir(QString::fromStdString(docs + "/morvex/stream-cache")).isEmpty());
    zelt_session_clear_stream_cache(session);
    EXPECT_TRUE(QDir(QString::fromStdString(docs + "/morvex/stream-cache")).isEmpty());
    EXPECT_EQ(fetch(url, "5000-5999").second, bytes.substr(5000, 1000));
    EXPECT_GT(server->requestCount(), upstream);

    // A guessed token gets nothing.
    std::string guessed = url;
    // Keeps the 32-character shape of a token, so the 404 is about an unknown token and not about
    // a malformed path.
    guessed.replace(guessed.find("/s/") + 3, 32, std::string(32, 'a'));
    EXPECT_EQ(fetch(guessed).first, 404);

    zelt_session_quit_stream_mode(session);
    // Ending stream mode also withdraws a URL handed out earlier.
    EXPECT_EQ(fetch(url).first, 404);
    zelt_session_set_stream_status_callback(session, nullptr);
}

// A wrong token does not show when the URL is made. It shows on the fetch, where the content
// server's 403 reaches the player.
TEST_F(EngineFixture, StreamOfAFileTheServiceRefusesAnswersTheRefusal)
{
    server->addFile("v-2", makeFile("v2", 1000), "right");
    const std::string url = take(zelt_session_get_stream_url(session, "v-2", "%2Fv.mp4", "wrong"));
    EXPECT_EQ(fetch(url).first, 403);
}

// An absolute path is decoded and encoded again part by part: %2F turns into a slash, while %20,
// %25 and %23 stay as they are. A relative path or a broken escape such as %zz gives an empty
// string. The files are not created here, so the URL does not depend on their existence.
TEST_F(EngineFixture, LocalCopyStreamsFromAFileUrl)
{
    struct Case {
        const char *encoded;
        const char *url;
    };
    const Case cases[] = {
        {"%2Ftmp%2F%E4%B8%8B%E8%BD%BD%2Fa%20b.mp4", "file:///tmp/%E4%B8%8B%E8%BD%BD/a%20b.mp4"},
        {"%2Fhome%2Fu%2F100%25%23.mkv", "file:///home/u/100%25%23.mkv"},
        {"relative.mp4", ""},
        {"%2Fbad%zz", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(take(zelt_session_get_stream_url(session, "", c.encoded, "")), c.url);
    }
}

TEST_F(EngineFixture, NameLookupAnswersTheApiHostsAddress)
{
    // An address in the URL is answered directly, without scheme, port or IPv6 brackets.
    EXPECT_EQ(take(zelt_session_cloudflare_dns(session, "https://127.0.0.1:18443/")), "127.0.0.1");
    EXPECT_EQ(take(zelt_session_cloudflare_dns(session, "https://[::1]:18443/")), "::1");
    // The first answer may be the name itself while the lookup runs; the address follows.
    std::string answer;
    ASSERT_TRUE(waitUntil([&] {
        answer = take(zelt_session_cloudflare_dns(session, "http://localhost:18443/"));
        return answer != "localhost";
    }));
    // Which family localhost resolves to depends on the machine, so either loopback address will
    // do.
    EXPECT_TRUE(answer == "127.0.0.1" || answer == "::1") << answer;
}

// The call takes no session, yet its answer must stay the same when the session is closed and
// reopened.
TEST_F(EngineFixture, TokenIsStableForTheInstallation)
{
    const std::string token = take(zelt_session_get_token());
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}"))) << token;
    EXPECT_EQ(take(zelt_session_get_token()), token);
    restart();
    EXPECT_EQ(take(zelt_session_get_token()), token);
}

TEST_F(EngineFixture, AStreamCacheFolderThatIsALinkIsNeitherUsedNorEmptied)
{
    const std::string victim = root + "/victim";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(victim)));
    std::ofstream(victim + "/a.txt") << "keep a";
    std::ofstream(victim + "/b.txt") << "keep b";
    // Placed before the first stream URL is requested, so the relay meets the link when it first
    // wants its cache.
    ASSERT_EQ(::symlink(victim.c_str(), (docs + "/morvex/stream-cache").c_str()), 0);
    const std::string src = makeFile("movie.src", 2 * 1024 * 1024);
    server->addFile("v-3", src, "tok");

    const std::string url = take(zelt_session_get_stream_url(session, "v-3", "%2Fm.mkv", "tok"));
    // These 2000 bytes lie on both sides of 1048576, the 1 MiB mark.
    EXPECT_EQ(fetch(url, "1048000-1049999").second, readAll(src).substr(1048000, 2000)) << "served uncached";
    zelt_session_clear_stream_cache(session);
    zelt_session_quit_stream_mode(session);
    restart(); // a session without a relay clears the folder by itself
    zelt_session_clear_stream_cache(session);

    // Clearing was tried with a relay and again in a new session without one. Neither may have
    // removed files through the link.
    EXPECT_EQ(entriesOf(victim), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(readAll(victim + "/a.txt"), "keep a");
}

TEST_F(EngineFixture, RangesThatStartAtOrPastTheEndAreAnswered416WithTheSize)
{
    const std::string src = makeFile("short.src", 5000);
    server->addFile("v-4", src, "tok");
    const std::string url = take(zelt_session_get_stream_url(session, "v-4", "%2Fs.mp4", "tok"));
    struct Case {
        const char *range;
        long status;
        std::string contentRange;
    };
    // Offsets count from 0, so the last byte of 5000 is 4999 and a range from 5000 has nothing to
    // give. An end past the file is cut to 4999. "-6000" asks for the last 6000 bytes, more than
    // there are, and gets them all.
    const Case cases[] = {
        {"5000-", 416, "bytes */5000"},
        {"5010-", 416, "bytes */5000"},
        {"5000-5100", 416, "bytes */5000"},
        {"4999-", 206, "bytes 4999-4999/5000"},
        {"4990-6000", 206, "bytes 4990-4999/5000"},
        {"-6000", 206, "bytes 0-4999/5000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.range);
        std::string headers;
        const auto [status, body] = fetch(url, c.range, &headers);
        EXPECT_EQ(status, c.status);
        // The line end is part of the match, so a longer number after the slash would not pass.
        EXPECT_NE(headers.find("Content-Range: " + c.contentRange + "\r\n"), std::string::npos) << headers;
        // stoul stops at the dash: "4990-6000" gives 4990 and the expected body is the last 10
        // bytes. A range that begins with a dash starts at 0 here.
        if (status == 206)
            EXPECT_EQ(body, readAll(src).substr(c.range[0] == '-' ? 0 : std::stoul(c.range)));
        else
            EXPECT_EQ(body, "");
    }
}

TEST_F(EngineFixture, HalfSentRequestsNeitherKeepThePlayerWaitingNorStayOpen)
{
    const std::string src = makeFile("clip.src", 64 * 1024);
    server->addFile("v-5", src, "tok");
    const std::string url = take(zelt_session_get_stream_url(session, "v-5", "%2Fc.mp4", "tok"));
    std::smatch m;
    // The relay's port is known only from the URL it hands out.
    ASSERT_TRUE(std::regex_search(url, m, std::regex(R"(127\.0\.0\.1:(\d+)/)")));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(std::stoi(m[1].str())));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    // Many more half-sent heads than a fixed pool of workers.
    std::vector<int> idle;
    for (int i = 0; i < 200; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        // The request line is left unfinished. MSG_NOSIGNAL turns a connection already closed by
        // the relay into an error instead of a SIGPIPE that would end the test program.
        ASSERT_EQ(::send(fd, "GET /s/", 7, MSG_NOSIGNAL), 7);
        idle.push_back(fd);
    }
    CURLcode result = CURLE_OK;
    // Runs while the 200 sockets are still held open on this side. fetch gives up after 60
    // seconds, so a stuck relay fails the test and does not hang it.
    const auto [status, body] = fetch(url, {}, nullptr, &result);
    EXPECT_EQ(status, 200) << curl_easy_strerror(result);
    EXPECT_EQ(body == readAll(src), true);

    // Every half-sent request is closed by the relay in the end.
    size_t closed = 0;
    waitUntil([&] {
        // Each round polls all the sockets again without blocking, so the count has to start from
        // zero.
        closed = 0;
        for (int fd : idle) {
            pollfd p{fd, POLLIN, 0}; // the end of the stream (or a reset) makes it readable
            closed += ::poll(&p, 1, 0) == 1;
        }
        return closed == idle.size();
    });
    // The wait's own result is not used. This comparison fails after a timeout and shows how many
    // sockets were closed.
    EXPECT_EQ(closed, idle.size());
    for (int fd : idle)
        ::close(fd);
}
