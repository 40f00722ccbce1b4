// devservice with the demo account signed in, the settings store and a state container whose
// HTTP client is the service's, a shown window with the loading overlay, and a fake clock.
#pragma once

#include "dev_files.h"
#include "dev_service_fixture.h"
#include "dev_state.h"

#include "../app/app_fixture.h"
#include "../framework_ui/fixture.h"

#include "app_wiring.h"
#include "data/cloud_file_wrappers.h"
#include "databases/app_database.h"
#include "framework/state.h"
#include "framework/ui/loading_overlay_widget.h"
#include "framework/ui/overlay_layer.h"
#include "http/http_client_provider.h"
#include "i18n/my_i18n.h"
#include "ui/file/cloud_file_list_header.h"
#include "utils/data_config.h"
#include "zo_database/database_manager.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace qv::test {

class FileTest : public AppHomeTest
{
protected:
    void SetUp() override
    {
        AppHomeTest::SetUp();
        openSettings();
        ASSERT_TRUE(dbDir.isValid());
        DatabaseManager::instance().setFolder(dbDir.path());
        AppDatabase::initSqlDatabase();
        MyI18n::translations().setLocale(QStringLiteral("zh"));
        AppHttp::registerJsonFactories();
        harness = std::make_unique<DevServiceHarness>(false);
        service().withDb([this](QSqlDatabase &db) { demoId = dev::userByLogin(db, "demo", false)->id; });
        harness->session.token = QString::fromStdString(dev::issueToken(service(), demoId));
        // The selection header restores through the bin, as the program joins them.
        container = std::make_unique<ProviderContainer>(
            std::vector<Override>{httpClientProvider.overrideWithValue(&harness->http()),
                                  binRestoreSeam.overrideWithValue(ProviderContainer(appWiring()).read(binRestoreSeam))});
        scope = std::make_unique<ProviderScope>(*container);
        window = std::make_unique<QWidget>();
        window->resize(420, 760);
        window->show();
        setRootWindow(window.get());
        installLoadingOverlay();
        DataConfig::instance().reset();
        DataConfig::instance().currentFolder.reset();
        turn();
    }
    void TearDown() override
    {
        window.reset();
        setRootWindow(nullptr);
        turn();
        // As signing out does: replies still on their way never reach the container below.
        if (harness)
            harness->http().abandonInFlight();
        scope.reset();
        container.reset();
        harness.reset();
        DatabaseManager::instance().close();
        DataConfig::instance().reset();
        DataConfig::instance().currentFolder.reset();
        AppHomeTest::TearDown();
    }

    dev::DevService &service() { return harness->service(); }

    // Runs the event loop until done() holds (replies over loopback); the 30 seconds only end a
    // hung run.
    template <class F> static bool waitFor(F done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    // A folder at the demo account's top with count files ("f00".."fNN", newest first by number).
    qint64 makeFolder(const std::string &title, int count, qint64 parent = 0)
    {
        qint64 id = 0;
        service().withDb([&](QSqlDatabase &db) {
            dev::FolderRef top{parent, 0, demoId, ""};
            dev::FileRow f = dev::newFile(demoId, top, title, 0);
            f.isFolder = true;
            f.type = 8;
            id = dev::insertFile(db, f);
            dev::FolderRef in{id, 0, demoId, "/" + title};
            for (int i = 0; i < count; ++i) {
                char name[16];
                std::snprintf(name, sizeof name, "f%02d.txt", i);
                dev::FileRow file = dev::newFile(demoId, in, name, 1000 + i);
                file.createTime = 1'600'000'000'000 + i * 1000;
                dev::insertFile(db, file);
            }
        });
        return id;
    }
    // The record of a folder as a row of its parent names it.
    static CloudFileData folderRecord(qint64 id, const QString &title)
    {
        CloudFileData d;
        d.fileId = id;
        d.title = title;
        d.type = qint64(FileType::folder);
        return d;
    }
    qint64 addFile(qint64 folder, const std::string &title, qint64 createTime)
    {
        qint64 id = 0;
        service().withDb([&](QSqlDatabase &db) {
            dev::FileRow file = dev::newFile(demoId, dev::FolderRef{folder, 0, demoId, ""}, title, 10);
            file.createTime = createTime;
            id = dev::insertFile(db, file);
        });
        return id;
    }
    std::optional<dev::FileRow> fileRow(qint64 id)
    {
        std::optional<dev::FileRow> row;
        service().withDb([&](QSqlDatabase &db) { row = dev::fileById(db, id); });
        return row;
    }

    TranslationsOverride keepTable;
    QTemporaryDir dbDir;
    std::unique_ptr<DevServiceHarness> harness;
    std::int64_t demoId = 0;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<QWidget> window;
};

} // namespace qv::test
