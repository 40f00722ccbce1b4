// devservice: the local stand-in of the service's HTTP API.
//   devservice --port N --state DIR [--tls-cert F --tls-key F | --plain] [--reset-demo-password]
// Without a certificate and without --plain it makes a self-signed one in DIR; point the client's
// extra CA build setting (QV_EXTRA_CA_FILE) at it. File contents for the transfer engine are served
// over plain HTTP on port N + 1 (the engine's default content address), stored in DIR/content.
#include "content_server.h"
#include "dev_cert.h"
#include "dev_service.h"
#include "dev_state.h"

#include <QCoreApplication>
#include <QDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static void usage()
{
    std::fprintf(stderr,
                 "usage: devservice --port N --state DIR [--tls-cert FILE --tls-key FILE | --plain] "
                 "[--reset-demo-password]\n");
}

int main(int argc, char **argv)
{
    int port = 18443;
    std::string stateDir, cert, key;
    bool plain = false;
    bool resetDemo = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--port")
            port = std::atoi(next().c_str());
        else if (a == "--state")
            stateDir = next();
        else if (a == "--tls-cert")
            cert = next();
        else if (a == "--tls-key")
            key = next();
        else if (a == "--plain")
            plain = true;
        else if (a == "--reset-demo-password")
            resetDemo = true;
        else {
            usage();
            return 2;
        }
    }
    if (stateDir.empty() || port < 0 || port > 65534 || (cert.empty() != key.empty()) || (plain && !cert.empty())) {
        usage();
        return 2;
    }

    // Stop cleanly on Ctrl-C / SIGTERM: block them here and wait for them below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    QCoreApplication app(argc, argv);
    if (!QDir().mkpath(QString::fromStdString(stateDir))) {
        std::fprintf(stderr, "devservice: cannot create %s\n", stateDir.c_str());
        return 1;
    }
    if (!plain && cert.empty()) {
        cert = stateDir + "/devservice-cert.pem";
        key = stateDir + "/devservice-key.pem";
        std::string error;
        if (!qv::dev::generateDevCertificate(cert, key, &error)) {
            std::fprintf(stderr, "devservice: %s\n", error.c_str());
            return 1;
        }
        std::printf("certificate: %s\n", cert.c_str());
    }

    qv::dev::ContentServer content(stateDir + "/content");
    qv::dev::DevService service(stateDir);
    const int contentPort = port == 0 ? 0 : port + 1;
    if (!content.start(contentPort)) {
        std::fprintf(stderr, "devservice: cannot listen on 127.0.0.1:%d\n", contentPort);
        return 1;
    }
    // After the start: the demo pictures' links take the content server's address.
    service.setContentServer(&content);
    if (!service.start(port, cert, key)) {
        std::fprintf(stderr, "devservice: cannot listen on 127.0.0.1:%d\n", port);
        content.stop();
        return 1;
    }
    if (resetDemo && !qv::dev::resetDemoPassword(service))
        std::printf("devservice: this state has no demo account to reset\n");
    std::printf("devservice listening on %s\n", service.baseUrl().c_str());
    std::printf("file contents on %s\n", content.baseUrl().c_str());
    if (auto demo = qv::dev::demoLogin(service))
        std::printf("demo log-in: %s or %s, password %s\n", demo->email.c_str(), demo->account.c_str(),
                    demo->password.c_str());
    else
        std::printf("demo log-in: demo@example.com or demo, with the password printed at this state's first "
                    "start (--reset-demo-password makes a new one)\n");
    std::fflush(stdout);

    int sig = 0;
    sigwait(&signals, &sig);
    // Each server's handlers call the other: both stop before either goes.
    service.stop();
    content.stop();
    return 0;
}
