#include "window_run.h"

#include "dev_cert.h"

#include "await_task.h"
#include "settle.h"
#include "build_config.h"

#include "application.h"
#include "components/file_download_components.h"
#include "databases/settings.h"
#include "framework/ui/modal_route.h"
#include "http/app_http.h"
#include "http/http_client_provider.h"
#include "router/app_router.h"
#include "startup.h"
#include "tessik/nativee_global.h"
#include "theme/theme_controller.h"
#include "theme/theme_cross_fade.h"
#include "ui/notice/activity_dialogs.h"
#include "ui/desktop_platform.h"
#include "ui/user/user_view_model.h"
#include "zo_database/database_manager.h"

#include "morvex.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace qv::test {

namespace {

// The rail's notice of the day opens its activity dialog over everything once per start, and it
// eats clicks while open: wait for the notice request, then until the notice has opened its
// dialog or come to nothing, closing what is up meanwhile (a notice waits behind any dialog),
// and close it. A sign-in after a sign-out asks again: seen is the number of notice requests
// before it.
void dismissNotice(WindowRun &run, std::size_t seen)
{
    (void)QTest::qWaitFor([&] { return run.service().requestsTo("/home/notice").size() > seen; }, 30000);
    (void)QTest::qWaitFor(
        [&] {
            run.closeModals();
            return NoticeFlow::pending() == 0;
        },
        30000);
    run.closeModals();
}

} // namespace

WindowRun::WindowRun(std::optional<Certificate> certificate)
{
    if (!m_dir.isValid()) {
        m_skip = QStringLiteral("no temporary folder");
        return;
    }
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        m_skip = QStringLiteral("needs a private D-Bus session with a keyring (run_with_keyring.sh)");
        return;
    }
    // Every folder the program finds through the desktop lies below the private home.
    const QString home = m_dir.path();
    for (const char *sub : {"data", "config", "cache", "Downloads"})
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(sub));
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/cache")).toUtf8());
    m_appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(m_appData + QStringLiteral("/morvex"));

    const std::string cert =
        certificate ? certificate->cert.toStdString() : QString(home + QStringLiteral("/cert.pem")).toStdString();
    const std::string key =
        certificate ? certificate->key.toStdString() : QString(home + QStringLiteral("/key.pem")).toStdString();
    std::string error;
    const bool reuse = certificate && QFile::exists(certificate->cert);
    if (reuse && !QFile::exists(certificate->key)) {
        m_skip = QStringLiteral("no key beside the certificate ") + certificate->cert;
        return;
    }
    if (!reuse && !dev::generateDevCertificate(cert, key, &error)) {
        m_skip = QString::fromStdString("no certificate: " + error);
        return;
    }
    QDir().mkpath(home + QStringLiteral("/service"));
    m_service = std::make_unique<dev::DevService>(QString(home + QStringLiteral("/service")).toStdString());
    m_service->setIdleConnectionTimeout(1);
    const QUrl base(QString::fromUtf8(build::kApiBaseUrl));
    if (base.host() != QLatin1String("127.0.0.1") || !m_service->start(base.port(), cert, key)) {
        m_skip = QStringLiteral("the configured API address is not a free loopback port");
        return;
    }
    m_content = std::make_unique<dev::ContentServer>(QString(home + QStringLiteral("/content")).toStdString());
    if (!m_content->start()) {
        m_skip = QStringLiteral("the content server did not start");
        return;
    }
    m_service->setContentServer(m_content.get());
    // The engine fetches and sends file contents at the content server.
    QFile engine(m_appData + QStringLiteral("/morvex/engine.json"));
    if (engine.open(QIODevice::WriteOnly))
        engine.write(QByteArray("{\"contentBase\":\"") + QByteArray::fromStdString(m_content->baseUrl()) + "\"}");
    engine.close();

    AppHttp::init()->setExtraCaFile(QString::fromStdString(cert));
    // The desktop's clipboard, pickers and openers, as the host's launch installs them; a test
    // puts its fakes in after this.
    installDesktopPlatform();
    Platform<TessikBindings>::set(nullptr);
    Platform<Connectivity>::set(m_connectivity);
}

WindowRun::~WindowRun()
{
    stop();
    // The next run in this process reads its own private home's preferences (token, download
    // folder), as a new process would.
    if (Settings::isInitialized())
        Settings::shutdown();
    if (Platform<Connectivity>::isSet() && &Platform<Connectivity>::get() == m_connectivity.get())
        Platform<Connectivity>::set(nullptr);
    if (m_content)
        m_content->stop();
    if (m_service)
        m_service->stop();
    m_content.reset();
    m_service.reset();
}

QString WindowRun::downloads() const
{
    return home() + QStringLiteral("/Downloads/Quorvane");
}

bool WindowRun::running() const
{
    return m_window && m_window->findChild<Application *>() != nullptr;
}

void WindowRun::start()
{
    if (running())
        return;
    m_window = std::make_unique<QWidget>();
    m_window->setObjectName(QStringLiteral("programWindow"));
    m_window->resize(1100, 760);
    new QVBoxLayout(m_window.get());
    DatabaseManager::instance().setFolder(m_appData);
    Startup::Steps steps = Startup::defaultSteps(m_window.get());
    steps.initAnalytics = [] {};
    steps.overrides = m_overrides;
    m_window->show();
    const size_t notices = m_service->requestsTo("/home/notice").size();
    awaitTask(Startup::main(std::move(steps)));
    waitFor([&] { return ModalRoute::top(m_window.get()) != nullptr || router().location() != QString(); }, 3000);
    if (!Settings::token().isEmpty())
        dismissNotice(*this, notices);
}

void WindowRun::stop()
{
    if (!m_window)
        return;
    closeModals();
    const qint64 session = Settings::isInitialized() ? Settings::downloadEngineSession() : 0;
    m_window.reset();
    Startup::reset();
    if (session > 0)
        morvex_test_close_session(quint64(session));
    // The engine task of each file is kept process-wide; a new process starts without any.
    FileDownloadComponents::taskIds().clear();
    QApplication::processEvents();
    // The next start opens the database again, as a new process would.
    DatabaseManager::instance().setFolder(m_appData);
}

void WindowRun::closeNotice(std::size_t seen)
{
    dismissNotice(*this, seen);
}

void WindowRun::signIn(const QString &account, const QString &password, int type)
{
    closeModals();
    const std::size_t notices = m_service->requestsTo("/home/notice").size();
    const ResponseResult in = awaitTask(container().read(userViewModelProvider)->login(account, type, password));
    if (!in.success)
        ADD_FAILURE() << "sign-in refused: " << in.messageText().toStdString();
    router().go(QStringLiteral("/"));
    if (!waitFor([&] { return router().location() == QStringLiteral("/file"); }))
        ADD_FAILURE() << "the files tab did not show after sign-in";
    dismissNotice(*this, notices);
}

void WindowRun::signInDemo()
{
    const auto login = demo();
    if (!login) {
        ADD_FAILURE() << "devservice knows no demo password";
        return;
    }
    signIn(QString::fromStdString(login->account), QString::fromStdString(login->password));
}

ProviderContainer &WindowRun::container()
{
    ProviderContainer *c = Startup::container();
    if (!c)
        throw std::logic_error("the program is not started");
    return *c;
}

GoRouter &WindowRun::router()
{
    return *container().read(rootRouter);
}

void WindowRun::closeModals()
{
    if (!m_window)
        return;
    while (ModalRoute *r = ModalRoute::top(m_window.get()))
        r->dismiss();
}

bool WindowRun::go(const QString &location)
{
    closeModals();
    router().go(location);
    return waitFor([&] { return router().location() == location; });
}

void WindowRun::click(QWidget *widget, QPoint pos)
{
    if (!widget) {
        ADD_FAILURE() << "click on a widget that is not there";
        return;
    }
    // A user presses what the screen shows: layouts still pending run first (a frame would run
    // them before it is painted), and the press waits while something else covers the point, a
    // loading overlay still up or a page still sliding in.
    QPointer<QWidget> target(widget);
    const auto point = [&] { return pos.isNull() ? target->rect().center() : pos; };
    const auto hit = [&]() -> QWidget * {
        QWidget *top = target->window();
        return top == target ? target.data() : top->childAt(target->mapTo(top, point()));
    };
    const auto reaches = [&] {
        settleLayouts();
        if (!target)
            return true;
        QWidget *at = hit();
        return at == target || target->isAncestorOf(at);
    };
    if (!reaches() && !waitFor(reaches, 5000) && target)
        qWarning() << "click: something else still covers" << target << point() << "-" << hit();
    if (!target) {
        ADD_FAILURE() << "the widget went away before the click";
        return;
    }
    QTest::mouseClick(target, Qt::LeftButton, {}, point());
}

void WindowRun::settleLayouts()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

bool WindowRun::waitFor(const std::function<bool()> &done, int timeoutMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

void WindowRun::screenshot(const QString &name)
{
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (dir.isEmpty() || !m_window)
        return;
    QDir().mkpath(dir);
    QApplication::processEvents();
    // A theme just changed cross-fades from the old frame, and a page just shown may still slide
    // in: the picture shows the end of both.
    (void)waitFor(
        [&] {
            return m_window->findChildren<ThemeCrossFade *>().isEmpty() && animationsSettled(m_window.get());
        },
        5000);
    m_window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void WindowRun::screenshots(const QString &name)
{
    if (qEnvironmentVariableIsEmpty("QV_SCREENSHOT_DIR"))
        return;
    const auto dark = [] { return QApplication::palette().color(QPalette::Window).lightness() < 128; };
    auto theme = container().read(themeControllerProvider);
    const ThemeMode mode = theme->themeMode();
    theme->setThemeMode(ThemeMode::light);
    EXPECT_TRUE(waitFor([&] { return !dark(); }, 5000));
    screenshot(name + QStringLiteral("_light"));
    theme->setThemeMode(ThemeMode::dark);
    EXPECT_TRUE(waitFor(dark, 5000));
    screenshot(name + QStringLiteral("_dark"));
    theme->setThemeMode(mode);
    QApplication::processEvents();
}

} // namespace qv::test
