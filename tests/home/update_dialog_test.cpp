// The update dialog against packages served by devservice: the forced and optional rules, a
// package already present (matching, other, lower-case hash), progress at most once a second,
// declining while downloading, a stalled download, titles that try to leave the folder, and a
// title and notes of a million characters.
#include "ui/home/update_version_dialog.h"

#include "databases/settings.h"
#include "file_helper/file_utils.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/ui/modal_route.h"
#include "framework/ui/overlay_layer.h"
#include "framework/ui/row_text.h"
#include "hash/file_hash.h"
#include "i18n/my_i18n.h"
#include "platform/secure_store.h"

#include "await_task.h"
#include "dev_service_fixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Sends deferred deletes explicitly because processEvents() does not deliver them. shown()
// searches the window's children, so a closed dialog waiting for its deletion would still be
// found.
void turn(int n = 3)
{
    for (int i = 0; i < n; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Polls done while running the event loop. The limit is measured in real time, so it works
// although the fixture's clock is a fake one. The condition is asked once more at the end, and
// that answer is returned.
template <class F> bool waitUntil(F done, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return done();
}

// 3 << 20 is 3145728 bytes. The size in version() and the hash in upper are both taken from these
// bytes.
const QByteArray kPackage = QByteArray(3 << 20, 'q');

// Opens the dialog on a window of its own, with devservice as the download server, a temporary
// download folder and an installer that only records paths. A test sets the reply with serve(),
// opens a version and starts the update; installed, packageRequests() and the file on disk show
// what came of it.
class UpdateDialogTest : public DevServiceTest
{
protected:
    bool useTls() const override { return false; } // the package client trusts only the build's extra CA

    void SetUp() override
    {
        // Settings still open from earlier are closed first, so that the ones loaded next come
        // from this test's folder.
        Settings::shutdown();
        awaitTask(
            Settings::initAppData(dir.filePath(QStringLiteral("prefs.json")), std::make_shared<MemorySecureStore>()));
        // The dialog saves to the folder in the settings, so this must be the one packageFile()
        // looks in. Only the setting is made here; a test that places a file there creates the
        // folder itself.
        awaitTask(Settings::defaultFileSavePath(folder()));
        DevServiceTest::SetUp();
        MyI18n::translations().setLocale(QStringLiteral("zh"));
        // Replaces the installer: it notes the path and returns nullopt.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            packageInstallerSeam.overrideWithValue([this](QString path) -> QCoro::Task<std::optional<bool>> {
                installed.append(path);
                co_return std::nullopt;
            })});
        scope = std::make_unique<ProviderScope>(*container);
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        window->show();
        setRootWindow(window.get());
        turn();
    }
    void TearDown() override
    {
        window.reset();
        setRootWindow(nullptr);
        turn();
        // The limit is shared by all dialogs and one test lowers it, so the default is put back
        // for the tests after it.
        UpdateVersionDialog::stallMs() = UpdateVersionDialog::kStallMs;
        abandonInFlight();
        scope.reset();
        container.reset();
        DevServiceTest::TearDown();
        Settings::shutdown();
    }

    QString folder() const { return dir.filePath(QStringLiteral("downloads")); }
    QString packageFile() const { return QDir(folder()).filePath(QStringLiteral("2.0.1.apk")); }

    // A version whose package is the one at packageFile(); title and file name have to change
    // together. The notes contain spaces on purpose, as the dialog shows them without. The hash is
    // the caller's, so that a test can pass one that does not match.
    Version version(bool force, QString hash)
    {
        Version v;
        v.isNeedUpdate = true;
        v.isForceUpdate = force;
        v.title = QStringLiteral("2.0.1");
        v.message = QStringLiteral("修复 了 问题");
        v.packSize = kPackage.size();
        v.downloadUrl = QString::fromStdString(service().baseUrl()) + QStringLiteral("/packages/2.0.1");
        v.hash = std::move(hash);
        return v;
    }

    // Makes the service answer with these raw bytes as a binary download.
    void serve(const QByteArray &bytes)
    {
        dev::Fault f;
        f.kind = dev::Fault::NotJson;
        f.body = bytes.toStdString();
        f.contentType = "application/octet-stream";
        service().setFault(f);
    }

    // Returns null when no dialog was offered. The dialog is found as a child of the window, so
    // the pointer must not be used after the dialog is popped and turn() has run.
    UpdateVersionDialog *open(const Version &v)
    {
        spawn(showCenterUpdateVersionDialog(window.get(), v));
        turn();
        return window->findChild<UpdateVersionDialog *>();
    }

    bool shown() { return window->findChild<UpdateVersionDialog *>() != nullptr; }

    // Counts requests of every kind, so it equals the downloads only while a test sends nothing
    // else to the service.
    int packageRequests() { return int(service().requestCount()); }

    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<ProviderScope> scope;
    FakeClock clock;
    ClockOverride useClock{clock};
    std::unique_ptr<QWidget> window;
    QStringList installed;
    // The recorded hash has to be in upper case to match; the lower-case row of PresentPackage
    // shows what happens otherwise.
    const QString upper = FileHash::sha1Hex(kPackage).toUpper();
};

TEST_F(UpdateDialogTest, ForcedCannotBeDeclinedOptionalCan)
{
    for (bool force : {true, false}) {
        SCOPED_TRACE(force);
        auto *d = open(version(force, upper));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->findChild<QPushButton *>(QStringLiteral("cancelButton")) != nullptr, !force);
        EXPECT_EQ(d->findChild<QPlainTextEdit *>()->toPlainText(), QStringLiteral("修复了问题"));
        // Sent straight to the dialog, so the result does not depend on which widget has the
        // focus.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(d, &esc);
        turn();
        EXPECT_TRUE(shown()) << "back requests are refused";
        QMouseEvent tap(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
        QCoreApplication::sendEvent(d, &tap);
        turn();
        EXPECT_EQ(shown(), force) << "a tap outside the buttons declines only an optional update";
        // A forced dialog survives the tap and is removed by hand, because a second one does not
        // open while it is there.
        if (force)
            popRoute(d);
        turn();
    }
}

// The dialog covers the window: a tap anywhere but on its two buttons (the backdrop below the
// content, the picture beside it, a text, the release notes) declines an optional update; a
// forced one stays.
TEST_F(UpdateDialogTest, ATapAnywhereButTheButtonsDeclinesOnlyAnOptionalUpdate)
{
    const auto centreOf = [](UpdateVersionDialog *d, QWidget *w) { return w->mapTo(d, w->rect().center()); };
    struct Place {
        const char *name;
        std::function<QPoint(UpdateVersionDialog *)> at;
    };
    const Place places[] = {
        {"backdrop below the content", [](UpdateVersionDialog *d) { return QPoint(10, d->height() - 10); }},
        {"picture beside the content", [](UpdateVersionDialog *) { return QPoint(10, 10); }},
        {"heading",
         [&](UpdateVersionDialog *d) { return centreOf(d, d->findChild<QLabel *>(QStringLiteral("heading"))); }},
        {"release notes", [&](UpdateVersionDialog *d) { return centreOf(d, d->findChild<QPlainTextEdit *>()->viewport()); }},
    };
    for (bool force : {false, true}) {
        for (const Place &place : places) {
            SCOPED_TRACE(std::string(place.name) + (force ? " (forced)" : " (optional)"));
            auto *d = open(version(force, upper));
            ASSERT_TRUE(d);
            ASSERT_EQ(d->geometry(), window->rect()) << "the dialog covers the window";
            // The widget a user's press at that place reaches first; it passes on what it ignores.
            const QPoint at = d->mapTo(window.get(), place.at(d));
            // The press goes to the innermost widget at that point, not to the dialog. A label or
            // the notes would keep the tap from the dialog if they accepted it, and an optional
            // update would then stay open.
            QWidget *target = window->childAt(at);
            ASSERT_TRUE(target && (target == d || d->isAncestorOf(target)));
            ASSERT_FALSE(qobject_cast<QPushButton *>(target));
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window.get(), at));
            turn();
            EXPECT_EQ(shown(), force);
            if (auto *left = window->findChild<UpdateVersionDialog *>())
                popRoute(left);
            turn();
        }
    }
}

TEST_F(UpdateDialogTest, NeverTwoDialogsAndNoNameNoOffer)
{
    open(version(true, upper));
    open(version(true, upper));
    EXPECT_EQ(window->findChildren<UpdateVersionDialog *>().size(), 1);
    popRoute(window->findChild<UpdateVersionDialog *>());
    turn();
    Version dots = version(false, upper);
    // Leading dots are dropped from a title, so nothing is left to name the file, and no dialog is
    // offered.
    dots.title = QStringLiteral("...");
    EXPECT_EQ(open(dots), nullptr);
}

// A version title and release notes of a million characters from the service: the dialog shows
// the start of each, cut with an ellipsis, and the size after the title as ever.
TEST_F(UpdateDialogTest, TitleAndNotesOfAnyLengthShowTheirStart)
{
    const QChar ellipsis(0x2026);
    Version v = version(false, upper);
    v.title = QStringLiteral("2.0.1-") + QString(1000000, QLatin1Char('a'));
    // Six characters with the space, repeated 166666 times: 999996 characters.
    v.message = QStringLiteral("修复了问题 ").repeated(1000000 / 6);
    auto *d = open(v);
    ASSERT_TRUE(d);
    const QString line = d->findChild<QLabel *>(QStringLiteral("versionLine"))->text();
    EXPECT_TRUE(line.contains(QStringLiteral("2.0.1-aaaa"))) << line.left(40).toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("aaaa") + ellipsis)) << "the title is cut where it goes on";
    EXPECT_TRUE(line.endsWith(FileUtils::filesize(kPackage.size()))) << line.right(40).toStdString();
    // The line also holds the size, so it may be longer than one label's limit, but not twice as
    // long.
    EXPECT_LT(line.size(), 2 * kLabelLength);
    const QString notes = d->findChild<QPlainTextEdit *>()->toPlainText();
    EXPECT_TRUE(notes.startsWith(QStringLiteral("修复了问题修复了问题")));
    EXPECT_TRUE(notes.endsWith(ellipsis));
    // The one extra character is the ellipsis.
    EXPECT_LE(notes.size(), kBodyLength + 1);
    popRoute(d);
    turn();
}

TEST_F(UpdateDialogTest, PresentPackage)
{
    struct Case {
        const char *name;
        QByteArray present;
        bool lowerCaseRecord;
        int downloads;
        bool installs;
    };
    // In the last row the present file does not match the lower-case record and is deleted; the
    // package is fetched once, does not match either and is deleted too, and the dialog closes
    // without installing.
    const Case cases[] = {
        {"matching: installed at once", kPackage, false, 0, true},
        {"other bytes: deleted and fetched", QByteArray("old"), false, 1, true},
        {"record in lower case: never installed", kPackage, true, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service().clearLog();
        installed.clear();
        QDir().mkpath(folder());
        QFile f(packageFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.present);
        // Closed before the dialog opens, so that all the bytes are on disk when it computes the
        // hash.
        f.close();
        // Served in the first row as well, where no download is expected; an unneeded one would
        // then show in the count.
        serve(kPackage);
        auto *d = open(version(false, c.lowerCaseRecord ? upper.toLower() : upper));
        ASSERT_TRUE(d);
        d->startUpdate();
        // An update ends in one of two ways: the installer is called, or the dialog closes.
        ASSERT_TRUE(waitUntil([&] { return !installed.isEmpty() || !shown(); }));
        EXPECT_EQ(packageRequests(), c.downloads);
        EXPECT_EQ(installed, c.installs ? QStringList{packageFile()} : QStringList());
        EXPECT_EQ(QFile::exists(packageFile()), c.installs) << "a package that does not match is deleted";
        if (auto *still = window->findChild<UpdateVersionDialog *>())
            popRoute(still);
        turn();
        service().clearFault();
    }
}

TEST_F(UpdateDialogTest, ProgressMovesAtMostOnceASecond)
{
    serve(kPackage);
    auto *d = open(version(false, upper));
    ASSERT_TRUE(d);
    d->startUpdate();
    ASSERT_TRUE(waitUntil([&] { return !installed.isEmpty(); }));
    EXPECT_EQ(d->progress(), 0.0) << "no tick of the 1-second timer: the bar never moved";

    popRoute(d);
    turn();
    // With the package still there, the second run would install it at once and report no
    // progress.
    QFile::remove(packageFile());
    installed.clear();
    d = open(version(false, upper));
    // The clock then stands still during the download, so just one report moves the bar and the
    // final one, at 1.0, is dropped.
    clock.advance(std::chrono::seconds(1)); // one tick: one move allowed
    d->startUpdate();
    ASSERT_TRUE(waitUntil([&] { return !installed.isEmpty(); }));
    EXPECT_GT(d->progress(), 0.0);
    EXPECT_LT(d->progress(), 1.0) << "later reports of the same second were dropped";
}

TEST_F(UpdateDialogTest, DeclineWhileDownloadingAndAStall)
{
    dev::Fault stall;
    stall.kind = dev::Fault::Stall;
    stall.stallMs = 20000;
    service().setFault(stall);
    auto *d = open(version(false, upper));
    d->startUpdate();
    // Waits until the request has reached the service, so that declining really meets a download
    // under way.
    ASSERT_TRUE(waitUntil([&] { return d->isDownloading() && packageRequests() == 1; }));
    d->startUpdate(); // pressed again while downloading: nothing
    d->decline();
    turn();
    EXPECT_FALSE(shown());
    EXPECT_TRUE(installed.isEmpty());

    // A download that receives nothing for the stall limit fails and the dialog closes.
    UpdateVersionDialog::stallMs() = 1000;
    d = open(version(true, upper));
    d->startUpdate();
    // 8 seconds is more than the 1-second limit but less than the service's 20-second stall, so
    // the dialog can only have closed because of the limit. It closes although the update is
    // forced.
    EXPECT_TRUE(waitUntil([&] { return !shown(); }, 8000));
    EXPECT_TRUE(installed.isEmpty());
    // One request for each dialog; the second press on the first dialog sent none.
    EXPECT_EQ(packageRequests(), 2);
}

TEST(UpdatePackagePath, TitlesStayOneNameInsideTheFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    struct Case {
        const char *title;
        const char *name; // "": no path
    };
    // Slashes and backslashes become underscores and leading dots are dropped.
    // "../../etc/cron.d/x" first becomes ".._.._etc_cron.d_x", then "_.._etc_cron.d_x", and gets
    // ".apk". A title with nothing left, like "..", has no path.
    const Case cases[] = {
        {"2.0.1", "2.0.1.apk"},
        {"../../etc/cron.d/x", "_.._etc_cron.d_x.apk"},
        {"/etc/passwd", "_etc_passwd.apk"},
        {".hidden", "hidden.apk"},
        {"..", ""},
        {"", ""},
        {"a\\b", "a_b.apk"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        const auto path = UpdateVersionDialog::packagePath(folder, QString::fromUtf8(c.title));
        if (!*c.name) {
            EXPECT_FALSE(path.has_value());
            continue;
        }
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(*path, QDir(folder).filePath(QString::fromUtf8(c.name)));
    }
}

} // namespace
