// Folder pages in the whole program: "+" in a folder makes a folder inside it, and a double click
// on a video of a folder opens the player on it with the folder's other videos in its play list,
// each row with its thumbnail. Screenshots in light and dark when QV_SCREENSHOT_DIR is set.
#include "window_rows.h"
#include "window_run.h"

#include "dev_files.h"
#include "framework/ui/overlay_layer.h"
#include "router/go_router.h"
#include "theme/controllers/theme_controller.h"
#include "theme/theme_controller.h"
#include "ui/cloud/render/player/desktop_video_controls.h"
#include "ui/cloud/render/player/main_desktop_video_player.h"
#include "ui/cloud/render/player/player_panels.h"
#include "ui/cloud/render/player/video_view.h"
#include "ui/file/cloud_file_list.h"
#include "ui/file/folder_pages.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QPropertyAnimation>
#include <QSqlDatabase>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

const QString kDemoMedia = QStringLiteral(QV_DEMO_MEDIA_DIR);

// No page is sliding in: a click lands where the widget will stay.
bool settled(WindowRun &run)
{
    return WindowRun::waitFor([&] {
        for (QPropertyAnimation *a : run.window().findChildren<QPropertyAnimation *>())
            if (a->propertyName() == "pos" && a->state() == QAbstractAnimation::Running)
                return false;
        return true;
    });
}

// Opens a folder of the files tab by a click on its row; its routed page once loaded.
CloudFileChildPage *openFolder(WindowRun &run, const QString &title, int rows)
{
    ListRow row;
    EXPECT_TRUE(WindowRun::waitFor([&] { return (row = shownRow(run, title)).list != nullptr; }))
        << title.toStdString();
    if (!row.list)
        return nullptr;
    settled(run);
    WindowRun::click(row.list->view()->viewport(), rowPoint(row));
    CloudFileChildPage *page = nullptr;
    EXPECT_TRUE(WindowRun::waitFor([&] {
        page = run.shown<CloudFileChildPage>();
        return page && page->folder()->getFileTitle() == title && page->shownState() == 2
            && page->model()->rowCount() == rows;
    })) << "the page of "
        << title.toStdString();
    settled(run);
    return page;
}

} // namespace

TEST(FilesWindow, PlusInAFolderPageMakesAFolderInsideIt)
{
    WindowRun run;
    if (!run.ready())
        GTEST_SKIP() << run.skipReason().toStdString();
    run.start();
    run.signInDemo();

    CloudFileChildPage *page = openFolder(run, QStringLiteral("文档"), 2);
    ASSERT_TRUE(page);
    const qint64 docs = page->folder()->getFileId();
    QToolButton *plus = page->addButton();
    ASSERT_TRUE(plus && plus->isVisible());
    EXPECT_FALSE(plus->accessibleName().isEmpty());
    run.screenshots(QStringLiteral("files_folder_page"));

    // "+" → the add-task sheet with its new-folder entry → the name → a folder inside "文档".
    WindowRun::click(plus);
    QWidget *entry = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] { return (entry = run.shown(QStringLiteral("newCreateFolder"))) != nullptr; }));
    EXPECT_TRUE(run.shown(QStringLiteral("localUpload")));
    EXPECT_TRUE(run.shown(QStringLiteral("cloudDownload")));
    settled(run);
    run.screenshots(QStringLiteral("files_folder_add_sheet"));
    WindowRun::click(entry);
    QLineEdit *name = nullptr;
    ASSERT_TRUE(
        WindowRun::waitFor([&] { return (name = run.shown<QLineEdit>(QStringLiteral("nameField"))) != nullptr; }));
    settled(run);
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Q3 reports"));
    QTest::keyClick(name, Qt::Key_Return);

    std::int64_t madeIn = -1;
    ASSERT_TRUE(WindowRun::waitFor([&] {
        run.service().withDb([&](QSqlDatabase &db) {
            const auto rows = dev::queryFiles(db, "title = ? AND is_folder = 1 AND dirty = 0",
                                              {QVariant(QStringLiteral("Q3 reports"))}, "id", nullptr, nullptr);
            if (!rows.empty())
                madeIn = rows.front().parent;
        });
        return madeIn >= 0;
    })) << "no folder made";
    EXPECT_EQ(madeIn, docs) << "the folder was made outside the folder shown";
    // The page lists it without a pull.
    EXPECT_TRUE(WindowRun::waitFor([&] { return shownRow(run, QStringLiteral("Q3 reports")).list != nullptr; }));
    EXPECT_EQ(page->model()->rowCount(), 3);
    EXPECT_EQ(run.router().location().section(QLatin1Char('?'), 0, 0), QStringLiteral("/file/fileChild"));
    run.screenshots(QStringLiteral("files_folder_made"));
}

TEST(FilesWindow, ADoubleClickOnTheSecondOfThreeVideosPlaysItWithTheOtherTwoInItsList)
{
    WindowRun run;
    if (!run.ready())
        GTEST_SKIP() << run.skipReason().toStdString();
    if (!QFileInfo::exists(kDemoMedia + QStringLiteral("/sample-clip.mp4")))
        GTEST_SKIP() << "no demo media: run scripts/make_demo_media";
    if (!hasOpenGl())
        GTEST_SKIP() << "no OpenGL on this display: the player cannot be shown";
    // A third video in "视频", a copy of the clip; all three with a picture as their thumbnail.
    run.service().withDb([&](QSqlDatabase &db) {
        const auto clip = dev::queryFiles(db, "title = 'sample-clip.mp4' AND dirty = 0", {}, "id", nullptr, nullptr);
        const auto photo = dev::queryFiles(db, "title = 'sunrise.jpg' AND dirty = 0", {}, "id", nullptr, nullptr);
        ASSERT_EQ(clip.size(), 1u);
        ASSERT_EQ(photo.size(), 1u);
        dev::FileRow third = clip.front();
        third.id = 0;
        third.title = "city-walk.mp4";
        third.createTime = clip.front().createTime + 1;
        dev::insertFile(db, third);
        dev::Sql(db, "UPDATE dev_files SET img = ? WHERE parent = ? AND type = ? AND dirty = 0")
            .bind(photo.front().img)
            .bind(clip.front().parent)
            .bind(std::int64_t(clip.front().type))
            .exec();
    });
    run.start();
    run.signInDemo();

    CloudFileChildPage *page = openFolder(run, QStringLiteral("视频"), 3);
    ASSERT_TRUE(page);
    QStringList videos;
    for (int r = 0; r < page->model()->rowCount(); ++r)
        videos << page->model()->rowAt(r)->getFileTitle();
    const QString second = videos.at(1);
    videos.sort();
    ASSERT_EQ(videos,
              (QStringList{QStringLiteral("city-walk.mp4"), QStringLiteral("holiday.mkv"),
                           QStringLiteral("sample-clip.mp4")}));
    // The rows' thumbnails have come before the picture is taken.
    CloudFileImage *images = static_cast<CloudFileRowDelegate *>(page->list()->view()->itemDelegate())->images();
    EXPECT_TRUE(WindowRun::waitFor([&] {
        return images->isLoaded(CloudFileImage::thumbnailOf(*page->model()->rowAt(0)));
    })) << "no thumbnail";
    run.screenshots(QStringLiteral("files_folder_videos"));

    // As the display delivers it: the second press goes to whatever is under the pointer by then.
    const ListRow row{page->list(), 1};
    QWidget *viewport = page->list()->view()->viewport();
    QTest::mouseDClick(run.window().windowHandle(), Qt::LeftButton, {}, viewport->mapTo(&run.window(), rowPoint(row)));

    MainDesktopVideoPlayerState *state = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] {
        const auto players = run.window().findChildren<MainDesktopVideoPlayer *>();
        state = players.isEmpty() ? nullptr : players.last()->state();
        return state && state->videos()->rowCount() == 3 && state->title() == second;
    })) << "the player on "
        << second.toStdString() << " with the three videos";
    EXPECT_EQ(run.window().findChildren<MainDesktopVideoPlayer *>().size(), 1);
    QStringList listed;
    for (const PlayInfo &info : state->videos()->items())
        listed << info.cloudFile->getFileTitle();
    listed.sort();
    EXPECT_EQ(listed, videos);
    EXPECT_EQ(state->videos()->items().at(state->index()).cloudFile->getFileTitle(), second);

    // The play-list panel (as the overlay's play-list button opens it, whether or not the picture
    // has started): one row per video, each with its picture.
    ASSERT_NE(showDesptopPlayerPlayInfoDialog(state->videoView()), nullptr);
    QListView *list = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] {
        OverlayLayer *panel = OverlayLayer::topModal(&run.window());
        list = panel ? panel->findChild<QListView *>(QStringLiteral("playList")) : nullptr;
        return list && list->isVisible();
    }));
    EXPECT_EQ(list->model()->rowCount(), 3);
    auto *panelImages = list->itemDelegate()->findChild<CloudFileImage *>();
    ASSERT_NE(panelImages, nullptr);
    EXPECT_TRUE(WindowRun::waitFor([&] {
        return panelImages->isLoaded(CloudFileImage::thumbnailOf(*state->videos()->items().at(0).cloudFile));
    })) << "no thumbnail in the play list";
    settled(run);
    run.screenshots(QStringLiteral("files_player_play_list"));
}
