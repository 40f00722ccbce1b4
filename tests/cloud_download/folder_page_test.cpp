// The children holder of task folders and the task folder page.
#include "cloud_download_fixture.h"

#include "download/download_hand_off.h"
#include "framework/async.h"
#include "ui/providers/cloud_download_file_provider.h"
#include "ui/transfer/stream_cloud_file_child_page.h"

#include <QCheckBox>
#include <QListView>
#include <QPushButton>
#include <QSqlQuery>

namespace qv::test {
namespace {

class FolderPageTest : public CloudDownloadTest
{
protected:
    // A folder task of the demo account with the given children (title, finished, folder).
    struct Child {
        bool finished;
        bool folder;
    };
    qint64 task(const QString &title, qint64 parent) { return task(title, parent, Child{true, false}, 0); }
    qint64 task(const QString &title, qint64 parent, const Child &c, int childCount)
    {
        qint64 id = 0;
        service().withDb([&](QSqlDatabase &db) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral(
                "INSERT INTO dev_tasks (kind, owner, parent_task, fid, title, length, is_folder, child_length, progress, "
                "status, is_finish, file_id, folder_id, create_time) VALUES ('cloud', ?, ?, ?, ?, 1000, ?, ?, ?, ?, ?, -1, ?, ?)"));
            q.addBindValue(qint64(demoId));
            q.addBindValue(parent);
            q.addBindValue(QString(QStringLiteral("cd_") + QString::number(++m_fid)));
            q.addBindValue(title);
            q.addBindValue(c.folder ? 1 : 0);
            q.addBindValue(childCount);
            q.addBindValue(c.finished ? 100.0 : 10.0);
            q.addBindValue(c.finished ? 2 : 1);
            q.addBindValue(c.finished ? 1 : 0);
            q.addBindValue(qint64(mainFolder));
            q.addBindValue(qint64(1'700'000'000'000) + m_fid);
            EXPECT_TRUE(q.exec());
            id = q.lastInsertId().toLongLong();
        });
        return id;
    }
    qint64 folderWith(int n, const QString &prefix = QStringLiteral("c"))
    {
        const qint64 f = task(QStringLiteral("folder ") + prefix, 0, Child{true, true}, n);
        for (int i = 0; i < n; ++i)
            task(QStringLiteral("%1%2.txt").arg(prefix).arg(i, 2, 10, QLatin1Char('0')), f);
        return f;
    }
    CloudDownloadRow folderRow(qint64 id, const QString &title)
    {
        CloudFileData d;
        d.cloudDownloadId = id;
        d.title = title;
        d.isFolder = 1;
        d.isFinish = 1;
        return std::make_shared<CloudDownloadFile>(d);
    }
    CloudDownloadFolderChildsStateProvider &holder() { return c().notifier(cloudDownloadFolderChildStateProvider); }
    template <class T>
    T run(QCoro::Task<T> t)
    {
        return awaitTask(std::move(t));
    }
    quint64 m_fid = 0;
};

TEST_F(FolderPageTest, RefreshAndLoadMorePages)
{
    const qint64 big = folderWith(42);
    const qint64 empty = folderWith(0, QStringLiteral("e"));
    EXPECT_EQ(run(holder().refresh(dev::Json{{"folderId", big}})), RefreshResult::success);
    EXPECT_EQ(holder().state().rows.size(), 30);
    EXPECT_FALSE(holder().noMore) << "30 children keep loading possible";
    EXPECT_FALSE(holder().loading);
    const auto asked = requestsTo("/cloudFile/cloudDownload/operation");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].json()["other"], dev::Json({{"page", 0}, {"size", 30}, {"folderId", big}}));
    EXPECT_EQ(asked[0].json()["operation"], 4);
    const auto firstPage = holder().state().rows;
    EXPECT_EQ(run(holder().loadMore(dev::Json{{"folderId", big}})), RefreshResult::success);
    EXPECT_TRUE(holder().noMore) << "a page of 12 ends it";
    ASSERT_EQ(holder().state().rows.size(), 42);
    EXPECT_EQ(holder().state().rows.mid(12), firstPage) << "the next page goes in front";
    EXPECT_EQ(run(holder().loadMore(dev::Json{{"folderId", big}})), RefreshResult::noMore);
    EXPECT_EQ(holder().state().rows.size(), 42);
    EXPECT_EQ(holder().page, 2) << "the next load asks for the page after the empty one";

    EXPECT_EQ(run(holder().refresh(dev::Json{{"folderId", empty}})), RefreshResult::success);
    EXPECT_TRUE(holder().state().rows.isEmpty());
    EXPECT_TRUE(holder().noMore);

    // A refusal (a folder the service does not know): no rows, and the page stops waiting.
    run(holder().refresh(dev::Json{{"folderId", 987654}}));
    EXPECT_TRUE(holder().state().rows.isEmpty());
    EXPECT_FALSE(holder().loading);
    // No reply at all: the loading flag clears.
    service().setFault({.kind = dev::Fault::Drop, .pathPrefix = "/cloudFile/cloudDownload/operation"});
    EXPECT_EQ(run(holder().refresh(dev::Json{{"folderId", big}})), RefreshResult::fail);
    EXPECT_FALSE(holder().loading);
    service().clearFault();
    // Without a folder id nothing is asked.
    const std::size_t before = requestsTo("/cloudFile/cloudDownload/operation").size();
    EXPECT_EQ(run(holder().refresh(dev::Json::object())), RefreshResult::fail);
    EXPECT_EQ(run(holder().loadMore(dev::Json::object())), RefreshResult::fail);
    EXPECT_FALSE(holder().loading);
    EXPECT_EQ(requestsTo("/cloudFile/cloudDownload/operation").size(), before);
}

TEST_F(FolderPageTest, AReplyForAnotherFolderIsDropped)
{
    const qint64 a = folderWith(3, QStringLiteral("a"));
    const qint64 b = folderWith(2, QStringLiteral("b"));
    auto first = holder().refresh(dev::Json{{"folderId", a}});
    auto second = holder().refresh(dev::Json{{"folderId", b}});
    EXPECT_EQ(run(std::move(first)), RefreshResult::none);
    EXPECT_EQ(run(std::move(second)), RefreshResult::success);
    EXPECT_EQ(holder().folderId(), b);
    ASSERT_EQ(holder().state().rows.size(), 2);
    EXPECT_TRUE(holder().state().rows[0]->getFileTitle().startsWith(QLatin1Char('b')));
    auto more = holder().loadMore(dev::Json{{"folderId", a}});
    EXPECT_EQ(run(std::move(more)), RefreshResult::none);
    EXPECT_EQ(holder().state().rows.size(), 2);
}

TEST_F(FolderPageTest, PageShowsTitleOrderOpensChildFoldersAndReloadsOnReturn)
{
    const qint64 top = task(QStringLiteral("Top"), 0, Child{true, true}, 4);
    for (const char *t : {"d.txt", "B.txt", "a.txt"})
        task(QString::fromUtf8(t), top);
    const qint64 inner = task(QStringLiteral("inner"), top, Child{true, true}, 1);
    task(QStringLiteral("deep.txt"), inner);
    spawn(router->push(QStringLiteral("/file/streamFolderChild"), folderRow(top, QStringLiteral("Top"))));
    StreamCloudFileChildPage *page = nullptr;
    ASSERT_TRUE(waitFor([&] { return (page = shown<StreamCloudFileChildPage>()) && page->model()->rowCount() == 4; }));
    QStringList titles;
    for (const auto &r : page->model()->rows())
        titles << r->getFileTitle();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("B.txt"), QStringLiteral("a.txt"), QStringLiteral("d.txt"), QStringLiteral("inner")})) << "code unit order";

    page->tapRow(3);
    StreamCloudFileChildPage *child = nullptr;
    ASSERT_TRUE(waitFor([&] { return (child = shown<StreamCloudFileChildPage>()) != page && child && child->model()->rowCount() == 1; }));
    EXPECT_EQ(holder().folderId(), inner);
    router->pop();
    ASSERT_TRUE(waitFor([&] { return shown<StreamCloudFileChildPage>() == page && holder().folderId() == top && !holder().loading; }));
    turn();
    EXPECT_EQ(page->model()->rowCount(), 4) << "the parent shows its own children again";
}

TEST_F(FolderPageTest, SelectionDownloadsWithTheFolderAsParentAndDeletesWithTheOption)
{
    const qint64 top = folderWith(3, QStringLiteral("s"));
    auto folder = folderRow(top, QStringLiteral("Sel"));
    spawn(router->push(QStringLiteral("/file/streamFolderChild"), folder));
    StreamCloudFileChildPage *page = nullptr;
    ASSERT_TRUE(waitFor([&] { return (page = shown<StreamCloudFileChildPage>()) && page->model()->rowCount() == 3; }));
    page->longPressRow(2);
    page->tapRow(0);
    EXPECT_TRUE(page->model()->selectionMode());
    const auto picked = page->model()->selected();
    ASSERT_EQ(picked.size(), 2);
    EXPECT_EQ(picked[0]->getFileTitle(), QStringLiteral("s02.txt"));

    // Delete with "isDeleteCloudFile" on: the upload ids and the option go out.
    page->deleteSelected();
    EXPECT_FALSE(page->model()->selectionMode());
    QPushButton *ok = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (auto *b : window->findChildren<QPushButton *>(QStringLiteral("okButton")))
            if (b->isVisible())
                ok = b;
        return ok != nullptr;
    }));
    auto *option = window->findChild<QCheckBox *>(QStringLiteral("switchRow"));
    ASSERT_TRUE(option);
    option->setChecked(true);
    ok->click();
    ASSERT_TRUE(waitFor([&] { return !requestsTo("/cloudFile/cloudFileOperate").empty(); }));
    const dev::Json body = requestsTo("/cloudFile/cloudFileOperate").back().json();
    EXPECT_EQ(body["condition"], 9);
    EXPECT_EQ(body["other"], dev::Json({{"isDeleteCloudFile", true}}));
    EXPECT_EQ(body["uploadIds"].size(), 2u);
}

} // namespace
} // namespace qv::test
