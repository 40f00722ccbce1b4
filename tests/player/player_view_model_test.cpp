// The player's view model against devservice and the engine recording its calls: the address of
// each kind of file, the grant cache, a refusal, and the selection header's play action.
#include "../history/history_fixture.h"

#include "await_task.h"
#include "data/cloud_file_wrappers.h"
#include "databases/dao/dao_providers.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/overlay_layer.h"
#include "i18n/localization.h"
#include "morvex.h"
#include "router/app_router.h"
#include "tessik/nativee_global.h"
#include "ui/cloud/render/player/player_addresses.h"
#include "ui/cloud/render/player/player_view_model.h"
#include "utils/cloud_file_cache.h"

#include <QSqlQuery>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace qv;
using namespace qv::test;

namespace {

// An address request runs from the view model through the transfer table, the grant cache and the
// service to the engine, and these tests watch it from the outside. The recorded engine calls show
// which arguments arrived, the service's request log shows whether a grant was asked for, and
// CloudFileInfoCache shows what was kept. The cache, the settings and the transfer table outlive a
// single call, so a test that plays several cases clears them between rounds. Recording is
// switched on just before the call under test and its list is taken afterwards.
class PlayerViewModelTest : public HistoryTest
{
protected:
    void SetUp() override
    {
        HistoryTest::SetUp();
        // Drops any binding override set earlier, before the session is started.
        Platform<TessikBindings>::set(nullptr);
        m_session = NativeeGlobal::zeltRunSession(m_engineDir.path(), m_engineDir.path(), QStringLiteral("device-1"));
        ASSERT_NE(m_session, 0);
        awaitTask(Settings::downloadEngineSession(m_session));
        CloudFileInfoCache::clearForTest();
        service().withDb([&](QSqlDatabase &db) {
            QSqlQuery q(db);
            // The service assigns the id, so it is looked up by title. Without a matching row
            // m_clipId stays 0, which the assertion below catches before a test body runs.
            q.exec(QStringLiteral("SELECT id FROM dev_files WHERE title = 'sample-clip.mp4'"));
            if (q.next())
                m_clipId = q.value(0).toLongLong();
        });
        ASSERT_NE(m_clipId, 0);
        m_window.resize(400, 300);
        m_window.show();
        // Toasts are read back from this window by toastText(). TearDown clears the pointer again,
        // because m_window is destroyed with the fixture.
        setRootWindow(&m_window);
        m_vm = std::make_shared<PlayerViewModel>(container());
    }
    void TearDown() override
    {
        // Recording stops first, then the calls still pending are taken and thrown away so that
        // they cannot show up in the next test's list.
        morvex_test_record_calls(false);
        std::free(morvex_test_take_calls());
        setRootWindow(nullptr);
        morvex_test_close_session(uint64_t(m_session));
        HistoryTest::TearDown();
    }

    // Only id, title and type are filled in. The record carries no path of its own, so a local
    // copy can come only from a row stored by putLocal.
    CloudFileRef file(qint64 id, const QString &title, FileType type = FileType::video) const
    {
        auto r = std::make_shared<CloudFileData>();
        r->fileId = id;
        r->title = title;
        r->type = qint64(type);
        return r;
    }
    // The status is the same for every row; the operation alone makes a copy finished (normal) or
    // unfinished (pause). storedId is separate from the id asked for later, which lets a row be
    // filed under the id's hash.
    void putLocal(qint64 storedId, const QString &path, FileOperation op)
    {
        CloudFileData r;
        r.fileId = storedId;
        r.title = QStringLiteral("local");
        r.url = path;
        r.uid = uid();
        r.status = qint64(FileStatus::download);
        r.operation = qint64(op);
        container().read(cloudFileDaoProvider)->insertDownload(DownloadCloudFile(r));
    }
    // The engine's stream-address calls as [cloud id, path, token].
    QList<QStringList> streamCalls()
    {
        // The caller owns the returned text and releases it with std::free once it is parsed; the
        // parsed values do not point into it.
        char *raw = morvex_test_take_calls();
        const auto calls = nlohmann::json::parse(raw);
        std::free(raw);
        QList<QStringList> out;
        for (const auto &c : calls)
            if (c["fn"] == "zelt_session_get_stream_url")
                out.append({QString::fromStdString(c["args"][1].get<std::string>()),
                            QString::fromStdString(c["args"][2].get<std::string>()),
                            QString::fromStdString(c["args"][3].get<std::string>())});
        return out;
    }
    // The count covers the whole test so far, so callers take it before and after a call and
    // compare the difference.
    std::size_t grantRequests() { return service().requestsTo("/cloudFile/downloadCloudFile").size(); }
    QString toastText() { return SnackBarHost::of(&m_window)->currentText(); }

    QTemporaryDir m_engineDir;
    qint64 m_session = 0;
    qint64 m_clipId = 0;
    QWidget m_window;
    std::shared_ptr<PlayerViewModel> m_vm;
};

TEST_F(PlayerViewModelTest, AddressOfEachKindOfFile)
{
    // A non-ASCII character and a space make sure that a path passed on without encoding fails the
    // comparison.
    const QString local = QStringLiteral("/dl/片 1.mp4");
    const QString encodedLocal = encodeUriComponent(local);
    enum class Setup { finishedLocal, unfinishedLocal, underHash, cachedGrant, noFolder, withFolder };
    const struct {
        Setup setup;
        const char *why;
        bool asksService;
        // An empty cloudId marks a local copy. It also drives the last check of the loop: a round
        // with an empty cloudId must leave no cache entry, all others must leave one.
        QString cloudId, path, token; // expected engine arguments; "*" any non-empty text
    } cases[] = {
        {Setup::finishedLocal, "a finished local copy plays from disk", false, QString(), encodedLocal, QString()},
        {Setup::unfinishedLocal, "an unfinished copy is ignored", true, QStringLiteral("*"),
         encodeUriComponent(QStringLiteral("/save/sample-clip.mp4")), QStringLiteral("*")},
        {Setup::underHash, "an older record under the id's hash", false, QString(), encodedLocal, QString()},
        {Setup::cachedGrant, "a cached grant asks nobody", false, QStringLiteral("srv-9"),
         encodeUriComponent(QStringLiteral("/save/sample-clip.mp4")), QStringLiteral("tok-9")},
        {Setup::noFolder, "no download folder: the title alone", true, QStringLiteral("*"),
         QStringLiteral("sample-clip.mp4"), QStringLiteral("*")},
        {Setup::withFolder, "a title with a separator stays one component", true, QStringLiteral("*"),
         encodeUriComponent(QStringLiteral("/save/_etc_x.mp4")), QStringLiteral("*")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Rounds share the cache and the table. Without this cleanup the finished row of the first
        // round would answer the later ones, so the row is removed under both the id and its hash.
        CloudFileInfoCache::clearForTest();
        container().read(cloudFileDaoProvider)->deleteFileId(m_clipId);
        container().read(cloudFileDaoProvider)->deleteFileId(playerIdHash(m_clipId));
        // Written in every round, since the round without a folder would otherwise leave an empty
        // setting to the next one.
        awaitTask(Settings::defaultFileSavePath(c.setup == Setup::noFolder ? QString() : QStringLiteral("/save")));
        QString title = QStringLiteral("sample-clip.mp4");
        switch (c.setup) {
        case Setup::finishedLocal:
            putLocal(m_clipId, local, FileOperation::normal);
            break;
        case Setup::unfinishedLocal:
            putLocal(m_clipId, local, FileOperation::pause);
            break;
        case Setup::underHash:
            putLocal(playerIdHash(m_clipId), local, FileOperation::normal);
            break;
        case Setup::cachedGrant:
            // The cached text joins two parts with three underscores: "srv-9___tok-9" must reach
            // the engine as cloud id "srv-9" and token "tok-9".
            CloudFileInfoCache::setUrl(m_clipId, QStringLiteral("srv-9___tok-9"));
            break;
        case Setup::withFolder:
            // The separators are replaced before the folder is put in front, so "/etc/x.mp4"
            // becomes "/save/_etc_x.mp4" and stays below the download folder.
            title = QStringLiteral("/etc/x.mp4");
            break;
        case Setup::noFolder:
            break;
        }
        const std::size_t before = grantRequests();
        morvex_test_record_calls(true);
        const QString url = awaitTask(m_vm->getVideoPath(&m_window, file(m_clipId, title)));
        // Stopped before the list is read, so it holds the calls of getVideoPath alone.
        morvex_test_record_calls(false);
        EXPECT_FALSE(url.isEmpty());
        EXPECT_EQ(grantRequests() - before, c.asksService ? 1u : 0u);
        const auto calls = streamCalls();
        // Fatal because calls[0] is indexed below; a failure here also ends the remaining rounds.
        ASSERT_EQ(calls.size(), 1);
        // "*" stands for values the service makes up, where only their presence can be checked.
        const auto matches = [](const QString &want, const QString &got) {
            return want == QLatin1String("*") ? !got.isEmpty() : want == got;
        };
        EXPECT_TRUE(matches(c.cloudId, calls[0][0])) << calls[0][0].toStdString();
        EXPECT_EQ(calls[0][1], c.path);
        EXPECT_TRUE(matches(c.token, calls[0][2]));
        // A cloud grant is kept for the next playback, a local copy leaves nothing behind.
        EXPECT_EQ(CloudFileInfoCache::getUrl(m_clipId).has_value(), !c.cloudId.isEmpty());
    }
}

// The cache is empty after SetUp, so the first call has to ask the service and the second finds
// its entry: two addresses for one request. The addresses are only checked for being non-empty,
// not for being equal.
TEST_F(PlayerViewModelTest, TheSecondPlaybackReusesTheGrant)
{
    awaitTask(Settings::defaultFileSavePath(QStringLiteral("/save")));
    const std::size_t before = grantRequests();
    const QString first = awaitTask(m_vm->getVideoPath(&m_window, file(m_clipId, QStringLiteral("sample-clip.mp4"))));
    const QString second = awaitTask(m_vm->getVideoPath(&m_window, file(m_clipId, QStringLiteral("sample-clip.mp4"))));
    EXPECT_EQ(grantRequests() - before, 1u);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_FALSE(second.isEmpty());
}

// The exception crosses the awaited task and is caught here by type and exact text. No cache entry
// may remain, or a later attempt would take the refusal for a grant.
TEST_F(PlayerViewModelTest, ARefusedFileToastsAndFails)
{
    bool failed = false;
    try {
        awaitTask(m_vm->getVideoPath(&m_window, file(987654321, QStringLiteral("gone.mp4"))));
    } catch (const VideoPathError &e) {
        failed = std::string(e.what()) == "cloudfile paramter is error";
    }
    EXPECT_TRUE(failed);
    EXPECT_FALSE(toastText().isEmpty());
    EXPECT_FALSE(CloudFileInfoCache::getUrl(987654321).has_value());
}

// Selection goes by file type: ids 2 and 3 drop out and 1, 4, 5 keep their order. The entries
// carry no address yet.
TEST_F(PlayerViewModelTest, SelectionPlayTakesTheVideosInOrder)
{
    const QList<CloudFileRef> mixed{file(1, QStringLiteral("a.mp4")), file(2, QStringLiteral("p.jpg"), FileType::image),
                                    file(3, QStringLiteral("dir"), FileType::folder), file(4, QStringLiteral("b.mkv")),
                                    file(5, QStringLiteral("c.avi"))};
    QList<qint64> ids;
    for (const PlayInfo &i : PlayerViewModel::videoPlayInfos(mixed)) {
        ids << i.cloudFile->getFileId();
        EXPECT_TRUE(i.url.isEmpty());
    }
    EXPECT_EQ(ids, (QList<qint64>{1, 4, 5}));

    // An image and a folder leave no video at all, so the call ends in a toast instead of a
    // playback.
    awaitTask(m_vm->playCloudFile(&m_window, {mixed[1], mixed[2]}));
    EXPECT_EQ(toastText(), Localization::i18n(QStringLiteral("notCanBeUsedVideoFile")));
}

TEST_F(PlayerViewModelTest, APlayListPageAsksForTheFoldersVideos)
{
    // The id passed is that of a video, not of a folder; the answer lists the videos beside it,
    // the clip itself included.
    const QList<CloudFileData> page0 = awaitTask(m_vm->loadVideoChilds(m_clipId, false, 0));
    QStringList titles;
    for (const auto &f : page0)
        titles << f.title;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("holiday.mkv"), QStringLiteral("sample-clip.mp4")}));
    const auto bodies = service().requestsTo("/cloudFile/searchCloudFile");
    ASSERT_FALSE(bodies.empty());
    // The last request is the one just made. Page and flag repeat the call's arguments, while the
    // page size of 30 and the search type come from the view model.
    Json body = bodies.back().json();
    EXPECT_EQ(body["page"], 0);
    EXPECT_EQ(body["size"], 30);
    EXPECT_EQ(body["searchType"], 7);
    EXPECT_EQ(body["other"]["fileId"], m_clipId);
    EXPECT_EQ(body["other"]["isCloudDownload"], false);
    // A refusal (a file nobody has) is an empty page.
    EXPECT_TRUE(awaitTask(m_vm->loadVideoChilds(987654321, false, 0)).isEmpty());
}

TEST_F(PlayerViewModelTest, SelectionPlayOpensThePlayerWithItsVideosFromTheFirst)
{
    QList<RouteState> pushed;
    RouterConfig c;
    c.navigatorKey = std::make_shared<NavigatorKey>(QStringLiteral("root"));
    // Both routes build blank widgets, so no real player starts; the second one keeps a copy of
    // the route state, including the list handed over with it.
    c.routes = {RouteNode::go(QStringLiteral("/"), [](const RouteState &) { return new QWidget; }),
                RouteNode::go(QStringLiteral("/desktopPlayer"), [&](const RouteState &s) {
                    pushed.append(s);
                    return new QWidget;
                })};
    auto router = std::make_shared<GoRouter>(std::move(c));
    router->view();
    // A container of its own, because the router override has to be in place before the view model
    // is built on it.
    ProviderContainer own({httpClientProvider.overrideWithValue(&http()), rootRouter.overrideWithValue(router)});
    PlayerViewModel vm(own);
    awaitTask(vm.playCloudFile(&m_window,
                               {file(1, QStringLiteral("a.mp4")), file(2, QStringLiteral("p.jpg"), FileType::image),
                                file(4, QStringLiteral("b.mkv")), file(5, QStringLiteral("c.avi"))}));
    ASSERT_TRUE(waitUntil([&] { return !pushed.isEmpty(); }));
    EXPECT_EQ(pushed.first().location, QStringLiteral("/desktopPlayer?index=0"));
    // Points into the state held by pushed, so it is valid only while that list is left unchanged.
    const auto *infos = pushed.first().extraAs<QList<PlayInfo>>();
    ASSERT_NE(infos, nullptr);
    ASSERT_EQ(infos->size(), 3);
    EXPECT_EQ(infos->first().cloudFile->getFileId(), 1);
    // Takes the pushed pages down while the router and the container still exist.
    while (router->canPop())
        router->pop();
}

} // namespace
