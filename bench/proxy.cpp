// Throughput of the local CONNECT proxy: 512 MiB through one tunnel to a local sink, then the
// same total over 20 parallel tunnels, each against the same transfer through a bare relay
// (goals: one tunnel >= 0.95, twenty >= 0.9). The bare relay is the least a CONNECT relay can
// do: a blocking thread per direction of each tunnel, splicing through a pipe, no event loop.
// The same transfers straight to the sink are printed too, but they are not the yardstick: they
// do half the work, since on loopback each relayed byte crosses the TCP stack twice. Twenty
// direct connections keep every core busy, so twenty tunnels through any relay move about half
// of what they move; one direct connection leaves cores free, but how its threads and the
// relay's land on them moves the figure by a fifth from run to run.
// Also prints the longest gap of a 1 ms timer on the loop that runs the proxy (the UI loop in
// the client) while the tunnels relay (goal < 8 ms), in wall time and in that thread's CPU time
// (on a loaded machine the wall gap also counts the time the thread waited for a core), next to
// the longest gap of an idle thread meanwhile (what the machine makes any thread wait). Each
// figure is the median of its rounds; direct, proxied and bare-relay runs take turns, so all
// meet the same conditions. Exits non-zero when a goal is missed. Loopback only.
#include "bench_goals.h"
#include "proxy/api_host_resolver.h"
#include "proxy/proxy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>
#include <QTcpServer>

#include <QCoro/QCoroTask>

#include <arpa/inet.h>
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr qint64 kTotal = qint64(512) << 20;
constexpr double kOneTunnelGoal = 0.95;
constexpr double kTwentyTunnelsGoal = 0.9;
constexpr double kGapGoalMs = 8.0;
constexpr size_t kBlock = 256 * 1024;

class SinkResolver : public qv::ApiHostResolver
{
public:
    explicit SinkResolver(quint16 sinkPort) : m_sinkPort(sinkPort) { }
    void resolve(QObject *, Done done) override { done(QStringLiteral("127.0.0.1")); }
    qv::ProxyEndpoint endpoint(const QString &address, quint16) const override { return {address, m_sinkPort}; }

private:
    quint16 m_sinkPort;
};

sockaddr_in loopback(quint16 port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return addr;
}

// A socket listening on a free loopback port; sets `port` to that port.
int listenOnLoopback(quint16 &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = loopback(0);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), len);
    ::listen(fd, 128);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// Accepts connections and reads everything they send, each on its own thread.
class Sink
{
public:
    Sink() { m_fd = listenOnLoopback(m_port); }
    ~Sink() { ::close(m_fd); }
    quint16 port() const { return m_port; }

    // Reads `connections` connections to their end; returns the bytes received.
    qint64 drain(int connections)
    {
        std::atomic<qint64> total{0};
        std::vector<std::thread> readers;
        for (int i = 0; i < connections; ++i) {
            const int c = ::accept(m_fd, nullptr, nullptr);
            readers.emplace_back([c, &total] {
                std::vector<char> buf(kBlock);
                qint64 n = 0;
                for (;;) {
                    const ssize_t r = ::recv(c, buf.data(), buf.size(), 0);
                    if (r <= 0)
                        break;
                    n += r;
                }
                ::close(c);
                total += n;
            });
        }
        for (auto &t : readers)
            t.join();
        return total;
    }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t w = ::send(fd, data, size, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        data += w;
        size -= size_t(w);
    }
    return true;
}

// One sender: connects, opens a tunnel when asked, sends `bytes`, closes.
bool sendStream(quint16 port, bool tunnel, qint64 bytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in addr = loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0)
        return false;
    if (tunnel) {
        const char request[] = "CONNECT sink HTTP/1.1\r\n\r\n";
        sendAll(fd, request, sizeof request - 1);
        char reply[39];
        size_t got = 0;
        while (got < sizeof reply) {
            const ssize_t r = ::recv(fd, reply + got, sizeof reply - got, 0);
            if (r <= 0)
                return false;
            got += size_t(r);
        }
        if (std::memcmp(reply, "HTTP/1.1 200", 12) != 0)
            return false;
    }
    std::vector<char> block(kBlock, 'x');
    bool ok = true;
    for (qint64 left = bytes; ok && left > 0; left -= qint64(kBlock))
        ok = sendAll(fd, block.data(), size_t(std::min<qint64>(left, qint64(kBlock))));
    ::shutdown(fd, SHUT_WR);
    char c;
    while (::recv(fd, &c, 1, 0) > 0) { }
    ::close(fd);
    return ok;
}

// The yardstick of the twenty-tunnel figure: a CONNECT relay with nothing but the relaying.
// Each accepted connection gets a thread that reads the request head, answers as the proxy does,
// connects to the sink and splices the client's bytes to it, while a second thread splices the
// other way; both block in the kernel.
class BareRelay
{
public:
    explicit BareRelay(quint16 sinkPort) : m_sinkPort(sinkPort)
    {
        m_fd = listenOnLoopback(m_port);
        m_acceptor = std::thread([this] {
            for (;;) {
                const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    return;
                std::thread(&BareRelay::tunnel, client, m_sinkPort).detach();
            }
        });
    }
    ~BareRelay()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        m_acceptor.join();
        ::close(m_fd);
    }
    quint16 port() const { return m_port; }

private:
    static void tunnel(int client, quint16 sinkPort)
    {
        std::string head;
        char c;
        while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
            if (::recv(client, &c, 1, 0) != 1) {
                ::close(client);
                return;
            }
            head += c;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in addr = loopback(sinkPort);
        static const char kReply[] = "HTTP/1.1 200 Connection established\r\n\r\n";
        if (::connect(server, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0
            || !sendAll(client, kReply, sizeof kReply - 1)) {
            ::close(server);
            ::close(client);
            return;
        }
        std::thread back(&BareRelay::splice, server, client);
        splice(client, server);
        back.join();
        ::close(server);
        ::close(client);
    }

    // Moves bytes from `from` to `to` until `from` ends, then ends the writing side of `to`.
    static void splice(int from, int to)
    {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            return;
        bool open = true;
        while (open) {
            const ssize_t in = ::splice(from, nullptr, pipe[1], nullptr, kBlock, SPLICE_F_MOVE);
            if (in <= 0)
                break;
            for (ssize_t left = in; open && left > 0;) {
                const ssize_t out = ::splice(pipe[0], nullptr, to, nullptr, size_t(left), SPLICE_F_MOVE);
                open = out > 0;
                left -= out;
            }
        }
        ::shutdown(to, SHUT_WR);
        ::close(pipe[0]);
        ::close(pipe[1]);
    }

    quint16 m_sinkPort;
    int m_fd = -1;
    quint16 m_port = 0;
    std::thread m_acceptor;
};

clockid_t g_proxyClock;

double proxyCpuSeconds()
{
    timespec ts{};
    clock_gettime(g_proxyClock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// MB/s for `total` bytes over `streams` parallel connections, direct or through the proxy.
double run(quint16 proxyPort, Sink &sink, bool tunnel, int streams, double *proxyLoad = nullptr)
{
    const double cpuStart = proxyCpuSeconds();
    const qint64 each = kTotal / streams;
    qint64 received = 0;
    const auto start = Clock::now();
    std::thread drainer([&] { received = sink.drain(streams); });
    std::vector<std::thread> senders;
    for (int i = 0; i < streams; ++i)
        senders.emplace_back([&] { sendStream(tunnel ? proxyPort : sink.port(), tunnel, each); });
    for (auto &t : senders)
        t.join();
    drainer.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (proxyLoad)
        *proxyLoad = (proxyCpuSeconds() - cpuStart) / seconds;
    if (received != each * streams)
        std::fprintf(stderr, "short transfer: %lld of %lld bytes\n", static_cast<long long>(received),
                     static_cast<long long>(each * streams));
    return double(received) / seconds / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    pthread_getcpuclockid(pthread_self(), &g_proxyClock);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    Sink sink;
    qv::CustomHttpsProxy proxy(0, std::make_shared<SinkResolver>(sink.port()));
    if (!QCoro::waitFor(proxy.init())) {
        std::fprintf(stderr, "proxy cannot listen\n");
        return 1;
    }
    const quint16 proxyPort = proxy.listeningPort();
    // The default splices; "--copy" and "--auto" (copy while one tunnel is open) try the others.
    if (app.arguments().contains(QStringLiteral("--copy")))
        proxy.setOptions({.transfer = qv::SocketRelay::Transfer::Copy});
    else if (app.arguments().contains(QStringLiteral("--auto")))
        proxy.setOptions({.transfer = qv::SocketRelay::Transfer::Auto});

    // What the user feels: how long the loop that runs the proxy (the UI loop in the client) goes
    // without running a 1 ms timer while tunnels relay.
    std::atomic<qint64> longestGapNs = 0;
    std::atomic<qint64> longestCpuGapNs = 0;
    QElapsedTimer loopClock;
    loopClock.start();
    qint64 lastTick = 0;
    qint64 lastCpu = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = loopClock.nsecsElapsed();
        const qint64 cpu = qint64(proxyCpuSeconds() * 1e9);
        if (lastTick && now - lastTick > longestGapNs.load())
            longestGapNs = now - lastTick;
        if (lastTick && cpu - lastCpu > longestCpuGapNs.load())
            longestCpuGapNs = cpu - lastCpu;
        lastTick = now;
        lastCpu = cpu;
    });
    tick.start();

    // The proxy lives on this thread's event loop; the transfers run on workers. The machine is
    // shared, so direct, proxied and bare-relay runs take turns and the median of the rounds is
    // reported.
    bool met = true;
    qvbench::IdleTicker idle;
    BareRelay bare(sink.port());
    std::thread driver([&] {
        constexpr int kRounds = 31;
        for (const int streams : {1, 20}) {
            run(proxyPort, sink, false, streams); // warm-up
            run(bare.port(), sink, true, streams);
            std::vector<double> direct, proxied, relayed, overDirect, overBare, load, gaps, cpuGaps, floors;
            for (int round = 0; round < kRounds; ++round) {
                double busy = 0;
                direct.push_back(run(proxyPort, sink, false, streams));
                longestGapNs = 0;
                longestCpuGapNs = 0;
                idle.reset();
                proxied.push_back(run(proxyPort, sink, true, streams, &busy));
                floors.push_back(idle.longestMs());
                gaps.push_back(double(longestGapNs.load()) / 1e6);
                cpuGaps.push_back(double(longestCpuGapNs.load()) / 1e6);
                relayed.push_back(run(bare.port(), sink, true, streams));
                overDirect.push_back(proxied.back() / direct.back());
                overBare.push_back(proxied.back() / relayed.back());
                load.push_back(busy);
            }
            auto median = [](std::vector<double> v) {
                std::sort(v.begin(), v.end());
                return v[v.size() / 2];
            };
            const std::vector<double> &ratio = overBare;
            const double goal = streams == 1 ? kOneTunnelGoal : kTwentyTunnelsGoal;
            std::printf("%2d stream(s), 512 MiB total, median of %d: direct %7.0f MB/s, bare relay %7.0f MB/s, "
                        "through proxy %7.0f MB/s; proxy / direct %.2f, proxy / bare relay %.2f (goal >= %.2f; "
                        "best %.2f), UI loop busy %.0f%%, longest UI loop gap %.1f ms (goal < %.0f; worst "
                        "%.1f), most UI loop CPU time between two ticks %.1f ms (worst %.1f), an idle thread's "
                        "longest gap %.1f ms (worst %.1f)\n",
                        streams, kRounds, median(direct), median(relayed), median(proxied), median(overDirect),
                        median(overBare), goal,
                        *std::max_element(ratio.begin(), ratio.end()), median(load) * 100, median(gaps),
                        kGapGoalMs, *std::max_element(gaps.begin(), gaps.end()), median(cpuGaps),
                        *std::max_element(cpuGaps.begin(), cpuGaps.end()), median(floors),
                        *std::max_element(floors.begin(), floors.end()));
            std::fflush(stdout);
            met = met && median(ratio) >= goal && median(gaps) < kGapGoalMs;
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    driver.join();
    return met ? 0 : 1;
}
