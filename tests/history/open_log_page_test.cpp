// The play-history screen against devservice: duration texts, order and the cumulative title
// filter, clearing with and without the cloud switch, reopening with and without a local copy,
// and a refusal with status 2 that drops the record.
#include "history_fixture.h"

#include "databases/dao/dao_providers.h"
#include "framework/ui/modal_route.h"
#include "framework/ui/overlay_layer.h"
#include "services/open_log_manager.h"
#include "ui/history/open_log_page.h"
#include "ui/history/open_log_view_model.h"
#include "ui/open_file/open_cloud_file_executor.h"
#include "widget/common_widgets.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>

using namespace qv;
using namespace qv::test;

namespace {

// The two durations use different units: position is in seconds and length in milliseconds. The
// values here stand for 0:01:05 of 1:02:05. The file id doubles as openLogId, so rows with
// different files also get different log ids.
OpenLog record(qint64 fileId, qint64 ovid, const QString &title, qint64 updateTime, const QString &uid,
               qint64 fileType = 1)
{
    OpenLog r;
    r.openLogId = fileId;
    r.title = title;
    r.createTime = 1'700'000'000'000;
    r.position = 65;
    r.length = 3'725'000;
    r.fileId = fileId;
    r.fileType = fileType;
    r.ovid = ovid;
    r.userUid = uid;
    r.updateTime = updateTime;
    return r;
}

// Stands in for the real opener and notes the id and title it was asked for. Its tasks finish at
// once, so a test that awaits the page's openFile can read the lists straight afterwards.
class FakeOpener : public OpenCloudFile
{
public:
    QCoro::Task<void> openFile(QWidget *, CloudFileRef file) override
    {
        opened.append(file->getFileId());
        titles.append(file->getFileTitle());
        co_return;
    }
    QCoro::Task<bool> openVideos(QWidget *, QList<CloudFileRef>, int) override { co_return true; }
    QList<qint64> opened;
    QStringList titles;
};

// The page runs on a container with the test's HTTP client, a signed-in user and the fake opener.
// Tests put rows in through dao(), open the page and compare its list with the table and with the
// requests logged by the service.
class OpenLogPageTest : public HistoryTest
{
protected:
    void SetUp() override
    {
        HistoryTest::SetUp();
        opener = std::make_shared<FakeOpener>();
        User u;
        // The same uid goes into the rows made by the tests, which is what makes them this user's
        // rows on the page.
        u.uid = uid();
        m_c = std::make_unique<ProviderContainer>(std::vector{
            httpClientProvider.overrideWithValue(&http()), userProvider.overrideWithValue(std::optional<User>(u)),
            openCloudFileExecutorProvider.overrideWithValue(std::static_pointer_cast<OpenCloudFile>(opener))});
        window.resize(480, 640);
        window.show();
        setRootWindow(&window);
    }
    void TearDown() override
    {
        // The page was given pointers to both the window and the container, so it has to go before
        // either of them.
        page.reset();
        setRootWindow(nullptr);
        m_c.reset();
        HistoryTest::TearDown();
    }

    OpenLogoDAO &dao() { return *m_c->read(openLogDaoProvider); }

    OpenLogPage &openPage()
    {
        // When a test opens a second page, the new one is built before the assignment destroys the
        // old one, so both exist for a moment.
        page = std::make_unique<OpenLogPage>(&window, m_c.get());
        page->resize(window.size());
        page->show();
        settle();
        return *page;
    }
    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
    }
    QStringList shownTitles()
    {
        settle();
        QStringList out;
        // A hidden list shows nothing, whatever the model still holds. isHidden reports the
        // widget's own flag and so doesn't depend on whether its parents are visible.
        if (page->listView()->isHidden())
            return out;
        for (int i = 0; i < page->model()->rowCount(); ++i)
            out << page->model()->at(i).title;
        return out;
    }
    // Clicks the named button of the top dialog as soon as it shows.
    void answerDialog(const QString &button, bool cloud = false)
    {
        // The dialog appears while the test is blocked in awaitTask, so the answer has to be armed
        // beforehand. The timer polls every 10 ms, and as a child of the window it is cleaned up
        // even if no dialog ever comes.
        auto *timer = new QTimer(&window);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, button, cloud] {
            for (auto *b : window.findChildren<QPushButton *>(button)) {
                if (!b->isVisible())
                    continue;
                // The switch is looked up next to the button and set before the click, because the
                // click closes the dialog with whatever state the switch has by then.
                if (cloud)
                    if (auto *sw = b->parentWidget()->findChild<QAbstractButton *>(QStringLiteral("switchRow")))
                        sw->setChecked(true);
                // The format is copied now, since the label may be gone once the dialog has been
                // answered.
                if (auto *message = window.findChild<QLabel *>(QStringLiteral("dialogMessage")))
                    dialogMessageFormat = message->textFormat();
                // The timer is stopped before the click so that an event loop run inside the click
                // cannot fire it again. It is deleted later because this is its own slot. The
                // return after the click matters too, as the remaining button pointers may no
                // longer be valid.
                timer->stop();
                timer->deleteLater();
                b->click();
                return;
            }
        });
        timer->start(10);
    }

    std::shared_ptr<FakeOpener> opener;
    // Stays empty until a dialog with a message label has been answered.
    std::optional<Qt::TextFormat> dialogMessageFormat;
    std::unique_ptr<ProviderContainer> m_c;
    QWidget window;
    // Declared after window so that it is destroyed first. The page is also a child of window, and
    // in the reverse order both the parent and this pointer would delete it.
    std::unique_ptr<OpenLogPage> page;
};

} // namespace

// Hours are neither padded nor wrapped into days: 360061 is 100 × 3600 + 61 and gives 100:01:01.
// Minutes and seconds always have two digits.
TEST(OpenLogTexts, Durations)
{
    const std::pair<qint64, const char *> cases[] = {{0, "0:00:00"},    {59, "0:00:59"},     {3599, "0:59:59"},
                                                     {3725, "1:02:05"}, {36000, "10:00:00"}, {360061, "100:01:01"}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(OpenLogViewModel::durationText(seconds), QLatin1String(text)) << seconds;

    OpenLog r = record(1, 1, QStringLiteral("t"), 0, {});
    r.position = 0;
    EXPECT_TRUE(OpenLogItemDelegate::progressText(r).isEmpty()); // the date text alone
    r.position = 3725;
    // 36,000,999 ms is cut to 36000 s, which reads 10:00:00.
    r.length = 36'000'999; // milliseconds, remainder dropped
    EXPECT_EQ(OpenLogItemDelegate::progressText(r), QStringLiteral("1:02:05/10:00:00"));
}

// The status may arrive as a number or as text. Whatever is not a whole number, along with a null,
// a missing key or no data at all, gives -1 and so cannot be mistaken for the status 2 that drops
// a record.
TEST(OpenLogTexts, StatusIsReadDefensively)
{
    const std::pair<Json, qint64> cases[] = {{Json{{"status", "2"}}, 2},  {Json{{"status", 2}}, 2},
                                             {Json{{"status", "x"}}, -1}, {Json{{"status", "2.5"}}, -1},
                                             {Json::object(), -1},        {Json{{"status", nullptr}}, -1}};
    for (const auto &[data, status] : cases) {
        ResponseResult r;
        r.data = JsonMap(data);
        EXPECT_EQ(OpenLogViewModel::refusalStatus(r), status) << data.dump();
    }
    EXPECT_EQ(OpenLogViewModel::refusalStatus(ResponseResult{}), -1);
}

// The update times 9, 7 and 5 give the expected order, which differs from the order of insertion.
// The two rows that must not appear have times 8 and 10, so if let through they would land in the
// middle and at the top.
TEST_F(OpenLogPageTest, ListsVideosLatestFirstAndFiltersCumulatively)
{
    dao().insert(record(1, 1, QStringLiteral("ab one"), 5, uid()));
    dao().insert(record(2, 2, QStringLiteral("ab two"), 9, uid()));
    dao().insert(record(3, 3, QStringLiteral("ac three"), 7, uid()));
    dao().insert(record(4, 4, QStringLiteral("ab song"), 8, uid(), 2)); // not a video
    dao().insert(record(5, 5, QStringLiteral("ab other"), 10, QStringLiteral("someone-else")));
    openPage();
    EXPECT_EQ(shownTitles(),
              (QStringList{QStringLiteral("ab two"), QStringLiteral("ac three"), QStringLiteral("ab one")}));

    page->findChild<QAbstractButton *>(QStringLiteral("searchButton"))->click();
    settle();
    auto *field = page->findChild<QLineEdit *>(QStringLiteral("searchField"));
    ASSERT_TRUE(field->isVisible());
    field->setText(QStringLiteral("a"));
    EXPECT_EQ(shownTitles().size(), 3);
    // Narrowing to "ab" removes "ac three" from the rows held by the list, which is why going back
    // to "a" finds two rows and not three.
    field->setText(QStringLiteral("ab"));
    EXPECT_EQ(shownTitles(), (QStringList{QStringLiteral("ab two"), QStringLiteral("ab one")}));
    field->setText(QStringLiteral("a")); // filters what is shown: the removed row stays away
    EXPECT_EQ(shownTitles().size(), 2);
    // An empty text is what brings the full list back.
    field->setText(QString());
    EXPECT_EQ(shownTitles().size(), 3);
}

// The local table is emptied for every user in both rounds. The switch in the dialog decides just
// whether the service also gets operation 6.
TEST_F(OpenLogPageTest, ClearWithAndWithoutTheSwitch)
{
    for (bool cloud : {false, true}) {
        SCOPED_TRACE(cloud ? "cloud" : "local");
        // The previous round cleared the table, so the rows have to be put in again before the
        // page is opened.
        dao().insert(record(1, 1, QStringLiteral("mine"), 5, uid()));
        dao().insert(record(2, 2, QStringLiteral("theirs"), 5, QStringLiteral("someone-else")));
        openPage();
        service().clearLog();
        // Must come before clearAll, which does not finish until its dialog has been answered.
        answerDialog(QStringLiteral("okButton"), cloud);
        awaitTask(page->clearAll());
        EXPECT_TRUE(dao().findAll(uid()).isEmpty());
        EXPECT_TRUE(dao().findAll(QStringLiteral("someone-else")).isEmpty());
        EXPECT_TRUE(shownTitles().isEmpty());
        const auto bodies = historyBodies();
        ASSERT_EQ(bodies.size(), cloud ? 1u : 0u);
        if (cloud) {
            EXPECT_EQ(bodies[0].dump(), R"({"data":"","operation":6})");
        }
    }
    // Cancel changes nothing.
    dao().insert(record(1, 1, QStringLiteral("mine"), 5, uid()));
    openPage();
    answerDialog(QStringLiteral("cancelButton"));
    awaitTask(page->clearAll());
    EXPECT_EQ(shownTitles().size(), 1);
}

TEST_F(OpenLogPageTest, ReopenUsesLocalRowOrAsksTheService)
{
    // A local copy: no request, the row goes to the opener under the record's ovid.
    CloudFileData local;
    local.fileId = 77;
    local.title = QStringLiteral("local.mp4");
    // The test creates no file at this path, so it is the table row that counts as the local copy
    // here.
    local.url = QStringLiteral("/tmp/local.mp4");
    local.uid = uid();
    local.status = qint64(FileStatus::download);
    m_c->read(cloudFileDaoProvider)->insertDownload(DownloadCloudFile(local));
    openPage();
    service().clearLog();
    // The row is found by the record's file id, 77, but the opener receives the ovid, 700.
    // Different numbers make it visible which of the two is used where.
    awaitTask(page->openFile(record(77, 700, QStringLiteral("local.mp4"), 1, uid())));
    EXPECT_EQ(opener->opened, QList<qint64>{700});
    EXPECT_TRUE(historyBodies().empty());

    // No local copy: operation 5 for a file of the demo account.
    qint64 fileId = 0;
    QString title;
    // Takes an existing file from the service's own database, so the lookup can succeed without
    // the test relying on a fixed id.
    service().withDb([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT id, title FROM dev_files WHERE owner = 1 AND is_folder = 0 LIMIT 1"));
        if (q.next()) {
            fileId = q.value(0).toLongLong();
            title = q.value(1).toString();
        }
    });
    // If the query finds nothing, fileId is still 0 and the test stops here instead of asking for
    // a file that doesn't exist.
    ASSERT_GT(fileId, 0);
    // Removes the entry from the first half, so value(0) below belongs to this call.
    opener->opened.clear();
    opener->titles.clear();
    awaitTask(page->openFile(record(fileId, fileId, title, 1, uid())));
    const auto bodies = historyBodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["operation"], 5);
    EXPECT_EQ(opener->titles.value(0), title);
}

// Follows the whole refusal: the lookup comes back with status 2, a dialog shows the message, and
// OK deletes the record at the service and in the table, after which the list is empty. The opener
// is never called.
TEST_F(OpenLogPageTest, GoneFileWithStatusTwoDropsTheRecord)
{
    awaitTask(Settings::allowUploadOpenLog(false));
    dao().insert(record(987654, 987654, QStringLiteral("gone"), 1, uid()));
    openPage();
    ASSERT_EQ(shownTitles().size(), 1);
    service().clearLog();
    answerDialog(QStringLiteral("okButton"));
    awaitTask(page->openFile(record(987654, 987654, QStringLiteral("gone"), 1, uid())));
    const auto bodies = historyBodies();
    ASSERT_EQ(bodies.size(), 2u); // the lookup, then the forced delete although upload is off
    EXPECT_EQ(bodies[1].dump(), R"({"operation":2,"data":987654})");
    EXPECT_TRUE(opener->opened.isEmpty());
    EXPECT_TRUE(shownTitles().isEmpty());
    EXPECT_EQ(dialogMessageFormat, Qt::PlainText); // the service's message is never markup
}

TEST_F(OpenLogPageTest, SheetDeleteRemovesByOvidAndKeepsRowWithoutReply)
{
    awaitTask(Settings::allowUploadOpenLog(true));
    dao().insert(record(10, 1000, QStringLiteral("a"), 1, uid()));
    dao().insert(record(11, 1100, QStringLiteral("b"), 2, uid()));
    openPage();
    auto vm = m_c->read(openLogViewModel);
    service().clearLog();
    awaitTask(vm->deleteRecord(record(10, 1000, QStringLiteral("a"), 1, uid())));
    // The service is sent the file id, 10, while the row is removed by its ovid, 1000.
    EXPECT_EQ(historyBodies().at(0)["data"], 10);
    EXPECT_FALSE(dao().findByOvId(1000).has_value());
    EXPECT_EQ(shownTitles(), QStringList{QStringLiteral("b")});

    dev::Fault f;
    f.kind = dev::Fault::Drop;
    service().setFault(f);
    // The manager's delete throws when no reply comes, but the view model's call completes
    // normally, so awaitTask is enough here. That the delete failed can be seen from the row still
    // being in the table and in the list.
    awaitTask(vm->deleteRecord(record(11, 1100, QStringLiteral("b"), 2, uid())));
    service().clearFault();
    EXPECT_TRUE(dao().findByOvId(1100).has_value());
    EXPECT_EQ(shownTitles(), QStringList{QStringLiteral("b")});
}

// A row's sheet on a window far wider than a sheet grows: it is as high as its title's three lines
// need at the sheet's own width, so none of them is clipped.
TEST_F(OpenLogPageTest, SheetOnAWideWindowHasRoomForTheTitlesThreeLines)
{
    ProviderScope scope(*m_c); // the sheet finds the app-wide container
    // The window has to be wider than kMaxSheetWidth, otherwise the sheet would simply fill it and
    // its height would be worked out at the same width.
    window.resize(1600, 700);
    openPage();
    // Twenty repeats make 520 characters, more than three lines can hold at the sheet's width.
    const OpenLog r = record(12, 1200, QStringLiteral("a long play history title ").repeated(20), 1, uid());
    // The task ends when the sheet closes, so it is kept and not awaited yet. Waiting here would
    // block, because the pop that closes the sheet comes at the end of the test.
    auto shown = page->showSheet(r);
    OpenLogOperationSheet *sheet = nullptr;
    // The search is repeated on each poll because the sheet may not exist at first, and the
    // pointer found is kept for the checks below.
    ASSERT_TRUE(waitUntil([&] { return (sheet = window.findChild<OpenLogOperationSheet *>()) && sheet->isVisible(); }));
    settle();
    EXPECT_EQ(sheet->width(), ModalRoute::kMaxSheetWidth);
    auto *title = sheet->findChild<ElidedLinesLabel *>(QStringLiteral("title"));
    auto *date = sheet->findChild<QLabel *>(QStringLiteral("date"));
    ASSERT_TRUE(title && date);
    // The label's text holds the lines already broken, so two newline characters mean three lines.
    EXPECT_EQ(title->text().count(QLatin1Char('\n')), 2) << "three lines at the sheet's width";
    EXPECT_GE(title->height(), title->heightForWidth(title->width())) << "no line clipped";
    EXPECT_GE(date->y(), title->geometry().bottom()) << "the date below the title";
    // Closing the sheet lets the stored task finish. Waiting for it keeps the coroutine from
    // outliving the page and the provider scope.
    popRoute(ModalRoute::top(&window));
    awaitTask(std::move(shown));
}
