// Prints: the engine's download throughput of a 1 GiB file on loopback against `curl -o` from the
// same content server (goal: ratio >= 0.9), and the p99 time of zelt_session_get_taskinfo while
// five transfers run (goal: under 50 us).
#include "bench_goals.h"
#include "content_server.h"
#include "morvex.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kSize = int64_t(1) << 30;

// Copies the JSON answer, frees the C string, then reads the number after the first "status": key.
// That key is 9 characters long, so for {"status":4} it is found at 1 and atoi starts at 10,
// giving 4. An answer without the key gives -1, which the waiting loops below treat as not there
// yet.
int statusOf(uint64_t session, uint64_t task)
{
    char *p = zelt_session_get_taskinfo(session, task);
    const std::string s = p;
    std::free(p);
    const auto at = s.find("\"status\":");
    return at == std::string::npos ? -1 : std::atoi(s.c_str() + at + 9);
}

// Times one download from creating the task until its status becomes 4. The file and task of the
// round before are removed first, outside the timed span, as each round uses the same id and
// destination. Status 5 ends the program, so a failed run never yields a figure.
double engineSeconds(uint64_t session, const std::string &dest)
{
    ::unlink(dest.c_str());
    zelt_session_delete_task(session, "big", false);
    const auto start = Clock::now();
    const uint64_t task = zelt_session_create_task(session, "big", "tok", dest.c_str());
    zelt_session_start_task(session, task);
    int st = 0;
    // The 1 ms sleep bounds the polling load, and can add about that much to the measured time.
    while ((st = statusOf(session, task)) != 4 && st != 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    if (st != 4) {
        std::fprintf(stderr, "engine download failed\n");
        std::exit(1);
    }
    return secs;
}

// Times a curl child process from fork to exit, so process start-up counts too. With -f an HTTP
// error makes curl exit non-zero instead of saving the error page as a quick download. Without the
// token a filler header keeps the argument list the same shape.
double curlSeconds(const std::string &url, const std::string &dest, bool withToken = true)
{
    ::unlink(dest.c_str());
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execlp("curl", "curl", "-s", "-f", "-o", dest.c_str(), "-H", withToken ? "X-Morvex-Token: tok" : "X-A: b",
                 url.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "curl failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string docs = root + "/docs";
    QDir().mkpath(QString::fromStdString(docs + "/morvex"));

    // A sparse source: reading it costs no disk, so both clients are measured, not the disk.
    const std::string src = root + "/big.src";
    {
        const int fd = ::open(src.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::ftruncate(fd, kSize) != 0)
            return 1;
        ::close(fd);
    }
    qv::dev::ContentServer server(root + "/store");
    if (!server.start())
        return 1;
    server.addFile("big", src, "tok");
    // The temporary stream is closed at the end of this statement, so the file is fully written
    // before the session is started on the same folder.
    std::ofstream(docs + "/morvex/engine.json") << "{\"contentBase\":\"" << server.baseUrl() << "\"}";
    const uint64_t session = zelt_run_session("bench", docs.c_str(), docs.c_str());

    const int rounds = 3;
    double bestEngine = 1e9, bestCurl = 1e9;
    for (int i = 0; i < rounds; ++i) {
        // The two clients take turns, so a slow spell of the machine is less likely to hit only
        // one, and each keeps its fastest round.
        bestCurl = std::min(bestCurl, curlSeconds(server.baseUrl() + "content/big", root + "/curl.out"));
        bestEngine = std::min(bestEngine, engineSeconds(session, root + "/engine.out"));
    }
    ::unlink((root + "/curl.out").c_str());
    ::unlink((root + "/engine.out").c_str());
    const double mib = double(kSize) / (1 << 20);
    // The ratio of throughputs is the times turned round: curl at 1.8 s and the engine at 2.0 s
    // give 0.9.
    std::printf("1 GiB download, best of %d: engine %.0f MiB/s (%.2f s), curl -o %.0f MiB/s (%.2f s), ratio %.3f (goal "
                ">= 0.9)\n",
                rounds, mib / bestEngine, bestEngine, mib / bestCurl, bestCurl, bestCurl / bestEngine);

    // The player's path: the same file through the engine's stream relay (and its cache).
    char *streamUrl = zelt_session_get_stream_url(session, "big", "%2Fbig.mkv", "tok");
    // Run once and only printed; no goal depends on it. The URL must stay allocated until curl is
    // done.
    const double relay = curlSeconds(streamUrl, root + "/relay.out", false);
    ::unlink((root + "/relay.out").c_str());
    std::free(streamUrl);
    zelt_session_quit_stream_mode(session);
    zelt_session_clear_stream_cache(session);
    std::printf("1 GiB through the stream relay to curl: %.0f MiB/s (%.2f s)\n", mib / relay, relay);

    // Polling cost while five transfers run (paced so they keep running during the sampling).
    morvex_test_throttle(session, 64 << 20);
    std::vector<uint64_t> tasks;
    for (int i = 0; i < 5; ++i) {
        const std::string dest = root + "/run" + std::to_string(i) + ".out";
        const std::string fid = "big";
        // The same source under five ids gives five separate tasks without more disk space.
        server.addFile("big" + std::to_string(i), src, "tok");
        const uint64_t t = zelt_session_create_task(session, ("big" + std::to_string(i)).c_str(), "tok", dest.c_str());
        zelt_session_start_task(session, t);
        tasks.push_back(t);
    }
    while (statusOf(session, tasks.back()) != 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<double> us;
    const int samples = 200000;
    us.reserve(samples);
    for (int i = 0; i < samples; ++i) {
        // Takes the tasks in turn, 40,000 samples each.
        const uint64_t t = tasks[size_t(i) % tasks.size()];
        const auto a = Clock::now();
        char *p = zelt_session_get_taskinfo(session, t);
        std::free(p);
        // A sample includes freeing the answer, which every caller has to do as well.
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
    }
    // Counted after the sampling, to show whether the load lasted throughout.
    int running = 0;
    for (uint64_t t : tasks)
        running += statusOf(session, t) == 2;
    // The percentiles index the sorted samples: p99 is element 198,000 of 200,000.
    std::sort(us.begin(), us.end());
    std::printf("zelt_session_get_taskinfo with 5 transfers (%d still running at the end): p50 %.2f us, p99 %.2f us, "
                "max %.1f us over %d calls (goal p99 < 50 us)\n",
                running, us[us.size() / 2], us[us.size() * 99 / 100], us.back(), samples);
    // The session is closed while the server still answers, as transfers may still be running.
    morvex_test_close_session(session);
    server.stop();
    qvbench::Goals goals;
    goals.atLeast("engine download / curl -o", bestCurl / bestEngine, 0.9);
    // Held as an upper bound in microseconds (goal < 50).
    goals.atMost("zelt_session_get_taskinfo p99 (us)", us[us.size() * 99 / 100], 50);
    return goals.exitCode();
}
