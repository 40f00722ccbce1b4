// Pictures of the history screen and the photo and video views for looking at them: runs only
// when QV_SCREENSHOT_DIR names a folder (under Xvfb: QT_QPA_PLATFORM=xcb xvfb-run -a ...).
#include "history_fixture.h"

#include "databases/dao/dao_providers.h"
#include "dev_files.h"
#include "framework/ui/overlay_layer.h"
#include "ui/category/cloud_category_pages.h"
#include "ui/history/open_log_page.h"

#include "databases/settings.h"
#include "theme/flex_theme.h"
#include "theme/theme_apply.h"
#include "theme/theme_controller.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QListView>
#include <QPushButton>

#include "framework/ui/modal_route.h"

using namespace qv;
using namespace qv::test;

namespace {

// Builds on the history fixture's database and service, and adds two helpers: settle() lets
// pending events run and save() writes a widget's picture into the folder that SetUp() read.
class Screenshots : public HistoryTest
{
protected:
    // GTEST_SKIP returns from SetUp, and gtest then leaves the test body out, so without a folder
    // neither the base set-up nor any page runs.
    void SetUp() override
    {
        m_dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
        if (m_dir.isEmpty())
            GTEST_SKIP() << "QV_SCREENSHOT_DIR not set";
        HistoryTest::SetUp();
    }
    // Each round handles what is queued, for at most about 10 ms. It waits for nothing in
    // particular, so loading is waited for separately with waitUntil.
    static void settle(int rounds = 30)
    {
        for (int i = 0; i < rounds; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // grab() renders the widget with its children, so dialogs and sheets laid over the page inside
    // the window are in the picture too.
    void save(QWidget &w, const QString &name)
    {
        w.grab().save(m_dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    QString m_dir;
};

} // namespace

namespace {

// A picture file of its own colours, standing in for a thumbnail the service links to.
QString pictureFile(const QString &dir, int i)
{
    QImage image(160, 120, QImage::Format_RGB32);
    QLinearGradient g(0, 0, 160, 120);
    // The hue has to stay within 0 to 359, hence the modulo: i = 5 starts at 335 and ends at 425 -
    // 360 = 65.
    g.setColorAt(0, QColor::fromHsv((i * 67) % 360, 120, 240));
    g.setColorAt(1, QColor::fromHsv((i * 67 + 90) % 360, 200, 160));
    QPainter p(&image);
    p.fillRect(image.rect(), g);
    // Painting ends before the image is read for saving.
    p.end();
    const QString path = dir + QStringLiteral("/picture%1.png").arg(i);
    image.save(path, "PNG");
    return path;
}

} // namespace

// Light and dark; most rows have a picture, a few show their kind's.
TEST_F(Screenshots, HistoryScreenAndPhotoGrid)
{
    // Declared first, so it is destroyed last: the picture files outlive the pages that show them.
    QTemporaryDir pictures;
    auto &dao = *container().read(openLogDaoProvider);
    const char *titles[] = {"海边日落延时摄影 4K.mp4",
                            "Conference keynote — full recording with Q&A session, day two.mkv", "cat.mp4",
                            "旅行记录 第三集", "tutorial-part-07.webm"};
    for (int i = 0; i < 5; ++i) {
        OpenLog r;
        r.openLogId = i + 1;
        r.title = QString::fromUtf8(titles[i]);
        r.createTime = 1'765'000'000'000 + i * 3'600'000;
        r.updateTime = r.createTime + 60'000;
        // Row 2 stands at 0; rows 0, 1, 3 and 4 get 125, 1425, 4025 and 5325.
        r.position = i == 2 ? 0 : 125 + i * 1300;
        r.length = 3'725'000 + i * 10'000'000;
        r.fileId = 100 + i;
        r.ovid = 100 + i;
        r.fileType = 1;
        r.userUid = uid();
        if (i != 3)
            r.img = pictureFile(pictures.path(), i);
        dao.insert(r);
    }
    const QString dir = pictures.path();
    service().withDb([&](QSqlDatabase &db) {
        for (int i = 0; i < 14; ++i) {
            dev::FileRow f = dev::newFile(1, dev::FolderRef{0, 0, 1, ""},
                                          "IMG_20250" + std::to_string(100 + i) + ".jpg", 200000 + i * 3000);
            f.type = 0;
            // Each row is one millisecond older than the one before, so no two share a creation
            // time.
            f.createTime = 2'000'000'000'000 - i;
            // Rows 4 and 9 go without a picture. The numbers 10 and up here, and 30 and up for the
            // videos, keep these files from overwriting the history rows' 0 to 4.
            if (i % 5 != 4)
                f.img = pictureFile(dir, 10 + i).toStdString();
            dev::insertFile(db, f);
        }
    });
    service().withDb([&](QSqlDatabase &db) {
        const char *names[] = {
            "A very long documentary title about mountains, rivers and the people who live there.mp4", "短片.mp4",
            "第二季 第十二集 — 导演剪辑版 加长版 含花絮与幕后访谈.mkv",
            "lecture_recording_2025_spring_semester_week_11_session_2_final.webm"};
        for (int i = 0; i < 4; ++i) {
            dev::FileRow f = dev::newFile(1, dev::FolderRef{0, 0, 1, ""}, names[i], 50'000'000 + i);
            f.type = 1;
            f.createTime = 2'000'000'000'000 - i;
            if (i != 1)
                f.img = pictureFile(dir, 30 + i).toStdString();
            dev::insertFile(db, f);
        }
    });
    ProviderScope scope(container()); // the sheet finds the app-wide container
    ThemeController theme(nullptr);
    // The theme is applied to the whole application, so palette and font are kept here and put
    // back at the end for the tests that follow.
    const QPalette palette = QApplication::palette();
    const QFont font = QApplication::font();
    QWidget window;
    window.resize(520, 560);
    window.show();
    setRootWindow(&window);
    for (const bool dark : {false, true}) {
        ThemeApply::apply(dark ? themeDataDark(theme) : themeDataLight(theme));
        const QString mode = dark ? QStringLiteral("dark_") : QStringLiteral("light_");
        {
            OpenLogPage page(&window, &container());
            page.resize(window.size());
            page.show();
            // All five inserted rows must be in the model before the picture is taken.
            waitUntil([&] { return page.model() && page.model()->rowCount() == 5; });
            // The condition never holds, so this runs for its whole time limit.
            waitUntil([] { return false; }, 400); // the pictures come
            settle();
            save(window, mode + QStringLiteral("history"));
            // The clear dialog and a row's sheet, each closed again by its route.
            auto clear = page.clearAll();
            settle();
            save(window, mode + QStringLiteral("history_clear_dialog"));
            // Only a visible button is clicked, as hidden ones may carry the same name. The click
            // has to come before awaitTask, which would otherwise wait on a dialog that nobody
            // closes.
            for (auto *b : window.findChildren<QPushButton *>(QStringLiteral("cancelButton")))
                if (b->isVisible())
                    b->click();
            awaitTask(std::move(clear));
            // A copy, so the long title reaches the sheet and not the model's row.
            OpenLog first = page.model()->at(0);
            first.title = first.title.repeated(12); // more than the sheet's three lines
            auto sheet = page.showSheet(first);
            waitUntil([] { return false; }, 400); // the sheet slides in
            save(window, mode + QStringLiteral("history_row_sheet"));
            popRoute(ModalRoute::top(&window));
            awaitTask(std::move(sheet));
            // On a window far wider than a sheet grows.
            window.resize(1400, 560);
            // The page is in no layout, so it has to be resized by hand along with the window.
            page.resize(window.size());
            settle();
            auto wide = page.showSheet(first);
            waitUntil([] { return false; }, 400);
            save(window, mode + QStringLiteral("history_row_sheet_wide"));
            popRoute(ModalRoute::top(&window));
            awaitTask(std::move(wide));
            window.resize(520, 560);
        }
        for (const int layout : {0, 1}) {
            // Written and awaited before the pages are built, so that both are created under the
            // new layout.
            awaitTask(Settings::defaultItemShowType(layout));
            const QString name = layout == 0 ? QStringLiteral("grid") : QStringLiteral("list");
            {
                // The inner block destroys the photo page before the video page is created in the
                // same window.
                CloudPhotoPage photos(&window, &container());
                photos.resize(window.size());
                photos.show();
                waitUntil([&] { return photos.model()->rowCount() > 0; });
                waitUntil([] { return false; }, 400);
                settle();
                save(window, mode + QStringLiteral("photo_") + name);
            }
            CloudVideoPage videos(&window, &container());
            videos.resize(window.size());
            videos.show();
            videos.raise();
            waitUntil([&] { return videos.model()->rowCount() > 0; });
            waitUntil([] { return false; }, 400);
            settle();
            save(window, mode + QStringLiteral("video_") + name);
        }
    }
    // The window is a local about to be destroyed, so the root window must stop pointing at it.
    setRootWindow(nullptr);
    QApplication::setPalette(palette);
    QApplication::setFont(font);
}
