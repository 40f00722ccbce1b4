// Sharing end to end against devservice through the desktop clipboard: the demo account shares a
// file from its sheet; a second account finds the link on the clipboard, opens the share, saves
// it and finds the file; the demo account cancels the link on "我的分享", publishes an album and
// sees it on "/myShareAlbum"; the second account likes it and saves it from the plaza.
#include "share_fixture.h"

#include "databases/settings.h"
#include "framework/async.h"
#include "framework/ui/pull_to_refresh.h"
#include "ui/album/album_providers.h"
#include "ui/album/my_albums.h"
#include "ui/album/piazza_page.h"
#include "ui/desktop_platform.h"
#include "ui/home/share_clipboard.h"
#include "ui/share/my_share_page.h"
#include "ui/share/share_cloud_file_list.h"
#include "ui/share/share_dialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace qv;
using namespace qv::test;

namespace {

QCoro::Task<> shareFile(QWidget *w, CloudFileRow row)
{
    QList<CloudFileRow> rows;
    rows.push_back(row);
    QCoro::Task<std::optional<bool>> shown = showBottomShareSuccessDialog(w, rows);
    co_await std::move(shown);
}

QCoro::Task<> checkClipboard(std::shared_ptr<ShareClipboard> watcher, QPointer<QWidget> context)
{
    co_await watcher->listenerClipboard(context);
}

QCoro::Task<> saveFromPlaza(QPointer<PiazzaPage> page, AlbumData album)
{
    if (page)
        co_await page->save(album);
}

} // namespace

class ShareEndToEnd : public ShareTest
{
protected:
    void SetUp() override
    {
        ShareTest::SetUp();
        installDesktopPlatform(); // the desktop's clipboard, not the fake
        demoToken = harness->session.token;
        std::int64_t friendId = 0;
        service().withDb([&](QSqlDatabase &db) {
            friendId = dev::createAccount(db, "friend@example.com", "friend", "朋友", "secret-pass");
        });
        friendToken = QString::fromStdString(dev::issueToken(service(), friendId));
        friendUid = friendId;
        showRouter();
    }
    void TearDown() override
    {
        Platform<FilePicker>::set(nullptr);
        Platform<UrlOpener>::set(nullptr);
        ShareTest::TearDown();
    }
    void as(const QString &token) { harness->session.token = token; }
    bool friendHas(const std::string &title)
    {
        bool found = false;
        service().withDb([&](QSqlDatabase &db) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT COUNT(*) FROM dev_files WHERE owner = ? AND title = ? AND dirty = 0"));
            q.addBindValue(qlonglong(friendUid));
            q.addBindValue(QString::fromStdString(title));
            found = q.exec() && q.next() && q.value(0).toInt() > 0;
        });
        return found;
    }
    QPushButton *visibleButton(const QString &name)
    {
        QPushButton *found = nullptr;
        for (auto *b : window->findChildren<QPushButton *>(name))
            if (b->isVisible())
                found = b;
        return found;
    }

    QString demoToken, friendToken;
    std::int64_t friendUid = 0;
};

TEST_F(ShareEndToEnd, ALinkAndAnAlbumTravelBetweenTwoAccounts)
{
    const qint64 folder = makeFolder("trip", 0);
    const qint64 file = addFile(folder, "holiday.txt", 5);

    // The demo account shares the file from its sheet; the link is on the desktop clipboard.
    CloudFileData d;
    d.fileId = file;
    d.title = QStringLiteral("holiday.txt");
    spawn(shareFile(window.get(), std::make_shared<const CloudFileData>(d)));
    _ShowBottomShareSucessDialog *sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = top<_ShowBottomShareSucessDialog>()) && sheet->shareText(); }));
    const QString text = *sheet->shareText();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    sheet->pop();
    turn();

    // The second account, on its own client (no codes of its own), copies the link and opens it.
    as(friendToken);
    shareCodeList().clear();
    auto watcher = std::make_shared<ShareClipboard>();
    spawn(checkClipboard(watcher, window.get()));
    QWidget *dialog = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (dialog = window->findChild<QWidget *>(QStringLiteral("shareFileDialog"))) != nullptr; }));
    QPushButton *go = nullptr;
    ASSERT_TRUE(waitFor([&] { return (go = visibleButton(QStringLiteral("okButton"))) != nullptr; }));
    QTest::mouseClick(go, Qt::LeftButton);
    ShareInfoDetailsPage *page = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (page = top<ShareInfoDetailsPage>()) && page->listView()->model()->rowCount() == 1; }));
    turn();
    QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return top<ShareInfoDetailsPage>() == nullptr; }));
    EXPECT_TRUE(friendHas("holiday.txt"));

    // The demo account cancels the link on "我的分享".
    as(demoToken);
    router->go(QStringLiteral("/myShare"));
    MySharePage *links = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (links = top<MySharePage>()) && links->model() && links->model()->rowCount() == 1; }));
    turn();
    QListView *v = links->list()->view();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(links->model()->index(0)).center());
    _ShowBottomShareOperationDialog *operation = nullptr;
    ASSERT_TRUE(waitFor([&] { return (operation = top<_ShowBottomShareOperationDialog>()) != nullptr; }));
    QTest::mouseClick(operation->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    ASSERT_TRUE(
        waitFor([&] { return links->model()->rowCount() == 0 && !c().notifier(shareCloudFileStateProvider).loading; }));

    // ...publishes the folder as an album and sees it among its albums.
    auto *create = new CreateAlbumPage(folder, QStringLiteral("trip"), window.get());
    create->resize(window->size());
    create->show();
    turn();
    create->descriptionField()->setPlainText(QStringLiteral("Photos of the trip"));
    awaitTask(create->submit());
    ASSERT_EQ(sent("/user/cloudFileAlbum/create").size(), 1u) << lastToast().toStdString();
    delete create;
    router->go(QStringLiteral("/myShareAlbum"));
    MyShareAlubmPage *mine = nullptr;
    ASSERT_TRUE(waitFor([&] {
        mine = top<MyShareAlubmPage>();
        if (!mine || !mine->model())
            return false;
        for (int i = 0; i < mine->model()->rowCount(); ++i)
            if (mine->model()->at(i).title == QStringLiteral("trip"))
                return true;
        return false;
    })) << sent("/user/cloudFileAlbum/myList").size()
        << " " << (mine && mine->model() ? mine->model()->rowCount() : -1);

    // The second account likes the album in the plaza and saves it into "我的转存".
    as(friendToken);
    auto *plaza = new PiazzaPage(window.get());
    plaza->resize(window->size());
    plaza->show();
    ASSERT_TRUE(waitFor([&] { return !c().notifier(albumItemProviders).loading && plaza->model(); }));
    AlbumData album;
    ASSERT_TRUE(waitFor([&] {
        for (const AlbumData &a : c().notifier(albumItemProviders).state())
            if (a.title == QStringLiteral("trip"))
                album = a;
        return album.id != 0;
    }));
    awaitTask(plaza->like(album));
    EXPECT_TRUE(Settings::getAblumRecommend(album.id)
                || waitFor([&] { return Settings::getAblumRecommend(album.id); }));
    spawn(saveFromPlaza(plaza, album));
    QPushButton *ok = nullptr;
    ASSERT_TRUE(waitFor([&] { return (ok = visibleButton(QStringLiteral("okButton"))) != nullptr; }));
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return friendHas("我的转存"); }));
    ASSERT_TRUE(waitFor([&] {
        int copies = 0;
        service().withDb([&](QSqlDatabase &db) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral(
                "SELECT COUNT(*) FROM dev_files WHERE owner = ? AND title = 'holiday.txt' AND dirty = 0"));
            q.addBindValue(qlonglong(friendUid));
            if (q.exec() && q.next())
                copies = q.value(0).toInt();
        });
        return copies == 2; // the saved share and the saved album
    }));
    delete plaza;
}
