// The photo and video views against devservice: photos put a further page in front, videos
// replace the rows; an empty page ends paging; a load without reply keeps the page index; both
// views share the stored layout.
#include "history_fixture.h"

#include "dev_files.h"
#include "framework/ui/overlay_layer.h"
#include "ui/category/cloud_category_notifier.h"
#include "ui/category/cloud_category_pages.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

using namespace qv;
using namespace qv::test;

namespace {

class CategoryTest : public HistoryTest
{
protected:
    void SetUp() override
    {
        HistoryTest::SetUp();
        // 42 pictures and 42 videos, newest first by their numbers.
        service().withDb([](QSqlDatabase &db) {
            QSqlQuery(db).exec(QStringLiteral("DELETE FROM dev_files WHERE type IN (0, 1)"));
            for (int type : {0, 1}) {
                for (int i = 0; i < 42; ++i) {
                    dev::FileRow f = dev::newFile(
                        1, dev::FolderRef{0, 0, 1, ""},
                        (type == 0 ? "pic " : "clip ") + std::to_string(i) + (type == 0 ? ".png" : ".mp4"), 1000 + i);
                    f.type = type;
                    f.createTime = 1'000'000 - i;
                    dev::insertFile(db, f);
                }
            }
        });
    }

    template <class N> static QStringList titles(const N &n)
    {
        QStringList out;
        for (const auto &e : n.state().value_or(std::remove_cvref_t<decltype(*n.state())>{}))
            out << e.title;
        return out;
    }
};

// Photo i (file id 9000 + i), and count of them from the one numbered from.
ImageEntity photo(int i)
{
    CloudFileData d;
    d.fileId = 9000 + i;
    d.title = QStringLiteral("p%1.png").arg(i);
    d.type = 0;
    return ImageEntity::from(d);
}

QList<ImageEntity> rows(int from, int count)
{
    QList<ImageEntity> out;
    for (int i = from; i < from + count; ++i)
        out.append(photo(i));
    return out;
}

} // namespace

TEST_F(CategoryTest, PhotosPrependVideosReplaceEmptyPageEnds)
{
    // Listening keeps the auto-released holders, as the screens do.
    auto keepPhotos = container().listen(imageCloudFileStateNotifierProvider, [](const auto *, const auto &) {});
    auto keepVideos = container().listen(videoCloudFileStateNotifierProvider, [](const auto *, const auto &) {});
    auto photos = container().notifierPtr(imageCloudFileStateNotifierProvider);
    auto videos = container().notifierPtr(videoCloudFileStateNotifierProvider);
    EXPECT_FALSE(photos->state().has_value());

    EXPECT_EQ(awaitTask(photos->refresh()), RefreshResult::success);
    EXPECT_EQ(awaitTask(videos->refresh()), RefreshResult::success);
    ASSERT_EQ(titles(*photos).size(), 30);
    EXPECT_EQ(titles(*photos).first(), QStringLiteral("pic 0.png"));
    EXPECT_EQ(photos->state()->first().runtimeType, QStringLiteral("imageEntity"));

    EXPECT_EQ(awaitTask(photos->loadMore()), RefreshResult::success);
    EXPECT_EQ(awaitTask(videos->loadMore()), RefreshResult::success);
    const QStringList p = titles(*photos);
    ASSERT_EQ(p.size(), 42);
    EXPECT_EQ(p.first(), QStringLiteral("pic 30.png")); // the 12 new rows first
    EXPECT_EQ(p.at(12), QStringLiteral("pic 0.png"));
    const QStringList v = titles(*videos);
    ASSERT_EQ(v.size(), 12);
    EXPECT_EQ(v.first(), QStringLiteral("clip 30.mp4"));

    EXPECT_EQ(awaitTask(photos->loadMore()), RefreshResult::noMore);
    EXPECT_EQ(titles(*photos), p);
}

TEST_F(CategoryTest, LoadWithoutReplyKeepsThePage)
{
    auto keep = container().listen(imageCloudFileStateNotifierProvider, [](const auto *, const auto &) {});
    auto photos = container().notifierPtr(imageCloudFileStateNotifierProvider);
    awaitTask(photos->refresh());
    dev::Fault f;
    f.kind = dev::Fault::Drop;
    f.times = 1;
    service().setFault(f);
    EXPECT_ANY_THROW(awaitTask(photos->loadMore()));
    service().clearFault();
    EXPECT_EQ(photos->page(), 0);
    EXPECT_EQ(titles(*photos).size(), 30);
    service().clearLog();
    awaitTask(photos->loadMore());
    EXPECT_EQ(service().requestsTo("/cloudFile/searchCloudFile").at(0).json()["page"], 1);
    EXPECT_EQ(titles(*photos).size(), 42);
}

TEST_F(CategoryTest, ViewsShareTheLayoutAndGridHasThreeColumns)
{
    QWidget window;
    window.resize(600, 700);
    window.show();
    setRootWindow(&window);
    auto settle = [] {
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    {
        CloudPhotoPage photos(&window, &container());
        photos.resize(window.size());
        photos.show();
        settle();
        waitUntil([&] { return photos.model()->rowCount() > 0; });
        settle(); // the view lays the rows out later, and the scroll bar comes then
        ASSERT_EQ(photos.model()->rowCount(), 30);
        EXPECT_FALSE(photos.isListLayout());
        EXPECT_EQ(photos.view()->viewMode(), QListView::IconMode);
        const int w = photos.view()->viewport()->width();
        EXPECT_EQ(photos.view()->gridSize().width(), w / 3);
        const QRect first = photos.view()->visualRect(photos.model()->index(0, 0));
        const QRect fourth = photos.view()->visualRect(photos.model()->index(3, 0));
        EXPECT_GT(fourth.top(), first.top()); // the fourth tile starts the second row

        auto *toggle = photos.findChild<QToolButton *>(QStringLiteral("layoutButton"));
        ASSERT_NE(toggle, nullptr);
        toggle->click();
        waitUntil([&] { return photos.view()->viewMode() == QListView::ListMode; });
        EXPECT_TRUE(photos.isListLayout());
        EXPECT_EQ(photos.view()->viewMode(), QListView::ListMode);
    }
    settle();
    CloudVideoPage videos(&window, &container());
    videos.resize(window.size());
    videos.show();
    settle();
    EXPECT_EQ(videos.view()->viewMode(), QListView::ListMode);
    setRootWindow(nullptr);
}

// The grid keeps three tiles a row while its rows change: a few rows (no scroll bar), enough for
// the scroll bar, a page put in front, and back from the list.
TEST_F(CategoryTest, GridKeepsThreeColumnsAsTheScrollBarComesAndPagesArePrepended)
{
    QWidget window;
    window.resize(600, 700);
    window.show();
    setRootWindow(&window);
    auto settle = [] {
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    CloudPhotoPage photos(&window, &container());
    photos.resize(window.size());
    photos.show();
    settle();
    waitUntil([&] { return photos.model()->rowCount() > 0; });
    auto &holder = container().notifier(imageCloudFileStateNotifierProvider);
    QListView *view = photos.view();
    auto expectThreeColumns = [&](const char *when) {
        SCOPED_TRACE(when);
        settle();
        ASSERT_GE(photos.model()->rowCount(), 4);
        QRect tile[4];
        for (int i = 0; i < 4; ++i)
            tile[i] = view->visualRect(photos.model()->index(i, 0));
        EXPECT_EQ(tile[1].top(), tile[0].top());
        EXPECT_EQ(tile[2].top(), tile[0].top());
        EXPECT_GT(tile[3].top(), tile[0].top()) << "the fourth tile starts the second row";
        EXPECT_LE(tile[2].right(), view->viewport()->width()) << "the third tile is whole";
        EXPECT_GE(view->gridSize().width(), (view->viewport()->width() - 40) / 3) << "the columns fill the width";
    };

    holder.setState(std::optional<QList<ImageEntity>>(rows(0, 6)));
    expectThreeColumns("two rows");
    EXPECT_FALSE(view->verticalScrollBar()->isVisible());

    holder.setState(std::optional<QList<ImageEntity>>(rows(0, 60)));
    settle();
    ASSERT_TRUE(view->verticalScrollBar()->isVisible());
    expectThreeColumns("with the scroll bar");

    QList<ImageEntity> more = rows(100, 30);
    more.append(*holder.state());
    holder.setState(std::optional<QList<ImageEntity>>(more));
    expectThreeColumns("a page in front");
    EXPECT_EQ(photos.model()->rowCount(), 90);

    auto *toggle = photos.findChild<QToolButton *>(QStringLiteral("layoutButton"));
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    ASSERT_TRUE(waitUntil([&] { return view->viewMode() == QListView::ListMode; }));
    toggle->click();
    ASSERT_TRUE(waitUntil([&] { return view->viewMode() == QListView::IconMode; }));
    expectThreeColumns("back from the list");

    holder.setState(std::optional<QList<ImageEntity>>(rows(0, 5)));
    expectThreeColumns("the scroll bar gone again");
    setRootWindow(nullptr);
}

// The photo view follows the holder as pages are put in front of its rows: the page alone goes in
// (one insertion at the top, nothing removed) when the model shows the rows just before it; after
// any other change, or with a photo shown already, the view still ends up showing the holder's
// rows (a photo twice only once, where it is first).
TEST_F(CategoryTest, PhotoViewFollowsPagesPutInFront)
{
    using Model = KeyedListModel<ImageEntity, qint64>;
    struct Step {
        const char *what;
        int from, count; // photos from..from+count-1 put in front (count 0: the list set to 0..from-1)
        bool build; // the view builds after this step (else the next step comes first)
        bool onePageInsert;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"pages one by one", {{"page", 100, 30, true, true}, {"page", 200, 30, true, true}}},
        {"two pages before a build", {{"page", 100, 30, false, false}, {"page", 200, 30, true, false}}},
        {"a list set, then a page", {{"list", 20, 0, true, false}, {"page", 300, 5, true, true}}},
        {"a list set before the build", {{"list", 20, 0, false, false}, {"page", 300, 5, true, false}}},
        {"a photo shown already", {{"page", 100, 3, true, true}, {"page", 5, 2, true, false}}},
    };
    // The keys of list, each once where it is first.
    auto keys = [](const QList<ImageEntity> &list) {
        QList<qint64> out;
        for (const ImageEntity &e : list) {
            if (!out.contains(e.fileId))
                out.append(e.fileId);
        }
        return out;
    };
    QWidget window;
    window.resize(600, 700);
    window.show();
    setRootWindow(&window);
    CloudPhotoPage photos(&window, &container());
    photos.resize(window.size());
    photos.show();
    ASSERT_TRUE(waitUntil([&] { return photos.model()->rowCount() > 0; }));
    auto &holder = container().notifier(imageCloudFileStateNotifierProvider);
    const auto *model = static_cast<const Model *>(photos.model());
    auto shown = [&] {
        QList<qint64> out;
        for (int row = 0; row < model->rowCount(); ++row)
            out.append(model->keyAt(row));
        return out;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        holder.setState(std::optional<QList<ImageEntity>>(rows(0, 10)));
        ASSERT_TRUE(waitUntil([&] { return shown() == keys(*holder.state()); }));
        for (const Step &s : c.steps) {
            SCOPED_TRACE(s.what);
            QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
            QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
            if (s.count == 0)
                holder.setState(std::optional<QList<ImageEntity>>(rows(0, s.from)));
            else
                holder.prependRows(rows(s.from, s.count));
            if (!s.build)
                continue;
            ASSERT_TRUE(waitUntil([&] { return shown() == keys(*holder.state()); }));
            for (int row = 0; row < model->rowCount(); ++row)
                ASSERT_EQ(model->rowOfKey(model->keyAt(row)), row);
            if (s.onePageInsert) {
                ASSERT_EQ(inserted.size(), 1);
                EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
                EXPECT_EQ(inserted.at(0).at(2).toInt(), s.count - 1);
                EXPECT_EQ(removed.size(), 0);
            }
        }
    }
    setRootWindow(nullptr);
}
