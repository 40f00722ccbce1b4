// 1,000 sequential signed POSTs to devservice over HTTPS on loopback, through AppHttp, against two
// yardsticks sending the same 1,000 bodies on one kept-alive connection: the curl command line
// (its replies discarded through a pipe) and, the honest floor, one reused libcurl easy handle in
// this process. Goals: at most 1.5 against the command line, at most 1.3 against the floor.
#include "dev_service_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qv;

namespace {

constexpr int kRequests = 1000;
// The three runs take turns this many times, and each figure is the median of its runs. devservice
// answers from threads of this process, and where the scheduler puts them beside the client's
// moves the figures: with five rounds, five bench runs in a row on a quiet machine gave ratios
// to the floor from 0.92 to 1.44; with 21, from 1.12 to 1.22.
constexpr int kRounds = 21;

QCoro::Task<void> postMany(AppHttp *http, int count)
{
    for (int i = 0; i < count; ++i) {
        Json body = Json::object();
        body["page"] = i;
        body["size"] = 30;
        body["title"] = std::string("abc");
        body["other"] = Json::object();
        HttpReply r = co_await http->post(QStringLiteral("_dev/echo"), std::move(body));
        if (r.data["code"] != 200)
            throw std::runtime_error("unexpected reply");
    }
}

double clientRun(test::DevServiceHarness &h)
{
    QElapsedTimer t;
    t.start();
    test::awaitTask(postMany(&h.http(), kRequests));
    return t.nsecsElapsed() / 1e6;
}

double curlRun(const QString &curl, const QString &config)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    // The replies come back through a pipe and are dropped as they arrive, as a null device would
    // (some machines have a regular file there, which made curl look slower than it is).
    QObject::connect(&p, &QProcess::readyReadStandardOutput, [&p] { p.readAllStandardOutput(); });
    p.start(curl, {QStringLiteral("-s"), QStringLiteral("-K"), config});
    while (!p.waitForFinished(10))
        p.readAllStandardOutput();
    const double ms = t.nsecsElapsed() / 1e6;
    if (p.exitCode() != 0)
        throw std::runtime_error("curl failed with exit code " + std::to_string(p.exitCode()));
    return ms;
}

size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

// The floor: the same requests through one easy handle, blocking, reused for every request.
double easyHandleRun(const QByteArray &url, const QByteArray &caFile, const std::vector<QByteArray> &bodies)
{
    CURL *e = curl_easy_init();
    curl_slist *headers = nullptr;
    for (const char *h : {"Content-Type: application/json", "Authorization: Bearer bench-token", "Accept-Language: zh",
                          "os: 3", "Accept:", "Expect:"})
        headers = curl_slist_append(headers, h);
    curl_easy_setopt(e, CURLOPT_URL, url.constData());
    curl_easy_setopt(e, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    QElapsedTimer t;
    t.start();
    for (const QByteArray &b : bodies) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(b.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, b.constData());
        if (curl_easy_perform(e) != CURLE_OK)
            throw std::runtime_error("in-process request failed");
    }
    const double ms = t.nsecsElapsed() / 1e6;
    curl_slist_free_all(headers);
    curl_easy_cleanup(e);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        std::fprintf(stderr, "the curl command line is not installed\n");
        return 1;
    }
    test::DevServiceHarness h(true);
    h.session.token = QStringLiteral("bench-token");
    h.session.language = QStringLiteral("zh");

    // Warm up and capture what the client sends, to have curl send the very same bodies.
    h.service().clearLog();
    test::awaitTask(postMany(&h.http(), kRequests));
    const auto sent = h.service().requests();
    QFile config(h.tempPath() + QStringLiteral("/curl.cfg"));
    config.open(QIODevice::WriteOnly);
    const QByteArray url = QByteArray::fromStdString(h.service().baseUrl()) + "_dev/echo";
    std::vector<QByteArray> bodies;
    for (int i = 0; i < kRequests; ++i) {
        QByteArray body = QByteArray::fromStdString(sent[std::size_t(i)].body);
        bodies.push_back(body);
        body.replace('\\', "\\\\").replace('"', "\\\"");
        if (i)
            config.write("next\n");
        config.write("url = \"" + url + "\"\n");
        config.write("cacert = \"" + QByteArray::fromStdString(h.certFile()) + "\"\n");
        config.write("data = \"" + body + "\"\n");
        config.write("header = \"Content-Type: application/json\"\n");
        config.write("header = \"Authorization: Bearer bench-token\"\n");
        config.write("header = \"Accept-Language: zh\"\n");
        config.write("header = \"os: 3\"\n");
    }
    config.close();

    const QByteArray caFile = QByteArray::fromStdString(h.certFile());
    std::vector<double> client, cli, floor;
    for (int round = 0; round < kRounds; ++round) {
        client.push_back(clientRun(h));
        cli.push_back(curlRun(curl, config.fileName()));
        floor.push_back(easyHandleRun(url, caFile, bodies));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double c = median(client), k = median(cli), f = median(floor);
    std::printf("%d sequential signed POSTs over HTTPS on loopback (median of %d)\n", kRequests, kRounds);
    std::printf("AppHttp:            %8.1f ms  (%.3f ms per request)\n", c, c / kRequests);
    std::printf("curl command line:  %8.1f ms  (%.3f ms per request, one kept-alive connection)\n", k, k / kRequests);
    std::printf("one reused handle:  %8.1f ms  (%.3f ms per request, blocking, in process)\n", f, f / kRequests);
    std::printf("ratio AppHttp / curl: %.2f (goal <= 1.5)\n", c / k);
    std::printf("ratio AppHttp / reused handle: %.2f (goal <= 1.3)\n", c / f);
    return c / k <= 1.5 && c / f <= 1.3 ? 0 : 1;
}
