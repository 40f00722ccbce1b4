// A folder of many entries in devservice's state, read back once through the folder view model,
// for the benches that page a large folder into a list.
#pragma once

#include "dev_files.h"
#include "dev_service_fixture.h"
#include "dev_state.h"

#include "framework/state.h"
#include "http/http_client_provider.h"
#include "ui/file/file_view_model.h"

#include <string>

namespace qvbench {

// The folder's size and the list's pages. A further page only ever follows the first one (page 0
// is shown, and with it the scroll bar): early pages go on a list of one page, late ones on
// 99,000 rows.
constexpr int kRows = 100'000;
constexpr int kPage = 30;
constexpr int kEarlyFrom = kPage;
constexpr int kLateFrom = 99'000;

// Puts a folder `name` with `rows` files <stem><i><ext> (newer ones later) into the demo user's
// root and signs the harness's session in as demo. Returns the folder's id.
inline qint64 fillFolder(qv::test::DevServiceHarness &harness, const std::string &name, const std::string &stem,
                         const std::string &ext, int rows)
{
    using namespace qv;
    std::int64_t demo = 0;
    qint64 folder = 0;
    harness.service().withDb([&](QSqlDatabase &db) {
        demo = dev::userByLogin(db, "demo", false)->id;
        db.transaction();
        dev::FileRow f = dev::newFile(demo, dev::FolderRef{0, 0, demo, ""}, name, 0);
        f.isFolder = true;
        f.type = 8;
        folder = dev::insertFile(db, f);
        for (int i = 0; i < rows; ++i) {
            dev::FileRow r = dev::newFile(demo, dev::FolderRef{folder, 0, demo, "/" + name},
                                          stem + std::to_string(i) + ext, 1000 + i);
            r.createTime = 1'600'000'000'000 + qint64(i) * 1000;
            dev::insertFile(db, r);
        }
        db.commit();
    });
    harness.session.token = QString::fromStdString(dev::issueToken(harness.service(), demo));
    return folder;
}

// The folder's first `rows` entries through the folder view model, 200 a request (the most the
// service gives a page).
inline QList<qv::CloudFileRow> readFolder(qv::ProviderContainer &container, qint64 folder, int rows)
{
    using namespace qv;
    auto vm = container.read(fileViewModelProvider);
    QList<CloudFileRow> all;
    for (qint64 page = 0; all.size() < rows; ++page) {
        const QList<CloudFileRow> got = test::awaitTask(vm->loadFolderChild(0, folder, page, 200));
        if (got.isEmpty())
            break;
        all.append(got);
    }
    return all;
}

// A folder of `rows` files read once into rows, through a harness of its own.
inline QList<qv::CloudFileRow> folderRows(const std::string &name, const std::string &stem, const std::string &ext,
                                          int rows)
{
    using namespace qv;
    test::DevServiceHarness harness(false);
    const qint64 folder = fillFolder(harness, name, stem, ext, rows);
    ProviderContainer c({httpClientProvider.overrideWithValue(&harness.http())});
    return readFolder(c, folder, rows);
}

} // namespace qvbench
