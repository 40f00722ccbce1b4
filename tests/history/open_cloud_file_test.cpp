// The file opener: where each kind of file goes with and without a finished local copy and the
// other-player setting, which toast each desktop outcome gives, and that runnable files never
// reach the desktop.
#include "history_fixture.h"

#include "await_task.h"
#include "databases/dao/dao_providers.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/overlay_layer.h"
#include "i18n/localization.h"
#include "platform/desktop_services.h"
#include "platform/preferences.h"
#include "platform/local_file_opener.h"
#include "router/app_router.h"
#include "ui/open_file/open_cloud_file_executor.h"

#include <QCoreApplication>
#include <QFile>
#include <QWidget>

using namespace qv;
using namespace qv::test;

namespace {

// These are the states of a file's local copy. With none there is no table row and no file, and
// with gone the row reads as finished but no file is on disk. Queued, paused and failed do have a
// file on disk, so the row's operation alone sets them apart from finished.
enum class Local { none, queued, paused, failed, gone, finished };

const char *localName(Local l)
{
    switch (l) {
    case Local::none:
        return "none";
    case Local::queued:
        return "queued";
    case Local::paused:
        return "paused";
    case Local::failed:
        return "failed";
    case Local::gone:
        return "gone";
    case Local::finished:
        return "finished";
    }
    // This return is reached only by a value outside the enumerators. Without a default label in
    // the switch, a compiler can still warn when a new state is added but not named here.
    return "";
}

// The fixture puts a recorder at each place the executor can send a file: the player route fills
// players, the fake desktop opener its opened list, the sheet seam sheets, and the audio factory
// audio and audioUrl. A test runs one executor call and then reads which recorder got an entry.
class OpenerTest : public HistoryTest
{
protected:
    void SetUp() override
    {
        HistoryTest::SetUp();
        // A fatal failure here leaves SetUp early and the test body is skipped, but TearDown still
        // runs, so it has to cope with members that are still null.
        ASSERT_TRUE(m_files.isValid());
        m_opener = std::make_shared<FakeLocalFileOpener>();
        // The fake becomes the process-wide opener, and m_opener keeps a second handle so that
        // tests can read opened and set result. TearDown puts null back, so the fake doesn't leak
        // into the next test.
        Platform<LocalFileOpener>::set(m_opener);
        RouterConfig c;
        c.navigatorKey = std::make_shared<NavigatorKey>(QStringLiteral("root"));
        c.routes = {RouteNode::go(QStringLiteral("/"), [](const RouteState &) { return new QWidget; }),
                    RouteNode::go(QStringLiteral("/desktopPlayer"), [this](const RouteState &s) {
                        // Each build of the player page adds an entry, so a size of 1 in the tests
                        // also rules out the page being built twice.
                        players.append(s);
                        return new QWidget;
                    })};
        m_router = std::make_shared<GoRouter>(std::move(c));
        m_window.resize(800, 600);
        m_window.show();
        // The root window is global while m_window belongs to this fixture, so TearDown has to
        // clear it before the widget dies.
        setRootWindow(&m_window);
        m_container = std::make_unique<ProviderContainer>(
            std::vector{httpClientProvider.overrideWithValue(&http()), rootRouter.overrideWithValue(m_router),
                        fileOperationSheetSeam.overrideWithValue(
                            [this](QWidget *, CloudFileRef f) { sheets.append(f->getFileId()); }),
                        audioPlayerFactorySeam.overrideWithValue([this](QList<PlayInfo> infos, int index) -> QWidget * {
                            // The pair holds how many items came and which one starts. On the next
                            // line value(0) yields a default item for an empty list, so a wrong
                            // call shows up as a failed comparison and not as an out-of-range
                            // access.
                            audio.append({infos.size(), index});
                            audioUrl = infos.value(0).url;
                            return nullptr;
                        })});
        m_router->view();
        m_exec = std::make_unique<OpenCloudFileExecutor>(*m_container);
    }
    // Teardown undoes the setup from the inside out. The executor was built from the container and
    // so goes first, in-flight work is abandoned while the container still exists, and the base
    // fixture is taken down last.
    void TearDown() override
    {
        setRootWindow(nullptr);
        m_exec.reset();
        abandonInFlight();
        m_container.reset();
        m_router.reset();
        Platform<LocalFileOpener>::set(nullptr);
        HistoryTest::TearDown();
    }

    OpenCloudFileExecutor &executor() { return *m_exec; }

    // The transfer-table row of file id with the given local state; its path.
    QString putLocal(qint64 id, const QString &name, Local state)
    {
        const QString path = m_files.filePath(name);
        // Even without a row or a file the path is returned, so callers can treat every state
        // alike.
        if (state == Local::none)
            return path;
        // For gone the row below is still inserted and points at a path where nothing was written.
        if (state != Local::gone) {
            // The QFile closes at the end of this block, so the content is on disk before the row
            // that refers to it exists.
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write("content");
        }
        CloudFileData r;
        r.fileId = id;
        r.title = name;
        r.url = path;
        r.uid = uid();
        r.status = qint64(FileStatus::download);
        // Both gone and finished end up as normal, so nothing in the row tells them apart. The
        // opener has to look at the disk to notice the missing file.
        r.operation = qint64(state == Local::queued       ? FileOperation::queue
                                 : state == Local::paused ? FileOperation::pause
                                 : state == Local::failed ? FileOperation::fail
                                                          : FileOperation::normal);
        m_container->read(cloudFileDaoProvider)->insertDownload(DownloadCloudFile(r));
        return path;
    }

    // Builds the record as the cloud listing has it: status normal and no url. A local path seen
    // later in a test must therefore have come from the transfer table.
    static CloudFileRef cloudFile(qint64 id, const QString &title, FileType type)
    {
        auto r = std::make_shared<CloudFileData>();
        r->fileId = id;
        r->title = title;
        r->type = qint64(type);
        r->status = qint64(FileStatus::normal);
        return r;
    }

    // Lets spawned work run.
    static void settle()
    {
        // processEvents does not wait for new events, and handling one event may post another,
        // hence the repeated passes. The fixed count also lets tests that expect nothing to happen
        // come to an end.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    QString toastText() { return SnackBarHost::of(&m_window)->currentText(); }

    QList<RouteState> players;
    QList<qint64> sheets;
    // Each entry is the number of items followed by the start index.
    QList<std::pair<int, int>> audio;
    QString audioUrl;
    std::shared_ptr<FakeLocalFileOpener> m_opener;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<OpenCloudFileExecutor> m_exec;

    QWidget m_window;

private:
    QTemporaryDir m_files;
    std::shared_ptr<GoRouter> m_router;
};

// Waits for the write to finish, so an openFile call that follows sees the new value.
void setOtherPlayer(bool on)
{
    awaitTask(Settings::preferences().setBool(QStringLiteral("use_other_player_key"), on));
}

} // namespace

// kind × other-player setting × local copy → player route, system open or sheet.
TEST_F(OpenerTest, WhereATappedFileGoes)
{
    // The three destinations exclude each other: every round expects exactly one recorder to have
    // an entry and the other two to be empty.
    enum Where { player, system, sheet };
    struct Kind {
        FileType type;
        const char *title;
    };
    const Kind kinds[] = {{FileType::video, "clip.mp4"},
                          {FileType::music, "song.mp3"},
                          {FileType::image, "pic.png"},
                          {FileType::doc, "notes.doc"}};
    const Local locals[] = {Local::none, Local::queued, Local::paused, Local::failed, Local::gone, Local::finished};
    qint64 id = 100;
    // Four kinds, two settings and six local states make 48 rounds, with ids running from 101 to
    // 148.
    for (const auto &kind : kinds) {
        for (bool other : {false, true}) {
            for (Local local : locals) {
                SCOPED_TRACE(std::string(kind.title) + (other ? " other " : " in-app ") + localName(local));
                // A new id each round keeps rows left by earlier rounds from matching. The id also
                // goes into the file name, as in 101-clip.mp4, so a finished file from one round
                // cannot stand in for a gone one in another.
                ++id;
                setOtherPlayer(other);
                players.clear();
                sheets.clear();
                m_opener->opened.clear();
                const QString path =
                    putLocal(id, QString::number(id) + QLatin1Char('-') + QLatin1String(kind.title), local);
                // The cloud title lacks the id prefix that the file on disk has, so the path
                // handed to the desktop cannot be rebuilt from the title and has to be the row's
                // url.
                awaitTask(executor().openFile(&m_window, cloudFile(id, QLatin1String(kind.title), kind.type)));
                settle();

                // The local state picks between the desktop and the sheet, then an in-app video
                // overrides either. A finished video with the setting off goes to the player, with
                // it on to the desktop, and a paused one with it on to the sheet. For the other
                // kinds the setting changes nothing.
                Where expected = local == Local::finished ? system : sheet;
                if (kind.type == FileType::video && !other)
                    expected = player;
                EXPECT_EQ(players.size(), expected == player ? 1 : 0);
                EXPECT_EQ(m_opener->opened, expected == system ? QStringList{path} : QStringList{});
                EXPECT_EQ(sheets, expected == sheet ? QList<qint64>{id} : QList<qint64>{});
                if (expected == player) {
                    EXPECT_EQ(players[0].location, QStringLiteral("/desktopPlayer?index=0"));
                    const auto *infos = players[0].extraAs<QList<PlayInfo>>();
                    // The pointer is null if the route's extra is of another type. The fatal check
                    // then ends the whole test, including the remaining rounds.
                    ASSERT_NE(infos, nullptr);
                    ASSERT_EQ(infos->size(), 1);
                    EXPECT_EQ(infos->at(0).cloudFile->getFileId(), id);
                    // The url is empty even in the round with a finished local copy, so the player
                    // receives just the cloud file and no path.
                    EXPECT_TRUE(infos->at(0).url.isEmpty());
                }
            }
        }
    }
}

// The start index travels in the route's query and the list in its extra. Starting at 3, the last
// of four, would expose an index reset to 0, and the third entry still having id 3 shows that the
// list was not reordered.
TEST_F(OpenerTest, VideosKeepOrderAndIndex)
{
    setOtherPlayer(true); // not consulted on this road
    const QList<CloudFileRef> files{
        cloudFile(1, QStringLiteral("a.mp4"), FileType::video), cloudFile(2, QStringLiteral("b.mp4"), FileType::video),
        cloudFile(3, QStringLiteral("c.mp4"), FileType::video), cloudFile(4, QStringLiteral("d.mp4"), FileType::video)};
    EXPECT_TRUE(awaitTask(executor().openVideos(&m_window, files, 3)));
    settle();
    ASSERT_EQ(players.size(), 1);
    EXPECT_EQ(players[0].location, QStringLiteral("/desktopPlayer?index=3"));
    const auto *infos = players[0].extraAs<QList<PlayInfo>>();
    ASSERT_NE(infos, nullptr);
    ASSERT_EQ(infos->size(), 4);
    EXPECT_EQ(infos->at(2).cloudFile->getFileId(), 3);
}

// Here the record itself is a finished download with its own url, unlike the cloud records above,
// whose finished music goes to the desktop. No table row or file is created, so the record's own
// fields decide. The expected pair {1, 0} means one item, started at index 0.
TEST_F(OpenerTest, FinishedMusicRecordGoesToTheAudioPlayer)
{
    auto record = std::make_shared<CloudFileData>();
    record->fileId = 9;
    record->title = QStringLiteral("song.mp3");
    record->type = qint64(FileType::music);
    record->url = QStringLiteral("/music/song.mp3");
    record->status = qint64(FileStatus::download);
    record->operation = qint64(FileOperation::normal);
    awaitTask(executor().openFile(&m_window, record));
    settle();
    EXPECT_EQ(audio, (QList<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(audioUrl, QStringLiteral("/music/song.mp3"));
    EXPECT_TRUE(sheets.isEmpty());
}

TEST_F(OpenerTest, EachOutcomeGivesItsToastAndNoSheet)
{
    struct Case {
        OpenFileOutcome outcome;
        QString message;
        QString toast;
    };
    // A successful open gives no toast, three failures give a fixed translated text, and error
    // shows the opener's own message unchanged.
    const Case cases[] = {
        {OpenFileOutcome::opened, {}, {}},
        {OpenFileOutcome::fileNotFound, {}, Localization::i18n(QStringLiteral("fileNotFound"))},
        {OpenFileOutcome::noApplication, {}, Localization::i18n(QStringLiteral("未找到支持打开的应用"))},
        {OpenFileOutcome::permissionDenied, {}, Localization::i18n(QStringLiteral("权限不足"))},
        {OpenFileOutcome::error, QStringLiteral("the desktop broke"), QStringLiteral("the desktop broke")},
    };
    qint64 id = 500;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.toast.toStdString());
        // Clears the toast of the previous case, which could otherwise be taken for this one's.
        SnackBarHost::of(&m_window)->hideCurrentSnackBar();
        m_opener->result = OpenFileResult{c.outcome, c.message};
        ++id;
        // A finished copy is needed to get as far as the desktop opener. With any other state the
        // file would go to the sheet and the prepared outcome would never be used.
        putLocal(id, QString::number(id) + QStringLiteral(".pdf"), Local::finished);
        awaitTask(executor().openOther(&m_window, cloudFile(id, QStringLiteral("x.pdf"), FileType::pdf)));
        EXPECT_EQ(toastText(), c.toast);
        // The list is not cleared between cases, so a sheet shown in any earlier case fails here
        // too.
        EXPECT_TRUE(sheets.isEmpty());
    }
}

// The desktop instance's checks before anything is handed over.
TEST(LocalFileOpenerTest, PrecheckRefusesRunnableAndMissing)
{
    QTemporaryDir dir;
    auto write = [&](const QString &name, const QByteArray &content, bool exec = false) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(content);
        // Closing flushes the content before the permissions change and before precheck reads the
        // file.
        f.close();
        // The execute bit is added to the existing permissions. Setting it alone would take away
        // the right to read the file, and the refusal could then have another cause.
        if (exec)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return dir.filePath(name);
    };
    const auto always = [](const QString &) { return true; };
    const auto never = [](const QString &) { return false; };
    // An empty expected value means that precheck raises no objection and the file may go to the
    // desktop.
    struct Case {
        const char *name;
        QString path;
        bool hasApp;
        std::optional<OpenFileOutcome> expected;
    };
    // Each refused file has a single reason. c.txt is plain text with the execute bit, d.txt has
    // no such bit but starts with #!, and g.sh is runnable by name alone. All but no_app claim to
    // have an application, so a missing one cannot be the cause. The ELF literal is split after
    // \x7f because the E would otherwise be read as another hex digit; its length of 7 is 1 + 3 +
    // 3 bytes.
    const Case cases[] = {
        {"missing", dir.filePath(QStringLiteral("nothing.txt")), true, OpenFileOutcome::fileNotFound},
        {"text", write(QStringLiteral("a.txt"), "hello"), true, std::nullopt},
        {"no_app", write(QStringLiteral("b.txt"), "hello"), false, OpenFileOutcome::noApplication},
        {"exec_bit", write(QStringLiteral("c.txt"), "hello", true), true, OpenFileOutcome::permissionDenied},
        {"script", write(QStringLiteral("d.txt"), "#!/bin/sh\necho hi\n"), true, OpenFileOutcome::permissionDenied},
        {"desktop_entry", write(QStringLiteral("e.desktop"), "[Desktop Entry]\nExec=x\n"), true,
         OpenFileOutcome::permissionDenied},
        {"elf",
         write(QStringLiteral("f.bin"),
               QByteArray("\x7f"
                          "ELF\x02\x01\x01",
                          7)),
         true, OpenFileOutcome::permissionDenied},
        {"shell_by_name", write(QStringLiteral("g.sh"), "echo hi\n"), true, OpenFileOutcome::permissionDenied},
        {"folder", dir.path(), true, OpenFileOutcome::permissionDenied},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The two lambdas have different types, so both branches are wrapped in std::function to
        // give the conditional one common type.
        const auto r = LocalFileOpener::precheck(c.path,
                                                 c.hasApp ? std::function<bool(const QString &)>(always)
                                                          : std::function<bool(const QString &)>(never));
        // This has to be fatal: once both sides agree, a result below guarantees that expected can
        // be dereferenced.
        ASSERT_EQ(r.has_value(), c.expected.has_value());
        if (r) {
            EXPECT_EQ(r->type, *c.expected);
        }
    }
}
