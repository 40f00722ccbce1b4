#include "startup.h"

#include "app_wiring.h"
#include "application.h"
#include "base/work_pool.h"
#include "databases/app_database.h"
#include "databases/settings.h"
#include "framework/async.h"
#include "framework/ui/loading_overlay_widget.h"
#include "framework/ui/overlay_layer.h"
#include "http/app_http.h"
#include "http/user_interceptor.h"
#include "i18n/my_i18n.h"
#include "router/app_router.h"
#include "proxy/proxy.h"
#include "tessik/nativee_global.h"
#include "theme/theme_controller.h"
#include "ui/desktop_platform.h"
#include "ui/user/user_view_model.h"
#include "utils/analytics_utils.h"
#include "utils/app_paths.h"
#include "download/connectivity_provider.h"
#include "platform/connectivity.h"
#include "platform/preferences.h"
#include "utils/connectivity_utils.h"
#include "utils/encrypt_util.h"
#include "theme/const/app_color.h"
#include "x_enctypt/encrypt/cipher_primitives.h"
#include "zo_database/database_manager.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDebug>
#include <QEvent>
#include <QFontDatabase>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <clocale>

namespace qv {

namespace {

struct Process {
    std::unique_ptr<ProviderLogger> logger;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<CustomHttpsProxy> proxy;
};

Process &process()
{
    static Process p;
    return p;
}

// Whether this start signs in with a kept token (one is expected from the keyring, or was read):
// its first screen is the rail, which reads the user from the database. Asked once the settings
// are open.
bool startSignsIn()
{
    return Settings::tokenExpected() || !Settings::token().isEmpty();
}

constexpr std::chrono::milliseconds kNetworkInformationDelay{1000};

void trace(const Startup::Steps &steps, const char *step)
{
    if (steps.trace)
        steps.trace(QString::fromLatin1(step));
}

// Runs work the first frame does not need on the loop's turn after the widget first paints.
class AfterFirstPaint : public QObject
{
public:
    AfterFirstPaint(QWidget *widget, std::function<void()> work) : QObject(widget), m_work(std::move(work))
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_queued) {
            m_queued = true;
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_work();
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> m_work;
    bool m_queued = false;
};

} // namespace

void SessionLogout::exitAccount(ProviderContainer &container, QWidget *context)
{
    spawn(container.read(userViewModelProvider)->exitAccount(QPointer<QWidget>(context)));
}

void SessionLogout::logOut()
{
    // Before the root is shown a reply only clears the token.
    ProviderContainer *c = Startup::container();
    if (!c || !process().scope)
        return;
    QWidget *context = c->read(navigatorKeyPrivder)->currentContext();
    if (m_exit)
        m_exit(*c, context);
}

ProviderContainer *Startup::container()
{
    return process().container.get();
}

void Startup::reset()
{
    Process &p = process();
    // The process's client outlives the run: a request still in flight would resume its caller
    // after the state it works on is gone, so its callers are let go first.
    if (AppHttp::_httpClient)
        AppHttp::_httpClient->abandonInFlight();
    p.scope.reset();
    p.container.reset();
    p.logger.reset();
    p.proxy.reset();
}

Startup::Steps Startup::defaultSteps(QWidget *window)
{
    Steps s;
    s.prepareRoot = [] {
        spawn(MyI18n::preloadTranslations());
        const bool signsIn = startSignsIn();
        // Each made once per process, here on a worker while the steps go on; the rail's first
        // frame would otherwise wait for them on the UI thread: the font list (fontconfig's
        // configuration and every font's entry), OpenSSL's configuration with the ciphers that
        // sign the rail's first request, the hand-made colour schemes, the session bus's
        // connection (the root asks the desktop's settings portal for light or dark over it).
        // A start that signs in reads the user for the rail's first frame: the database driver
        // loads here as well (Qt's scan of its plug-in folders, then the SQLite libraries mapped
        // and bound: some 3 ms), so that opening the file on the UI thread only makes the driver.
        workPool().start([signsIn] {
            if (signsIn)
                DatabaseManager::preloadDriver();
            QFontDatabase::families();
            try {
                encrypt_detail::prepareCiphers();
            } catch (const std::exception &) {
                // Fails again, and is reported, where a request is signed.
            }
            AppColor::customSlot();
            QDBusConnection::sessionBus();
        });
    };
    s.initMedia = [] {
        // The player library refuses any numeric locale but "C".
        std::setlocale(LC_NUMERIC, "C");
    };
    s.initAppData = [] { return Settings::openAppData(); };
    s.initAnalytics = [] {
        Platform<Analytics>::get().initializeApp(QStringLiteral("quorvane"),
                                                 DefaultAnalyticsOptions::currentPlatform());
    };
    s.runSession = [](const QString &a, const QString &b, const QString &guid) {
        return NativeeGlobal::zeltRunSession(a, b, guid);
    };
    s.initDatabase = [] {
        // A start that signs in opens the file now, and stops here when it cannot. A start to the
        // sign-in form needs no database until the user has signed in: the tables are made when
        // the file is first used, and until then no SQLite is loaded.
        if (startSignsIn())
            AppDatabase::initSqlDatabase();
        else
            AppDatabase::tablesOnOpen();
    };
    s.startProxy = []() -> QCoro::Task<void> {
        auto &proxy = process().proxy;
        proxy = std::make_unique<CustomHttpsProxy>(4041);
        // The proxy reports its own failure to listen; start-up goes on without it.
        TcpListener *listening = co_await proxy->init();
        if (!listening)
            proxy.reset();
    };
    QPointer<QWidget> target(window);
    s.runRoot = [target](ProviderContainer &container) {
        if (!target)
            throw std::runtime_error("the window is gone");
        setRootWindow(target);
        installLoadingOverlay();
        auto *root = new Application(nullptr, &container);
        if (auto *main = qobject_cast<QMainWindow *>(target.data())) {
            main->setCentralWidget(root);
        } else {
            auto *layout = target->layout() ? target->layout() : new QVBoxLayout(target);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(root);
        }
        root->ensureBuilt();
        // The network's kind is asked of NetworkManager over the system bus: a while after the
        // window first paints, so the page the user came for (the sign-in form or the rail, built
        // a turn or two later) draws first.
        new AfterFirstPaint(root, [root] {
            QTimer::singleShot(kNetworkInformationDelay, root, [] {
                if (auto *desktop = qobject_cast<DesktopConnectivity *>(&Platform<Connectivity>::get()))
                    desktop->loadBackend();
            });
        });
    };
    return s;
}

QCoro::Task<void> Startup::configDownloadEngine(Steps steps)
{
    trace(steps, "configDownloadEngine");
    co_await AppPaths::settingsDefaultSavePath();
    const QString documents = co_await AppPaths::getAppDataPath();
    const QString guid = co_await EncryptUtil::getGUID();
    const qint64 session = steps.runSession(documents, documents, guid);
    qDebug().noquote() << "zelt run session1 ->" << session;
    // Everything after reads the session from the preferences in memory, which hold it now; the
    // file takes it on a worker, and its sync to the disk (milliseconds, far more on a busy disk)
    // does not hold up the window.
    spawn(Settings::downloadEngineSession(session));
}

QCoro::Task<void> Startup::waitForToken(Steps steps)
{
    co_await Settings::tokenRead();
    if (Settings::token().isEmpty()) {
        trace(steps, "checkNetworkd");
        co_await ConnectivityUtils::checkNetworkd();
    }
}

QCoro::Task<void> Startup::main(Steps steps)
{
    trace(steps, "initMedia");
    steps.initMedia();

    trace(steps, "initAppData");
    co_await steps.initAppData();

    if (steps.prepareRoot) {
        trace(steps, "prepareRoot");
        steps.prepareRoot();
    }

    // A token this program left in the keyring is read while the steps that need none run, up
    // to the root. Otherwise whether there is one decides now if the rest waits for a connection.
    const bool tokenExpected = Settings::tokenExpected();
    if (!tokenExpected)
        co_await waitForToken(steps);

    trace(steps, "analytics");
    try {
        steps.initAnalytics();
        AnalyticsUtils::installErrorHooks();
    } catch (const std::exception &e) {
        qDebug().noquote() << "analytics init failed:" << e.what();
    }

    co_await configDownloadEngine(steps);

    trace(steps, "initSqlDatabase");
    steps.initDatabase();

    trace(steps, "container");
    Process &p = process();
    p.logger = std::make_unique<ProviderLogger>();
    std::vector<Override> wiring = appWiring();
    wiring.insert(wiring.end(), steps.overrides.begin(), steps.overrides.end()); // the later one wins
    p.container = std::make_unique<ProviderContainer>(std::move(wiring), std::vector<ProviderObserver *>{p.logger.get()});
    ProviderContainer &container = *p.container;

    trace(steps, "theme");
    co_await container.read(themeServerProvider)->init();
    container.read(themeControllerProvider);

    trace(steps, "translations");
    MyI18n::translations().missingKeyHandler = [](const QString &) {};
    MyI18n::translations().missingTranslationHandler = [](const QString &, const QString &) {};

    trace(steps, "connectivityProvider");
    container.read(connectivityProvider);

    trace(steps, "proxy");
    co_await steps.startProxy();

    if (tokenExpected)
        co_await waitForToken(steps);

    trace(steps, "root");
    p.scope = std::make_unique<ProviderScope>(container);
    steps.runRoot(container);
}

} // namespace qv

namespace {

QCoro::Task<> startInWindow(QPointer<QWidget> window)
{
    QString failure;
    try {
        co_await qv::Startup::main(qv::Startup::defaultSteps(window));
        co_return;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    qWarning().noquote() << "start-up failed:" << failure;
    QMessageBox::critical(window, QStringLiteral("Quorvane"), QStringLiteral("Quorvane could not start:\n") + failure);
    QCoreApplication::exit(1);
}

} // namespace

namespace qv {

void Startup::launch(QWidget *window)
{
    installDesktopPlatform();
    // Read while the window first shows: initAppData then finds the settings read and asks the
    // keyring for the token at once, not after the empty window's first paint.
    Preferences::prefetch(Preferences::defaultFilePath());
    // Runs once the host's event loop does, so a failure can end it.
    QTimer::singleShot(0, window, [window = QPointer<QWidget>(window)] { spawn(startInWindow(window)); });
}

} // namespace qv
