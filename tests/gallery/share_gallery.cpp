// The sharing screens against devservice in-process, light and dark, saved as pictures: my links
// with the link sheet, the share-success sheet, the received-share dialog and pages (a shared
// folder, a share of files), the plaza (covers served over loopback, then scrolled with the bar
// hidden), an album and a folder in it, album creation, and my albums with the album sheet. Run it under Xvfb:
//   xvfb-run -a -s '-screen 0 1280x800x24' build/ci/bin/qv_share_gallery /tmp/share-gallery
#include "dev_files.h"
#include "dev_service_fixture.h"
#include "dev_state.h"

#include "databases/app_database.h"
#include "databases/settings.h"
#include "framework/async.h"
#include "framework/state.h"
#include "framework/ui/modal_route.h"
#include "framework/ui/overlay_layer.h"
#include "framework/ui/pull_to_refresh.h"
#include "http/http_client_provider.h"
#include "i18n/my_i18n.h"
#include "platform/secure_store.h"
#include "router/app_router.h"
#include "router/navigation_ext.h"
#include "theme/flex_theme.h"
#include "theme/theme_apply.h"
#include "theme/theme_controller.h"
#include "ui/album/album_pages.h"
#include "ui/album/album_providers.h"
#include "ui/album/my_albums.h"
#include "ui/album/piazza_page.h"
#include "ui/home/share_clipboard.h"
#include "ui/share/share_dialogs.h"
#include "ui/share/share_info_page.h"
#include "widget/image_loader.h"
#include "zo_database/database_manager.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <httplib.h>

#include <thread>

using namespace qv;

namespace {

// Waits with the event loop running, so replies, layouts and short animations get 300 ms to
// finish, then renders the widget through grab(), which draws the widget tree itself and doesn't
// read the screen. The folder must exist already, since QPixmap::save creates none; main makes it
// before the first call.
void save(QWidget *w, const QString &dir, const QString &name)
{
    QTest::qWait(300);
    w->grab().save(dir + QLatin1Char('/') + name);
}

// Makes a PNG from the number alone, so the same address gives the same picture on each request.
// The first hue is i * 67 wrapped to 360 and the second lies 90 degrees on: for i = 10 that is 670
// % 360 = 310 and 760 % 360 = 40. It runs on the picture server's threads, which is why it paints
// on a QImage and not on a QPixmap.
QByteArray picture(int i, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor::fromHsv((i * 67) % 360, 120, 240));
    g.setColorAt(1, QColor::fromHsv((i * 67 + 90) % 360, 200, 160));
    QPainter p(&image);
    p.fillRect(image.rect(), g);
    // Ends painting before the image is encoded; the painter would otherwise stay active on it
    // until the function returns.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Dismisses from the top down until no modal is left on the window, so it also clears a sheet that
// opened another one. The loop relies on dismiss() taking the route off at once, as the next top()
// would otherwise return the same one. The wait then lets the closing sheets and the coroutines
// behind them finish before the next step.
void closeModals(QWidget *window)
{
    while (ModalRoute *r = ModalRoute::top(window))
        r->dismiss();
    QTest::qWait(300);
}

} // namespace

// Storage, the picture server, the service's rows and the shares are all set up before the first
// page is built, since the pages load what they show from them. The same series of pictures is
// then taken twice, light first. The output folder is the first argument, or share-gallery under
// the working directory.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("share-gallery");
    QDir().mkpath(dir);
    // A pixel size keeps the text the same height whatever the screen's DPI. The family covers the
    // Chinese titles; where it isn't installed Qt substitutes another and the text widths in the
    // pictures change.
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(14);
    QApplication::setFont(font);
    // waitFor runs a nested event loop until the task is done, so the translations are loaded
    // before the locale is chosen and before a widget asks for a text.
    QCoro::waitFor(MyI18n::loadTranslations());
    MyI18n::translations().setLocale(QStringLiteral("zh"));
    ThemeController theme(nullptr);

    AppHttp::registerJsonFactories();
    // Preferences, database and image cache all live in this folder, so each run starts empty. It
    // is declared before the harness, the container and the window, so it is removed after they
    // are gone.
    QTemporaryDir home;
    QCoro::waitFor(
        Settings::initAppData(home.path() + QStringLiteral("/prefs.json"), std::make_shared<MemorySecureStore>()));
    // The folder has to be set before initSqlDatabase runs, or the database would not be placed in
    // the temporary folder.
    DatabaseManager::instance().setFolder(home.path());
    AppDatabase::initSqlDatabase();
    ImageLoader::instance().setCacheFolder(home.path() + QStringLiteral("/images"));

    // Pictures for covers and avatars.
    httplib::Server pictures;
    // The pattern lets only digits through to std::stoi, so /p/10.png becomes picture(10). The
    // handler uses no shared state, and set_content copies the bytes, so the local array may go
    // when it returns.
    pictures.Get(R"(/p/(\d+)\.png)", [](const httplib::Request &req, httplib::Response &res) {
        const QByteArray b = picture(std::stoi(req.matches[1]), QSize(576, 324));
        res.set_content(b.constData(), std::size_t(b.size()), "image/png");
    });
    // Binding comes before the thread starts because the free port picked here goes into the
    // addresses stored with the files and albums below.
    const int port = pictures.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks until the server is stopped, so it needs a thread of its own. The
    // thread uses pictures by reference and must be joined before that object is destroyed.
    std::thread serving([&] { pictures.listen_after_bind(); });
    // Waits at most 200 times 5 ms, about a second, for the server to accept requests.
    for (int i = 0; i < 200 && !pictures.is_running(); ++i)
        QTest::qWait(5);

    test::DevServiceHarness harness(false);
    std::int64_t demo = 0;
    qint64 photo = 0, folder = 0;
    std::vector<qint64> fileIds;
    // Writes the rows straight into the service's database instead of uploading files. The ids are
    // handed out through the captured variables, and the token and the shares below need them.
    harness.service().withDb([&](QSqlDatabase &db) {
        // The demo account must already exist, as the result is dereferenced at once.
        demo = dev::userByLogin(db, "demo", false)->id;
        dev::FileRow f = dev::newFile(demo, dev::FolderRef{0, 0, demo, ""}, "旅行照片", 0);
        f.isFolder = true;
        // The folder's type value is repeated by hand in sharedFolder below; change both together.
        f.type = 8;
        folder = dev::insertFile(db, f);
        // The order matters: the index decides each file's type, size and picture in the loop
        // below.
        const char *names[] = {"海边日落.jpg", "山顶.jpg", "Conference keynote — full recording.mp4", "notes.txt"};
        for (int i = 0; i < 4; ++i) {
            // Sizes grow with the index, from 240'000 for the first file to 960'000 for the
            // fourth. The parent reference carries the folder's new id, so the folder must be
            // inserted first.
            dev::FileRow r =
                dev::newFile(demo, dev::FolderRef{folder, 0, demo, "/旅行照片"}, names[i], 240'000 * (i + 1));
            // Gives 0 to both photos, 1 to the video and 5 to the text file.
            r.type = i < 2 ? 0 : i == 2 ? 1 : 5;
            // The photos' and the video's pictures; the text file has none.
            if (i < 3)
                r.img = "http://127.0.0.1:" + std::to_string(port) + "/p/" + std::to_string(10 + i) + ".png";
            const qint64 id = dev::insertFile(db, r);
            // The first photo is kept apart for the single-file links, the success sheet and the
            // album creation page; the whole list goes into the share of files.
            if (i == 0)
                photo = id;
            fileIds.push_back(id);
        }
        const char *titles[] = {"夏天的海边", "A long weekend in the mountains with friends and far too many pictures",
                                "会议录像"};
        for (int i = 0; i < 3; ++i) {
            QSqlQuery q(db);
            q.prepare(
                QStringLiteral("INSERT INTO dev_albums (owner, title, description, img, create_time, recommend_num, "
                               "download_num) VALUES (?, ?, ?, ?, ?, ?, ?)"));
            // Values bind by position, so these seven calls must keep the column order of the
            // INSERT above.
            q.addBindValue(qlonglong(demo));
            q.addBindValue(QString::fromUtf8(titles[i]));
            q.addBindValue(i == 1 ? QStringLiteral("Photos from the trail, the lake and the hut.")
                                  : QStringLiteral("分享给大家"));
            // The covers are stored as a JSON array in text form. The first two albums get one
            // address each, ending in /p/0.png and /p/1.png, and the third gets an empty array, so
            // an album with no cover is in the pictures too.
            q.addBindValue(i == 2 ? QStringLiteral("[]")
                                  : QStringLiteral(R"(["http://127.0.0.1:%1/p/%2.png"])").arg(port).arg(i));
            // 90'000'000 ms is 25 hours, so the albums are 0, 25 and 50 hours old and fall on
            // different days.
            q.addBindValue(qlonglong(QDateTime::currentMSecsSinceEpoch() - i * 90'000'000LL));
            // Recommendations run 7, 6, 5 while downloads run 0, 1, 2, so ordering by one or the
            // other gives opposite results.
            q.addBindValue(7 - i);
            q.addBindValue(i);
            q.exec();
            QSqlQuery f2(db);
            f2.prepare(QStringLiteral("INSERT INTO dev_album_files (album_id, file_id) VALUES (?, ?)"));
            // lastInsertId is read from the album's own query, which is why the link is a second
            // query and not a reuse of the first. All three albums hold the same folder.
            f2.addBindValue(q.lastInsertId());
            f2.addBindValue(qlonglong(folder));
            f2.exec();
        }
    });
    // The token has to be in the session before the first post below, because the shares are made
    // as the demo user.
    harness.session.token = QString::fromStdString(dev::issueToken(harness.service(), demo));
    // Two links to the same photo, one without a password and one with, so the my-links page has
    // both kinds.
    for (const char *pw : {"", "ab12"}) {
        const Json body{{"cloudFileIds", {photo}}, {"shareTime", 0},          {"password", pw},
                        {"subTitle", ""},          {"title", "海边日落.jpg"}, {"img", nullptr}};
        QCoro::waitFor(harness.http().post(QStringLiteral("cloudFile/shareCloudFile"), body));
    }
    const HttpReply folderShare = QCoro::waitFor(harness.http().post(QStringLiteral("cloudFile/shareCloudFile"),
                                                                     Json{{"cloudFileIds", {folder}},
                                                                          {"shareTime", 0},
                                                                          {"password", ""},
                                                                          {"subTitle", ""},
                                                                          {"title", "旅行照片"},
                                                                          {"img", nullptr}}));
    // The share itself sits in the reply's inner data field. The service has stored it, so the
    // received dialog and page work with a real link.
    ShareCloudFile received = ShareCloudFile::fromJson(folderShare.data["data"]);
    const HttpReply filesShare = QCoro::waitFor(harness.http().post(QStringLiteral("cloudFile/shareCloudFile"),
                                                                    Json{{"cloudFileIds", fileIds},
                                                                         {"shareTime", 0},
                                                                         {"password", ""},
                                                                         {"subTitle", ""},
                                                                         {"title", "海边日落.jpg"},
                                                                         {"img", nullptr}}));
    ShareCloudFile receivedFiles = ShareCloudFile::fromJson(filesShare.data["data"]);
    // Filled by hand with just id, title and type; the folder pages opened from it below, one for
    // a share and one for an album, get nothing else.
    CloudFileData sharedFolder;
    sharedFolder.fileId = folder;
    sharedFolder.title = QStringLiteral("旅行照片");
    sharedFolder.type = 8;

    auto rootKey = std::make_shared<NavigatorKey>(QStringLiteral("root"));
    auto shellKey = std::make_shared<NavigatorKey>(QStringLiteral("shell"));
    const RouteKeys keys{rootKey, shellKey};
    auto router = std::make_shared<GoRouter>(
        RouterConfig{.initialLocation = QStringLiteral("/myShare"),
                     .navigatorKey = rootKey,
                     .routes = AppRouter::routes({shareRoutes(keys), albumRoutes(keys)}, keys)});
    // Both overrides matter: requests go to the in-process service, and rootRouter yields the very
    // router whose view is in the window, so navigation from a page and from main moves the same
    // stack.
    ProviderContainer container({httpClientProvider.overrideWithValue(&harness.http()),
                                 rootRouter.overrideWith([router](Ref &) { return router; })});
    ProviderScope scope(container);

    QWidget window;
    window.resize(480, 760);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(router->view());
    setRootWindow(&window);
    window.show();

    // The theme is applied before the pages of that pass are opened, and the mode prefixes each
    // file name, so the second pass doesn't overwrite the first.
    for (const bool dark : {false, true}) {
        ThemeApply::apply(dark ? themeDataDark(theme) : themeDataLight(theme));
        const QString mode = dark ? QStringLiteral("dark_") : QStringLiteral("light_");
        router->go(QStringLiteral("/myShare"));
        // The waits are fixed times and not conditions: a page that needs longer is pictured while
        // it is still loading. Raise the number when a picture comes out half filled.
        QTest::qWait(900);
        save(&window, dir, mode + QStringLiteral("01_my_links.png"));
        QWidget *page = rootKey->currentContext();
        CloudFileData file;
        file.fileId = photo;
        file.title = QStringLiteral("海边日落.jpg");
        QList<CloudFileRow> rows{std::make_shared<const CloudFileData>(file)};
        // The lambda captures nothing and takes its values as parameters, because those are copied
        // into the coroutine frame while the lambda object is gone after this statement. The
        // QPointer turns null if the page is deleted first. The task isn't waited for, as the
        // sheet has to stay open for the picture.
        spawn([](QPointer<QWidget> w, QList<CloudFileRow> r) -> QCoro::Task<> {
            if (w)
                co_await showBottomShareSuccessDialog(w, r);
        }(page, rows));
        QTest::qWait(900);
        save(&window, dir, mode + QStringLiteral("02_share_success_sheet.png"));
        closeModals(&window);
        ShareCloudFile link;
        link.url = QStringLiteral("QV_GALLERY");
        link.title = QStringLiteral("海边日落.jpg");
        link.shareTime = QDateTime::currentMSecsSinceEpoch();
        spawn([](QPointer<QWidget> w, ShareCloudFile s) -> QCoro::Task<> {
            if (w)
                co_await showBottomShareOperationDialog(w, s);
        }(page, link));
        QTest::qWait(600);
        save(&window, dir, mode + QStringLiteral("03_link_sheet.png"));
        closeModals(&window);

        spawn([](QPointer<QWidget> w, ShareCloudFile s) -> QCoro::Task<> {
            if (w)
                co_await showCenterShareFileDialog(w, s);
        }(page, received));
        QTest::qWait(600);
        save(&window, dir, mode + QStringLiteral("04_received_dialog.png"));
        closeModals(&window);
        // Spawned and not awaited, so main can go on and take the picture while the pushed page is
        // open.
        spawn([](std::shared_ptr<GoRouter> r, ShareCloudFile s) -> QCoro::Task<> {
            co_await r->push(QStringLiteral("/myShareInfo"), s);
        }(router, received));
        QTest::qWait(900);
        save(&window, dir, mode + QStringLiteral("05_received_page.png"));
        // The context is asked for again because the page pushed above is now on top; the earlier
        // page pointer belongs to the my-links screen.
        openAlbumFolder(rootKey->currentContext(), new ShareCloudFileChildPage(makeFolderHandle(sharedFolder)));
        QTest::qWait(1500);
        save(&window, dir, mode + QStringLiteral("05b_shared_folder_page.png"));
        spawn([](std::shared_ptr<GoRouter> r, ShareCloudFile s) -> QCoro::Task<> {
            co_await r->push(QStringLiteral("/myShareInfo"), s);
        }(router, receivedFiles));
        QTest::qWait(1500);
        save(&window, dir, mode + QStringLiteral("05c_received_files_page.png"));
        router->go(QStringLiteral("/myShareAlbum"));
        QTest::qWait(900);
        save(&window, dir, mode + QStringLiteral("06_my_albums.png"));
        page = rootKey->currentContext();
        // Read after the wait above, which gives the albums page time to load its list.
        AlbumData first = container.notifier(shareAlbumCloudFileStateProvider).state().value(0);
        spawn([](QPointer<QWidget> w, AlbumData a) -> QCoro::Task<> {
            if (w)
                co_await showBottomShareAlbumDialog(w, a);
        }(page, first));
        QTest::qWait(600);
        save(&window, dir, mode + QStringLiteral("07_album_sheet.png"));
        closeModals(&window);

        // The pointer is kept so that the steps below can scroll this very page and open an album
        // from it.
        auto *plaza = new PiazzaPage;
        openAlbumFolder(page, plaza);
        QTest::qWait(2000);
        save(&window, dir, mode + QStringLiteral("08_plaza.png"));
        // Without a list the scrolled plaza, the album and its folder are left out, and the run
        // goes on with album creation.
        if (auto *list = plaza->list()) {
            list->view()->verticalScrollBar()->setValue(list->view()->verticalScrollBar()->maximum());
            QTest::qWait(900);
            save(&window, dir, mode + QStringLiteral("09_plaza_scrolled.png"));
            // Takes the second entry of the plaza's list as it stands now, so which album is
            // pictured depends on the order the list arrived in.
            plaza->openAlbum(container.notifier(albumItemProviders).state().value(1));
            QTest::qWait(1200);
            save(&window, dir, mode + QStringLiteral("10_album.png"));
            openAlbumFolder(rootKey->currentContext(), new AlbumCloudFileChildPage(makeFolderHandle(sharedFolder)));
            QTest::qWait(1500);
            save(&window, dir, mode + QStringLiteral("10b_album_folder.png"));
        }
        openAlbumFolder(rootKey->currentContext(), new CreateAlbumPage(photo, QStringLiteral("海边日落.jpg")));
        QTest::qWait(900);
        save(&window, dir, mode + QStringLiteral("11_create_album.png"));
    }
    // stop() makes listen_after_bind return, and only then can join() finish. Destroying a thread
    // that is still joinable ends the program, so a new early return after the thread starts needs
    // both calls too.
    pictures.stop();
    serving.join();
    // The window is a local of main, so the global pointer is cleared before it is destroyed.
    setRootWindow(nullptr);
    return 0;
}
