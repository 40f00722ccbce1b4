// Runner: the host program. It owns the event loop and the window, registers the native
// plug-ins, applies the quit rule and hands the window to the application library.
#include "quit_rule.h"
#include "single_instance.h"
#include "startup_probe.h"

#include "framework/method_channel.h"
#include "tessik_plugin.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QMainWindow>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

extern "C" void qv_app_main(QWidget *window);
extern "C" void qv_app_framework_error(const char *details);
extern "C" qv::BinaryMessenger *qv_app_messenger();
extern "C" void qv_app_open_link(const char *link);

namespace {

// Errors thrown while a widget builds, lays out or paints go to the application's hook
// instead of ending the process.
class RunnerApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            qv_app_framework_error(e.what());
        } catch (...) {
            qv_app_framework_error("unknown error");
        }
        return false;
    }
};

// Registers every native plug-in of the program on the application's messenger.
void RegisterGeneratedPlugins()
{
    static qv::PluginRegistrar tessik(*qv_app_messenger());
    qv::TessikPlugin::registerWith(tessik);
}

// SIGTERM and SIGINT (the session ending, Ctrl-C) end the loop cleanly.
int g_signalFd[2] = {-1, -1};
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalFd[0], &c, 1);
}

void watchTerminationSignals(QApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFd) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalFd[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] auto n = ::read(g_signalFd[1], &c, 1);
        QCoreApplication::exit(0);
    });
    struct sigaction sa {
    };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    RunnerApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setDesktopFileName(QStringLiteral("quorvane"));
    // The window's icon is decoded on a worker while the window is made, and set as the window
    // shows, before the content (whose tray takes the same picture) is built. Read as PNG
    // without asking the image plug-ins: Qt asks every one of them whether it reads the file
    // first, even for a named format, which loads them all.
    auto iconRead = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> iconImage = iconRead->future();
    iconRead->start();
    QThreadPool::globalInstance()->start([iconRead] {
        QImageReader reader(QStringLiteral(":/icons/app_icon.png"), "png");
        reader.setAutoDetectImageFormat(false);
        iconRead->addResult(reader.read());
        iconRead->finish();
    });
    // Closing the window is a quit request the rule decides; Qt must not quit on its own.
    QApplication::setQuitOnLastWindowClosed(false);
    watchTerminationSignals(app);

    // The link the desktop opens us with (the .desktop file's %U): the first argument that is no option.
    QString link;
    for (const QString &arg : app.arguments().mid(1))
        if (!arg.startsWith(QLatin1Char('-'))) {
            link = arg;
            break;
        }

    // A second start hands its link (or a plain "show yourself") to the running program and
    // ends, before any engine opens.
    SingleInstance instance;
    if (!instance.claim()) {
        const InstanceMessage message = link.isEmpty() ? InstanceMessage{InstanceMessage::Kind::raise, {}}
                                                       : InstanceMessage{InstanceMessage::Kind::openLink, link};
        // Said on the terminal too: the window shown may be on another display or desktop.
        if (instance.send(message)) {
            std::fprintf(stderr,
                         "Quorvane is already running for this user (%s); its window was brought to the front.\n",
                         qPrintable(instance.socketPath()));
            return 0;
        }
        std::fprintf(stderr, "Quorvane is already running for this user (%s) but does not answer.\n",
                     qPrintable(instance.socketPath()));
        return 1;
    }

    QMainWindow window;
    window.setObjectName(QStringLiteral("MainWindow"));
    window.setWindowTitle(QStringLiteral("Quorvane"));
    window.resize(1200, 800);
    window.setMinimumSize(800, 560);

    qv_app_main(&window);
    RegisterGeneratedPlugins();

    QObject::connect(&instance, &SingleInstance::raiseRequested, &window, [&window] {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
    });

    QObject::connect(&instance, &SingleInstance::linkReceived, &window,
                     [](const QString &l) { qv_app_open_link(l.toUtf8().constData()); });
    if (!link.isEmpty())
        qv_app_open_link(link.toUtf8().constData());

    QuitRule rule(&window);
    app.installEventFilter(&rule);
    window.installEventFilter(&rule);

    // The sign-in form (signed out) or the rail of the signed-in window.
    StartupProbe probe({QStringLiteral("loginForm"), QStringLiteral("MianHomePapge")});
    if (StartupProbe::enabled())
        app.installEventFilter(&probe);

    // Taken out of the future, which main() keeps: the pixmap converts that one copy in place
    // instead of holding a second image of the icon for the program's life.
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(iconImage.takeResult())));
    window.show();
    return app.exec();
}
