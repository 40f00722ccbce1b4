// The whole program, started offscreen in a private home: it opens the engine session, makes the
// database and shows the log-in location, then ends cleanly on SIGTERM. Without the engine
// library next to it, it does not start at all. Its libraries share one channel messenger.
#include "framework/method_channel.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

QProcessEnvironment privateHome(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    return env;
}

TEST(ProgramTest, StartsOnTheLogInLocationAndEndsCleanly)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess runner;
    runner.setProcessEnvironment(privateHome(home.path()));
    runner.setProcessChannelMode(QProcess::MergedChannels);
    runner.start(QStringLiteral(QV_RUNNER_PATH), {});
    ASSERT_TRUE(runner.waitForStarted());
    QByteArray out;
    while (!out.contains("route: /login") && runner.waitForReadyRead(30000))
        out += runner.readAll();
    ASSERT_TRUE(out.contains("route: /login")) << out.toStdString();
    EXPECT_TRUE(out.contains("zelt run session1 ->"));
    runner.terminate();
    ASSERT_TRUE(runner.waitForFinished(30000));
    EXPECT_EQ(runner.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(runner.exitCode(), 0) << QByteArray(out + runner.readAll()).toStdString();

    QFile prefs(home.path() + QStringLiteral("/config/Quorvane/preferences.json"));
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(prefs.readAll()).object();
    EXPECT_EQ(stored.value(QStringLiteral("download_engine_guid_key")).toString().size(), 16);
    EXPECT_TRUE(stored.contains(QStringLiteral("engine_session_key")));
    EXPECT_EQ(stored.value(QStringLiteral("default_file_save_path_key")).toString(),
              home.path() + QStringLiteral("/Downloads/Quorvane"));
    EXPECT_TRUE(QDir(home.path() + QStringLiteral("/Downloads/Quorvane")).exists());
    // Nobody signed in: the database is made by the first sign-in, not by this start.
    EXPECT_FALSE(QFile::exists(home.path() + QStringLiteral("/data/Quorvane/zo_database")));
    EXPECT_TRUE(QDir(home.path() + QStringLiteral("/data/Quorvane")).exists()) << "the engine's data folder";
    EXPECT_EQ(prefs.permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser)
        << "the preferences are for their owner only";
}

// A second start in the same session raises the running program's window (and hands over the
// link it was started with) and ends before it opens the engine, so two engines never share one
// task index.
TEST(ProgramTest, ASecondStartRaisesTheFirstAndEndsWithoutOpeningTheEngine)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess first;
    first.setProcessEnvironment(privateHome(home.path()));
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(QStringLiteral(QV_RUNNER_PATH), {});
    ASSERT_TRUE(first.waitForStarted());
    QByteArray out;
    while (!out.contains("route: /login") && first.waitForReadyRead(30000))
        out += first.readAll();
    ASSERT_TRUE(out.contains("route: /login")) << out.toStdString();

    QProcess second;
    second.setProcessEnvironment(privateHome(home.path()));
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(QV_RUNNER_PATH), {});
    ASSERT_TRUE(second.waitForFinished(30000));
    const QByteArray secondOut = second.readAll();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << secondOut.toStdString();
    EXPECT_FALSE(secondOut.contains("zelt run session1")) << secondOut.toStdString();
    // Not silent: the window it raised may be on another display.
    EXPECT_TRUE(secondOut.contains("Quorvane is already running")) << secondOut.toStdString();

    while (!out.contains("instance: raise requested") && first.waitForReadyRead(10000))
        out += first.readAll();
    EXPECT_TRUE(out.contains("instance: raise requested")) << out.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // A start with a link (the desktop opening a magnet link) hands the link over and ends.
    QProcess third;
    third.setProcessEnvironment(privateHome(home.path()));
    third.setProcessChannelMode(QProcess::MergedChannels);
    third.start(QStringLiteral(QV_RUNNER_PATH),
                {QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567")});
    ASSERT_TRUE(third.waitForFinished(30000));
    EXPECT_EQ(third.exitCode(), 0) << third.readAll().toStdString();
    while (!out.contains("instance: link handed over") && first.waitForReadyRead(10000))
        out += first.readAll();
    EXPECT_TRUE(out.contains("instance: link handed over")) << out.toStdString();
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
}

TEST(ProgramTest, DoesNotStartWithoutTheEngine)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("lib")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_RUNNER_PATH), root.path() + QStringLiteral("/bin/Runner")));
    for (const char *lib : {"libapp.so", "libtessik.so", "libqv_channel.so"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(QV_LIB_DIR "/") + QLatin1String(lib),
                                root.path() + QStringLiteral("/lib/") + QLatin1String(lib)));
    QProcess runner;
    runner.setProcessEnvironment(privateHome(root.path()));
    runner.setProcessChannelMode(QProcess::MergedChannels);
    runner.start(root.path() + QStringLiteral("/bin/Runner"), {});
    ASSERT_TRUE(runner.waitForFinished(30000));
    const QByteArray out = runner.readAll();
    EXPECT_NE(runner.exitCode(), 0);
    EXPECT_TRUE(out.contains("libmorvex.so")) << out.toStdString();
    EXPECT_FALSE(out.contains("route:"));
}

// The application library and the native plug-in reach the one messenger of the process, the
// one this code's channels use too, instead of each holding a copy of its own.
TEST(ProgramTest, EveryLibraryOfTheProgramSharesOneMessenger)
{
    using Instance = qv::BinaryMessenger &(*)();
    using AppMessenger = qv::BinaryMessenger *(*)();
    qv::BinaryMessenger *const ours = &qv::BinaryMessenger::instance();

    void *app = ::dlopen(QV_LIB_DIR "/libapp.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(app, nullptr) << ::dlerror();
    auto appMessenger = reinterpret_cast<AppMessenger>(::dlsym(app, "qv_app_messenger"));
    ASSERT_NE(appMessenger, nullptr);
    EXPECT_EQ(appMessenger(), ours);

    void *tessik = ::dlopen(QV_LIB_DIR "/libtessik.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(tessik, nullptr) << ::dlerror();
    // What the plug-in's code calls for the messenger, found the way the loader binds it.
    auto tessikInstance = reinterpret_cast<Instance>(::dlsym(tessik, "_ZN2qv15BinaryMessenger8instanceEv"));
    ASSERT_NE(tessikInstance, nullptr) << ::dlerror();
    EXPECT_EQ(&tessikInstance(), ours);
}

} // namespace
