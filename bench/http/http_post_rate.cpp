// 1,000 sequential signed POSTs to devservice over HTTPS on loopback, through AppHttp, against the
// curl command line sending the same 1,000 bodies on one kept-alive connection.
// Prints the ratio of the two times; goal: at most 1.5.
#include "dev_service_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qv;

namespace {

constexpr int kRequests = 1000;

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
    p.start(curl, {QStringLiteral("-s"), QStringLiteral("-K"), config});
    p.waitForFinished(120000);
    const double ms = t.nsecsElapsed() / 1e6;
    if (p.exitCode() != 0)
        throw std::runtime_error("curl failed with exit code " + std::to_string(p.exitCode()));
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
    for (int i = 0; i < kRequests; ++i) {
        QByteArray body = QByteArray::fromStdString(sent[std::size_t(i)].body);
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
        config.write("output = \"/dev/null\"\n");
    }
    config.close();

    std::vector<double> client, cli;
    for (int round = 0; round < 5; ++round) {
        client.push_back(clientRun(h));
        cli.push_back(curlRun(curl, config.fileName()));
    }
    std::sort(client.begin(), client.end());
    std::sort(cli.begin(), cli.end());
    const double c = client[client.size() / 2], k = cli[cli.size() / 2];
    std::printf("%d sequential signed POSTs over HTTPS on loopback (median of 5)\n", kRequests);
    std::printf("AppHttp:          %8.1f ms  (%.3f ms per request)\n", c, c / kRequests);
    std::printf("curl command line: %7.1f ms  (%.3f ms per request, one kept-alive connection)\n", k, k / kRequests);
    std::printf("ratio AppHttp / curl: %.2f (goal <= 1.5)\n", c / k);
    return c / k <= 1.5 ? 0 : 1;
}
