// Signed-in start-up: the program started with a stored token, from process start to the first
// frame that shows the rail of the signed-in window, against the text yardstick
// (minimal_window.cpp --signed-in, which also loads what a signed-in client has loaded once idle)
// in the same run. A private home and keyring hold the token: the demo account signs in once
// in-process (tests/e2e/window_run.h), then Runner starts several times over that home against
// the same devservice. Runner trusts devservice through the extra CA build
// setting: devservice serves the certificate that setting names (made there, with its key beside
// it, when missing), and every start has to reach devservice, or the figures would be those of a
// window whose requests all fail. Goals: start-up <= 1.6x the yardstick, idle memory <= 1.6x
// (medians); the program fails when one is missed. Run it under a private keyring:
//   tests/keyring/run_with_keyring.sh build/release/bin/bench_startup_signed_in
//     build/release/bin/Runner build/release/bin/bench_startup_window [runs]
#include "bench_goals.h"
#include "build_config.h"
#include "window_run.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

struct Start {
    double ms = -1;
    long kb = -1;
    long libraries = -1; // shared libraries mapped once idle
    QByteArray shown; // the object name of what the first frame showed
};

// One start of `program` with the probe on; the time from just before the start to its first frame.
Start measure(const QString &program, const QStringList &arguments = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_STARTUP_PROBE"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    timespec t0{};
    clock_gettime(CLOCK_REALTIME, &t0);
    p.start(program, arguments);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    Start s;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("first-frame-ns: ")) {
            const long long frame = line.mid(16).toLongLong();
            s.ms = double(frame - (static_cast<long long>(t0.tv_sec) * 1000000000LL + t0.tv_nsec)) / 1e6;
        } else if (line.startsWith("first-frame-of: ")) {
            s.shown = line.mid(16).trimmed();
        } else if (line.startsWith("rss-kb: ")) {
            s.kb = line.mid(8).toLong();
        } else if (line.startsWith("libraries: ")) {
            s.libraries = line.mid(11).toLong();
        }
    }
    return s;
}

using qvbench::median;

double best(const std::vector<double> &v)
{
    return v.empty() ? -1 : *std::min_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <Runner> <minimal window program> [runs=5]\n", argv[0]);
        return 2;
    }
    const QString runner = QString::fromLocal8Bit(argv[1]);
    const QString yardstick = QString::fromLocal8Bit(argv[2]);
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 9;

    // The certificate Runner trusts, and its key beside it ("...cert.pem" -> "...key.pem").
    const QString ca = QString::fromUtf8(qv::build::kExtraCaFile);
    if (ca.isEmpty()) {
        std::fprintf(stderr,
                     "Runner trusts no extra CA: configure with -DQV_EXTRA_CA_FILE=<a file this bench may make>\n");
        return 1;
    }
    const QString key = ca.endsWith(QLatin1String("cert.pem")) ? ca.left(ca.size() - 8) + QStringLiteral("key.pem")
                                                               : ca + QStringLiteral(".key");
    if (QFileInfo::exists(ca) && !QFileInfo::exists(key)) {
        std::fprintf(stderr, "%s has no key at %s: devservice cannot serve it\n", qPrintable(ca), qPrintable(key));
        return 1;
    }

    QDir().mkpath(QFileInfo(ca).absolutePath()); // made there on the first run, kept for later ones
    qv::test::WindowRun run(qv::test::WindowRun::Certificate{ca, key});
    if (!run.ready()) {
        std::printf("skipped: %s\n", qPrintable(run.skipReason()));
        return 77;
    }
    run.start();
    run.signInDemo();
    run.stop(); // the token, database and folders stay for the starts below

    qvbench::Goals goals;
    measure(runner); // the first start after the sign-in makes what a later start finds
    std::vector<double> r, y, rKb, yKb, rLibs, yLibs;
    for (int i = 0; i < runs; ++i) {
        const std::size_t before = run.service().requestCount();
        const Start a = measure(runner);
        const std::size_t reached = run.service().requestCount() - before;
        const Start b = measure(yardstick, {QStringLiteral("--signed-in")});
        if (a.ms < 0 || b.ms < 0) {
            goals.fail("a start did not show its first frame");
            return goals.exitCode();
        }
        if (a.shown != "MianHomePapge") {
            goals.fail("Runner's first frame showed " + a.shown.toStdString() + ", not the rail");
            return goals.exitCode();
        }
        if (reached == 0) {
            goals.fail("Runner's start made no request devservice answered (does it trust its certificate?)");
            return goals.exitCode();
        }
        r.push_back(a.ms);
        y.push_back(b.ms);
        rKb.push_back(double(a.kb));
        yKb.push_back(double(b.kb));
        rLibs.push_back(double(a.libraries));
        yLibs.push_back(double(b.libraries));
    }
    std::printf(
        "signed-in start-up to the rail's first frame, %d warm runs, offscreen: Runner median %.0f ms (best %.0f), "
        "minimal window median %.0f ms (best %.0f), ratio %.2f (best %.2f)\n",
        runs, median(r), best(r), median(y), best(y), median(r) / median(y), best(r) / best(y));
    std::printf("resident memory once idle: Runner %.0f kB, minimal window %.0f kB\n", median(rKb), median(yKb));
    std::printf("shared libraries mapped once idle: Runner %.0f, minimal window %.0f\n", median(rLibs), median(yLibs));
    goals.atMost("signed-in start-up to the rail / yardstick (median)", median(r) / median(y), 1.6);
    goals.atMost("signed-in idle memory / yardstick (median)", median(rKb) / median(yKb), 1.6);
    return goals.exitCode();
}
