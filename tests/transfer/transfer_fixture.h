// One signed-in demo user of devservice, the real engine on a session over a temporary documents
// folder (pointed at devservice's content server, its calls recorded), a temporary database and
// preferences with a download folder, a fake clock, fake connectivity and fake keep-awake, and a
// container whose HTTP client is the harness's. The managers are the container's holders.
#pragma once

#include "content_server.h"
#include "dev_files.h"
#include "dev_service_fixture.h"
#include "dev_state.h"
#include "morvex.h"

#include "components/cloud_file_provider.h"
#include "components/file_download_components.h"
#include "components/transfer_hooks.h"
#include "databases/app_database.h"
#include "databases/dao/dao_providers.h"
#include "databases/settings.h"
#include "download/connectivity_provider.h"
#include "download/download_manager.h"
#include "framework/clock.h"
#include "http/http_client_provider.h"
#include "platform/connectivity.h"
#include "platform/keep_awake.h"
#include "platform/secure_store.h"
#include "services/cloud_disk_service.h"
#include "services/user_service.h"
#include "tessik/nativee_global.h"
#include "ui/transfer/transfer_view_model.h"
#include "upload/upload_manager.h"
#include "utils/player_manager.h"
#include "zo_database/database_manager.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <fstream>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace qv::test {

inline QString sha1Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One recorded engine call.
struct EngineCall {
    std::string fn;
    Json args;
};

class TransferTest : public DevServiceTest
{
protected:
    void SetUp() override
    {
        AppHttp::registerJsonFactories();
        DevServiceTest::SetUp();
        root = harness().tempPath();
        content = std::make_unique<dev::ContentServer>(QString(root + QStringLiteral("/content")).toStdString());
        ASSERT_TRUE(content->start());
        service().setContentServer(content.get());
        docs = root + QStringLiteral("/docs");
        downloads = root + QStringLiteral("/下载");
        ASSERT_TRUE(QDir().mkpath(docs + QStringLiteral("/morvex")));
        ASSERT_TRUE(QDir().mkpath(downloads));
        std::ofstream(QString(docs + QStringLiteral("/morvex/engine.json")).toStdString())
            << Json{{"contentBase", content->baseUrl()}}.dump();

        DatabaseManager::instance().setFolder(root);
        AppDatabase::initSqlDatabase();
        awaitTask(Settings::initAppData(root + QStringLiteral("/prefs.json"), std::make_shared<MemorySecureStore>()));
        Settings::defaultFileSavePath(downloads);

        Platform<TessikBindings>::set(nullptr);
        FileDownloadComponents::taskIds().clear();
        openEngine();

        connectivity = std::make_shared<FakeConnectivity>(QList<ConnectivityResult>{ConnectivityResult::wifi});
        Platform<Connectivity>::set(connectivity);
        keepAwake = std::make_shared<FakeKeepAwake>();
        Platform<KeepAwake>::set(keepAwake);
        clockOverride = std::make_unique<ClockOverride>(clock);

        const auto demo = dev::demoLogin(service());
        ASSERT_TRUE(demo);
        const auto reply = await(
            UserService(&http()).login({{"account", demo->account}, {"loginType", 1}, {"password", demo->password}}));
        ASSERT_EQ(reply.code, 200) << reply.msg.toStdString();
        user = *reply.data;
        session().token = user.token;
        service().withDb([&](QSqlDatabase &db) { demoId = dev::userByLogin(db, "demo", false)->id; });

        signIn();
        newContainer();
    }

    void TearDown() override
    {
        abandonInFlight();
        container.reset();
        morvex_test_record_calls(false);
        morvex_test_close_session(quint64(engine));
        FileDownloadComponents::taskIds().clear();
        clockOverride.reset();
        Platform<Connectivity>::set(nullptr);
        Platform<KeepAwake>::set(nullptr);
        PlayerManager::instance().isPlayerActive = false;
        Settings::shutdown();
        DatabaseManager::instance().close();
        content->stop();
        DevServiceTest::TearDown();
        content.reset();
    }

    void openEngine()
    {
        engine = NativeeGlobal::zeltRunSession(docs, docs, QStringLiteral("device-transfer"));
        ASSERT_NE(engine, 0);
        Settings::downloadEngineSession(engine);
        morvex_test_record_calls(true);
        std::free(morvex_test_take_calls()); // starts the record empty
    }

    // Ends the engine session and the in-memory state of the managers, as quitting does.
    void restart()
    {
        container.reset();
        morvex_test_close_session(quint64(engine));
        FileDownloadComponents::taskIds().clear();
        openEngine();
        newContainer();
    }

    // The transfers' seams answer from the fixture: the signed-in user is signedIn, toasts are
    // recorded; more adds the test's own (after these, so they win).
    void newContainer(std::vector<Override> more = {})
    {
        std::vector<Override> overrides{
            httpClientProvider.overrideWithValue(&http()),
            transferSignedInUserSeam.overrideWithValue([this](ProviderContainer &) { return signedIn; }),
            transferToastSeam.overrideWithValue([this](QObject *, const QString &text) { toasts.append(text); }),
            transferGlobalToastSeam.overrideWithValue(
                [this](ProviderContainer &, const QString &text) { toasts.append(text); })};
        for (auto &o : more)
            overrides.push_back(std::move(o));
        container.reset();
        container = std::make_unique<ProviderContainer>(std::move(overrides));
    }

    // The user row as the log-in stores it, and the user the session holds.
    void signIn()
    {
        signedIn = user;
        UserDAOImpl().insert(user);
    }

    std::shared_ptr<CloudFileDAO> dao() { return container->read(cloudFileDaoProvider); }
    DownloadManager &downloadManager() { return *container->read(downloadManagerProvder); }
    FileDownloadComponents &components() { return *container->read(fileDownloadProvider); }
    UploadManager &uploadManager() { return *container->read(fileUploadManagerProvider); }
    TransferViewModel &vm() { return *container->read(transferViewModelProvider); }
    CloudDiskService disk() { return CloudDiskService(&http()); }

    // A file of the demo account with generated bytes; its grant.
    DownloadMustParameter makeCloudFile(const std::string &title, qint64 size, qint64 parent = 0)
    {
        qint64 id = 0;
        service().withDb([&](QSqlDatabase &db) {
            id = dev::insertFile(db,
                                 dev::newFile(demoId, dev::FolderRef{parent, 0, demoId, std::string()}, title, size));
        });
        return grantFor(id);
    }

    DownloadMustParameter grantFor(qint64 fileId)
    {
        const auto reply = await(
            disk().downloadCloudFile({{"fileId", fileId}, {"isUploadFile", false}, {"isCloudDownloadFile", false}}));
        EXPECT_EQ(reply.code, 200) << reply.msg.toStdString();
        return reply.data.value_or(DownloadMustParameter{});
    }

    // A download record of the grant's file under the download folder, as the hand-off makes it.
    DownloadManager::CreateResult create(const DownloadMustParameter &grant, qint64 parent = -1, QString path = {})
    {
        const CloudFileData &file = *grant.data;
        if (path.isEmpty())
            path = downloads + QLatin1Char('/') + file.title;
        return downloadManager().createSingleDownloadEntity(path, file, grant.cloudFileId, parent, grant.token,
                                                            user.uid);
    }

    CloudFileData row(qint64 fileId)
    {
        const auto r = dao()->findByCloudFileId(fileId);
        EXPECT_TRUE(r) << "no row " << fileId;
        return r.value_or(CloudFileData{});
    }
    FileOperation operationOf(qint64 fileId) { return FileOperation(row(fileId).operation); }

    std::vector<EngineCall> takeCalls()
    {
        char *text = morvex_test_take_calls();
        const Json all = Json::parse(text);
        std::free(text);
        std::vector<EngineCall> calls;
        for (const auto &c : all)
            calls.push_back({c["fn"].get<std::string>(), c["args"]});
        return calls;
    }
    // The fids the engine was asked to create download tasks for, in order.
    std::vector<std::string> createdFids()
    {
        std::vector<std::string> fids;
        for (const auto &c : takeCalls())
            if (c.fn == "zelt_session_create_task" || c.fn == "zelt_session_create_task_with_size")
                fids.push_back(c.args[1].get<std::string>());
        return fids;
    }

    void tick(int seconds = 1) { clock.advance(std::chrono::seconds(seconds)); }

    // Runs the event loop, a fake second at a time, until the condition holds (the engine moves
    // bytes on its own threads, in real time).
    bool waitFor(const std::function<bool()> &done, int limitMs = 60000)
    {
        QDeadlineTimer deadline(limitMs);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(5);
            QCoreApplication::processEvents();
        }
        return true;
    }

    // One refresh of both sides, as a tick of the rail does.
    void refresh()
    {
        awaitTask(vm().uplateDownload(user));
        awaitTask(vm().updateUpload(user));
    }

    QString root, docs, downloads;
    std::unique_ptr<dev::ContentServer> content;
    qint64 engine = 0;
    qint64 demoId = 0;
    User user;
    std::optional<User> signedIn;
    QStringList toasts;
    FakeClock clock;
    std::unique_ptr<ClockOverride> clockOverride;
    std::shared_ptr<FakeConnectivity> connectivity;
    std::shared_ptr<FakeKeepAwake> keepAwake;
    std::unique_ptr<ProviderContainer> container;
};

} // namespace qv::test
