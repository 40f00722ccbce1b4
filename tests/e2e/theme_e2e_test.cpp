// The whole program on a private X display, against devservice: a profile that stores a colour
// scheme and the dark mode opens its window in that scheme's dark colours, and one that stores
// the light mode in the light ones. The window's pixels are read back from the display.
//
// The test binary is also its own screen grabber: run with --grab-screen <file> under a DISPLAY
// it saves the root window and ends.
#include "dev_cert.h"
#include "dev_service.h"

#include "await_task.h"

#include "platform/preferences.h"
#include "theme/theme_apply.h"
#include "theme/theme_controller.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace qv;

namespace {

// A private Xvfb; no window manager, so the window opens at the top left.
class PrivateDisplay
{
public:
    bool start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return false;
        for (int n = 140 + int(QCoreApplication::applicationPid() % 50); n < 260; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            m_process.start(xvfb, {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                                   QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!m_process.waitForStarted())
                return false;
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 10000 && m_process.state() == QProcess::Running) {
                if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                    m_display = QStringLiteral(":%1").arg(n);
                    return true;
                }
                m_process.waitForFinished(50);
            }
            m_process.kill();
            m_process.waitForFinished();
            m_failure = QString::fromLocal8Bit(m_process.readAllStandardError()).right(300);
        }
        return false;
    }
    ~PrivateDisplay()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished();
        }
    }
    QString display() const { return m_display; }
    QString failure() const { return m_failure; }

private:
    QString m_failure;
    QProcess m_process;
    QString m_display;
};

QProcessEnvironment privateHome(const QString &home, const QString &display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // no portal: the desktop palette decides "system"
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

QImage grabScreen(const QString &display, const QString &file)
{
    QProcess grab;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    grab.setProcessEnvironment(env);
    grab.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--grab-screen"), file});
    if (!grab.waitForFinished(20000) || grab.exitCode() != 0)
        return {};
    return QImage(file);
}

// The colour most pixels of the window's area have.
QColor dominant(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor::fromRgb(best);
}

// The window colour the builders give a profile.
QColor expectedWindow(const QString &prefsFile, bool dark)
{
    Preferences prefs(prefsFile);
    auto store = std::make_shared<ThemeServicePrefs>([&prefs] { return &prefs; });
    test::awaitTask(store->init());
    ThemeController c(store);
    test::awaitTask(c.loadAll());
    return ThemeApply::paletteOf(dark ? flexThemeDark(c) : flexThemeLight(c)).color(QPalette::Window);
}

struct Profile {
    const char *name;
    QByteArray json;
    bool dark;
};

void PrintTo(const Profile &p, std::ostream *os)
{
    *os << p.name;
}

class ThemeE2eTest : public ::testing::TestWithParam<Profile>
{
};

} // namespace

TEST_P(ThemeE2eTest, TheWindowIsPaintedInTheStoredTheme)
{
    const Profile &profile = GetParam();
    PrivateDisplay display;
    if (!display.start())
        GTEST_SKIP() << "no Xvfb display: " << display.failure().toStdString();

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // devservice on the client's configured port when it is free (the start page sends nothing).
    const std::string cert = QString(home.path() + QStringLiteral("/cert.pem")).toStdString();
    const std::string key = QString(home.path() + QStringLiteral("/key.pem")).toStdString();
    std::string error;
    ASSERT_TRUE(dev::generateDevCertificate(cert, key, &error)) << error;
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/service")));
    dev::DevService service(QString(home.path() + QStringLiteral("/service")).toStdString());
    const bool onPort = service.start(18443, cert, key) || service.start(0, cert, key);
    ASSERT_TRUE(onPort);

    const QString prefsFile = home.path() + QStringLiteral("/config/Quorvane/preferences.json");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(prefsFile).absolutePath()));
    {
        QFile f(prefsFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(profile.json);
    }
    const QColor expected = expectedWindow(prefsFile, profile.dark);

    QProcess runner;
    runner.setProcessEnvironment(privateHome(home.path(), display.display()));
    runner.setProcessChannelMode(QProcess::MergedChannels);
    runner.start(QStringLiteral(QV_RUNNER_PATH), {});
    ASSERT_TRUE(runner.waitForStarted());
    QByteArray out;
    while (!out.contains("route: /login") && runner.waitForReadyRead(30000))
        out += runner.readAll();
    ASSERT_TRUE(out.contains("route: /login")) << out.toStdString();

    // The window shows, then paints: read the display until it carries the expected colour.
    const QRect window(0, 0, 1200, 800);
    QColor seen;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000) {
        const QImage screen = grabScreen(display.display(), home.path() + QStringLiteral("/screen.png"));
        if (!screen.isNull()) {
            seen = dominant(screen, window);
            if (seen == expected)
                break;
        }
        runner.waitForReadyRead(300);
        out += runner.readAll();
    }
    EXPECT_EQ(seen.name(), expected.name()) << profile.name << "\n" << out.toStdString();
    EXPECT_EQ(seen.lightness() < 128, profile.dark) << seen.name().toStdString();

    runner.terminate();
    ASSERT_TRUE(runner.waitForFinished(30000));
    EXPECT_EQ(runner.exitCode(), 0);
    service.stop();
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, ThemeE2eTest,
    ::testing::Values(Profile{"dark, scheme 10", R"({"themeMode": 2, "schemeIndex": 10})", true},
                      Profile{"light, Custom Midnight", R"({"themeMode": 1, "schemeIndex": 0})", false},
                      Profile{"system on a light desktop, Custom Greens", R"({"schemeIndex": 1})", false}),
    [](const auto &info) { return std::string(info.index == 0 ? "dark" : info.index == 1 ? "light" : "system"); });

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--grab-screen") == 0) {
        QGuiApplication app(argc, argv);
        QScreen *screen = QGuiApplication::primaryScreen();
        return screen && screen->grabWindow(0).save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
