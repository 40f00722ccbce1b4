// Shows the toolkit layer's pieces one after another and saves a picture of each, then the shared
// controls (headers, file icons, images, placeholders, form controls) light, dark and in English.
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/loading_helper.h"
#include "framework/state.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/base_state_widget.h"
#include "framework/ui/bottom_sheet.h"
#include "framework/ui/custom_header.h"
#include "framework/ui/dialogs.h"
#include "framework/ui/loading_overlay_widget.h"
#include "framework/ui/pop_menu.h"
#include "framework/ui/pull_to_refresh.h"
#include "i18n/localization.h"
#include "i18n/my_i18n.h"
#include "router/router_error_page.h"
#include "theme/theme_controller.h"
#include "theme/theme_apply.h"
#include "theme/flex_theme.h"
#include "ui/header/default_appbar.h"
#include "utils/cloud_file_utils.h"
#include "file_helper/file_utils.h"
#include "utils/time_utils.h"
#include "widget/cloud_file_image.h"
#include "widget/common_widgets.h"
#include "widget/form_widgets.h"
#include "widget/placeholder_widgets.h"
#include "widget/svg_widget.h"
#include "widget/ximage.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

using namespace qv;
using namespace std::chrono_literals;

namespace {

// Photographs a page with a refreshable list while a script changes its provider, pulls the list,
// opens sheets and dialogs over it, shows a toast and a loading overlay, and switches the
// language. The same script then opens windows of their own: a fresh one from buildControls for
// each mix of theme and language, and one with the router's error page. main prepares the
// translations, the provider container and the palette before it builds the page, then spawns the
// script and enters the event loop that carries it from delay to delay. Each sheet and dialog is
// dismissed before the next step, because they all share the one main window. The script's own
// quit ends the run.
const StateProvider<int> selectedProvider{QStringLiteral("selectedProvider"), [](Ref &) { return 0; }};

// Coroutine parameters are taken by value: a lambda's captures would be gone after the first
// suspension.
QCoro::Task<> fakeRefresh(QPointer<RefreshController> refresh)
{
    co_await Platform<Clock>::get().delay(800ms);
    // The QPointer turns null if the controller was destroyed during the wait, and nothing is
    // reported then.
    if (refresh)
        refresh->refreshCompleted();
}

class RenameSheet : public BaseBottomDialog
{
protected:
    // Three tenths of the window's height: 680 pixels give a sheet of 204.
    double setHeight(BuildContext &context, WidgetRef &) override { return context.windowSize().height() * 0.3; }
    void buildChild(BuildContext &context, WidgetRef &) override
    {
        auto *column = context.layout<QVBoxLayout>();
        column->setContentsMargins(16, 8, 16, 16);
        column->setSpacing(12);
        auto *title = context.child<QLabel>(QStringLiteral("title"), column);
        title->setText(QStringLiteral("重命名"));
        title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
        auto *edit = context.child<QLineEdit>(QStringLiteral("name"), column);
        edit->setPlaceholderText(QStringLiteral("请输入新的文件名"));
        edit->setStyleSheet(
            QStringLiteral("min-height: 34px; border: 1px solid #c8ccd4; border-radius: 6px; padding: 0 8px;"));
        auto *ok = context.child<QPushButton>(QStringLiteral("ok"), column);
        ok->setText(Localization::i18n(QStringLiteral("ok")));
        ok->setStyleSheet(
            QStringLiteral("min-height: 36px; background: #2f6fed; color: white; border: none; border-radius: 6px;"));
        // Takes up the spare height, so the title, field and button keep together at the top.
        column->addStretch();
    }
};

class GalleryPage : public BaseStateWidget
{
public:
    using BaseStateWidget::BaseStateWidget;
    // Null until buildWidget has run once; script waits before it uses the pointer.
    PullToRefreshList *list = nullptr;

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override
    {
        // Watching ties the page to the provider: when script sets the state to 3, buildWidget
        // runs again and the hint shows the new number.
        const int selected = ref.watch(selectedProvider);
        auto *column = context.layout<QVBoxLayout>();
        column->setContentsMargins(24, 20, 24, 0);
        auto *title = context.child<QLabel>(QStringLiteral("title"), column);
        title->setText(Localization::i18n(QStringLiteral("Quorvane")) + QStringLiteral(" · ")
                       + Localization::i18n(QStringLiteral("downloading")));
        title->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 600; color: #1d1d1f;"));
        auto *hint = context.child<QLabel>(QStringLiteral("hint"), column);
        // The Chinese sentence is itself the translation key. The text is looked up first and %s
        // filled in afterwards, so a translation has to keep the %s.
        hint->setText(
            Localization::fill(Localization::i18n(QStringLiteral("已选择 %s 项")), {QString::number(selected)}));
        hint->setStyleSheet(QStringLiteral("color: #666; padding-bottom: 8px;"));
        auto *refresh = context.useRefreshController();
        // This callback captures by reference and so may only run while buildWidget is running.
        // The one given to setOnRefresh is called later, so it copies the refresh pointer instead.
        list = context.child<PullToRefreshList>(QStringLiteral("list"), column, [&](PullToRefreshList *l) {
            QStringList rows;
            const QStringList names{QStringLiteral("旅行照片"), QStringLiteral("工作文档"), QStringLiteral("电影合集"),
                                    QStringLiteral("音乐"), QStringLiteral("备份")};
            // The five names repeat with a running number: i = 5 takes the first name again and
            // gives row 6. At 44 pixels each, 30 rows come to 1320, more than the window's height,
            // so the list can scroll.
            for (int i = 0; i < 30; ++i)
                rows << QStringLiteral("%1 %2.mp4").arg(names[i % names.size()]).arg(i + 1);
            // Parented to the list, so the model is deleted along with it.
            l->setModel(new QStringListModel(rows, l));
            l->setController(refresh);
            l->setOnRefresh([refresh] { spawn(fakeRefresh(refresh)); });
            l->view()->setStyleSheet(
                QStringLiteral("QListView { font-size: 14px; background: white; }"
                               "QListView::item { height: 44px; border-bottom: 1px solid #eef0f3; padding-left: 8px; }"
                               "QListView::item:selected { background: #e8f0fe; color: black; }"));
        });
    }
};

// The shared controls on one page: headers, file icons, images, placeholders, form controls.
QWidget *buildControls()
{
    // Has no parent, so the caller must see to its deletion; script does so with WA_DeleteOnClose.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("controls"));
    page->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    AppbarOptions withBack;
    withBack.isNeedBack = true;
    auto *search = new QToolButton;
    // Translated once, while the page is built, so the locale has to be set before buildControls
    // is called.
    search->setText(Localization::i18n(QStringLiteral("搜索")));
    search->setAccessibleName(search->text());
    withBack.actions = {search};
    column->addWidget(defaultAppbar(page, QStringLiteral("MyUpload"), withBack));
    column->addWidget(new CustomDivider(0.2));
    // A title this long shows what the header does with text that may not fit.
    column->addWidget(
        defaultAppbar(page, QStringLiteral("2026 年夏天全家一起去海边旅行拍的照片和视频合集（原片）"), {{}, {}, true}));
    column->addWidget(new CustomDivider(3));

    auto *body = new QWidget(page);
    auto *grid = new QHBoxLayout(body);
    grid->setContentsMargins(16, 8, 16, 8);
    grid->setSpacing(24);

    // Left: file rows with their list icons, sizes and dates.
    auto *rows = new QVBoxLayout;
    rows->setSpacing(6);
    struct Row {
        FileType type;
        const char *title;
        qint64 size;
    };
    // Several sizes sit at or near a unit's edge: 1023 is one byte short of 1 KiB, 1536 is 1.5
    // KiB, 1'610'612'736 is 1.5 GiB, and the last two are one byte over 1 TiB and 5 MiB. The zero
    // belongs to the folder.
    const Row samples[] = {{FileType::folder, "旅行照片", 0},
                           {FileType::image, "海边.jpg", 3'412'876},
                           {FileType::video, "生日聚会.mp4", 1'610'612'736},
                           {FileType::music, "晚风.flac", 31'457'280},
                           {FileType::pdf, "合同.pdf", 1536},
                           {FileType::doc, "简历.doc", 48'128},
                           {FileType::txt, "readme.txt", 1023},
                           {FileType::book, "小说.epub", 734'003},
                           {FileType::application, "setup.exe", 99'614'720},
                           {FileType::application, "app.apk", 1'099'511'627'777},
                           {FileType::other, "data.bin", 5'242'881}};
    // Read once, so that all the rows count back from the same moment.
    const qint64 now = Platform<Clock>::get().nowMs();
    int i = 0;
    for (const auto &r : samples) {
        CloudFileData d;
        d.type = qint64(r.type);
        // The titles are narrow literals with Chinese text in them, so they are decoded as UTF-8
        // and not as Latin-1.
        d.title = QString::fromUtf8(r.title);
        d.length = r.size;
        auto *line = new QHBoxLayout;
        line->setSpacing(10);
        line->addWidget(CloudFileImage::getImage(d));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *name = new QLabel(d.title);
        // Without this QLabel guesses the format, and a name that looks like markup would be drawn
        // as rich text.
        name->setTextFormat(Qt::PlainText);
        name->setFont(Styles::cloudFileTitleStyle(name));
        // Each row is 40,000,000 ms, about 11.1 hours, older than the one above it: row 0 shows
        // the present and row 10 a time some 4.6 days back. The cast keeps the product in 64 bits.
        auto *meta = new QLabel(FileUtils::filesize(r.size) + QStringLiteral("  ·  ")
                                + TimeUtils::timeToString(now - qint64(i) * 40'000'000));
        meta->setStyleSheet(QStringLiteral("color: #8a8f98; font-size: 12px;"));
        texts->addWidget(name);
        texts->addWidget(meta);
        line->addLayout(texts, 1);
        rows->addLayout(line);
        ++i;
    }
    rows->addStretch(1);
    grid->addLayout(rows, 3);

    // Middle: images, icons, captions and form controls.
    auto *mid = new QVBoxLayout;
    mid->setSpacing(10);
    auto *images = new QHBoxLayout;
    images->addWidget(
        new Ximage(QStringLiteral("assets/images/apk.png"), 64, 64, BoxFit::cover, 8, FileType::application));
    // A loopback address keeps this load on the local machine; where nothing answers, the picture
    // catches Ximage without its image.
    images->addWidget(
        new Ximage(QStringLiteral("http://127.0.0.1:1/never.jpg"), 64, 64, BoxFit::cover, 8, FileType::video));
    images->addWidget(new SvgWidget(QStringLiteral("assets/svg/File_1.svg"), QSize(64, 64)));
    // Given a colour but no size, unlike the icon before it, so both ways of calling SvgWidget are
    // on the page.
    images->addWidget(new SvgWidget(QStringLiteral("assets/svg/smile.svg"), std::nullopt, QColor(0x2f, 0x6f, 0xed)));
    images->addWidget(new AppLogo);
    images->addStretch(1);
    mid->addLayout(images);
    mid->addWidget(new PaddingText(QStringLiteral("回收站中的文件将在 30 天后被彻底删除")));
    mid->addWidget(new CustomDivider(0.2));
    // Two buttons of the same make, told apart by object name: script looks up codeBusy and clicks
    // it, while codeIdle stays untouched beside it. Both callbacks answer true at once and capture
    // nothing that could be gone when they run.
    auto *idle = new SecondTimerButton([](ButtonTimerState) -> QCoro::Task<std::optional<bool>> { co_return true; });
    idle->setObjectName(QStringLiteral("codeIdle"));
    auto *busy = new SecondTimerButton([](ButtonTimerState) -> QCoro::Task<std::optional<bool>> { co_return true; });
    busy->setObjectName(QStringLiteral("codeBusy"));
    auto *codes = new QHBoxLayout;
    codes->addWidget(idle);
    codes->addWidget(busy);
    codes->addStretch(1);
    mid->addLayout(codes);
    AppConfigData config;
    config.privacyAgreement = QStringLiteral("https://example.invalid/privacy");
    config.userAgreement = QStringLiteral("https://example.invalid/user");
    mid->addWidget(new PrivacyAgreementWidget(config));
    auto *loadingBox = new QWidget;
    loadingBox->setFixedHeight(130);
    // The colour is fixed here and not taken from the theme, so the box is dark in the light
    // pictures too.
    loadingBox->setStyleSheet(QStringLiteral("background: #101418; border-radius: 8px;"));
    auto *lb = new QVBoxLayout(loadingBox);
    lb->setContentsMargins(0, 0, 0, 0);
    lb->addWidget(new LoadingWidget(true, QStringLiteral("生日聚会.mp4")));
    mid->addWidget(loadingBox);
    mid->addStretch(1);
    grid->addLayout(mid, 3);

    // Right: placeholders.
    auto *right = new QVBoxLayout;
    auto *empty = new EmptyDataWidget;
    auto *upload = new NotUploadDataWidget;
    // Both placeholders have stretch 1 and so share the column's height evenly, whatever size they
    // ask for.
    right->addWidget(empty, 1);
    right->addWidget(new CustomDivider(0.2));
    right->addWidget(upload, 1);
    grid->addLayout(right, 3);
    column->addWidget(body, 1);
    return page;
}

void save(QWidget *window, const QString &dir, const QString &name)
{
    // Lets pending layout and paint events through before the picture. grab() draws just this
    // widget and its children, so a separate top-level window would not be in it.
    QCoreApplication::processEvents();
    window->grab().save(dir + QLatin1Char('/') + name);
}

// window and container live on main's stack and page belongs to window; the bare pointers stay
// good because main remains in app.exec() while the script runs.
QCoro::Task<> script(QWidget *window, GalleryPage *page, QString dir, ProviderContainer *container)
{
    // Gives the page time for its first build, which sets page->list.
    co_await Platform<Clock>::get().delay(300ms);
    container->notifier(selectedProvider).setState(3);
    co_await Platform<Clock>::get().delay(200ms);
    save(window, dir, QStringLiteral("01_screen.png"));

    // The pull is held while the picture is taken; release() lets go of the list only afterwards.
    page->list->pullBy(90);
    co_await Platform<Clock>::get().delay(200ms);
    save(window, dir, QStringLiteral("02_pull.png"));
    page->list->release();
    // fakeRefresh completes after 800 ms, which leaves about 400 ms for the list to settle before
    // the sheet opens.
    co_await Platform<Clock>::get().delay(1200ms);

    // Not awaited: the sheet is dismissed by this same script a few lines on, so waiting for its
    // result here would hold up the very step that ends it.
    spawn(showBaseBottomDialog<QString>(window, new RenameSheet));
    co_await Platform<Clock>::get().delay(300ms);
    save(window, dir, QStringLiteral("03_sheet.png"));
    // With no route open top() is null, and the step is skipped.
    if (auto *r = ModalRoute::top(window))
        r->dismiss();
    co_await Platform<Clock>::get().delay(200ms);

    DialogOptions o;
    o.title = QStringLiteral("注意");
    o.message = QStringLiteral("是否清空回收站？");
    spawn(showOkCancelAlertDialog(window, o));
    co_await Platform<Clock>::get().delay(300ms);
    save(window, dir, QStringLiteral("04_dialog.png"));
    if (auto *r = ModalRoute::top(window))
        r->dismiss();
    co_await Platform<Clock>::get().delay(200ms);

    spawn(showBottomClearCacheDialog(window));
    co_await Platform<Clock>::get().delay(300ms);
    save(window, dir, QStringLiteral("05_clear_cache.png"));
    if (auto *r = ModalRoute::top(window))
        r->dismiss();
    co_await Platform<Clock>::get().delay(200ms);

    AppUtils::toast(page, QStringLiteral("再按一次退出"));
    co_await Platform<Clock>::get().delay(400ms);
    save(window, dir, QStringLiteral("06_toast.png"));
    // Much longer than the other waits, to give the toast time to go before the loading overlay is
    // photographed.
    co_await Platform<Clock>::get().delay(6s);

    Platform<LoadingOverlay>::get().show(Localization::i18n(QStringLiteral("loading")));
    co_await Platform<Clock>::get().delay(300ms);
    save(window, dir, QStringLiteral("07_loading.png"));
    // The overlay has its own show and dismiss, so it is not looked for through ModalRoute::top.
    Platform<LoadingOverlay>::get().dismiss();

    // The count is still 3, so the hint's English text is "3 selected", from the entry that main
    // adds.
    MyI18n::translations().setLocale(QStringLiteral("en"));
    co_await Platform<Clock>::get().delay(300ms);
    page->list->pullBy(90);
    co_await Platform<Clock>::get().delay(200ms);
    save(window, dir, QStringLiteral("08_english.png"));

    // The shared controls, light and dark (zh), then light in English.
    ThemeController theme(nullptr);
    const char *shots[] = {"09_controls_light.png", "10_controls_dark.png", "11_controls_english.png"};
    for (int shot = 0; shot < 3; ++shot) {
        // Locale and theme come before buildControls because it looks up texts and fonts as it
        // builds. Shot 1 is the only dark one and shot 2 the only English one.
        MyI18n::translations().setLocale(QString::fromLatin1(shot == 2 ? "en" : "zh"));
        ThemeApply::apply(shot == 1 ? themeDataDark(theme) : themeDataLight(theme));
        auto *controls = buildControls();
        // close() below then deletes the page, so controls must not be touched after it. Closing
        // it does not end the program, because the main window is still open.
        controls->setAttribute(Qt::WA_DeleteOnClose);
        controls->resize(1280, 760);
        controls->show();
        co_await Platform<Clock>::get().delay(300ms);
        // Clicked only after the page has been up for 300 ms. The 2.3 seconds that follow mean the
        // button is caught a little over two seconds into its run.
        if (auto *busy = controls->findChild<QPushButton *>(QStringLiteral("codeBusy")))
            busy->click();
        co_await Platform<Clock>::get().delay(2300ms);
        save(controls, dir, QString::fromLatin1(shots[shot]));
        controls->close();
    }

    // The error page of an unknown location, with the shared page header.
    ThemeApply::apply(themeDataLight(theme));
    MyI18n::translations().setLocale(QStringLiteral("zh"));
    auto *error = new RouterErrorPage(GoRouter::parse(QStringLiteral("/nowhere/at/all")), nullptr);
    error->setAttribute(Qt::WA_DeleteOnClose);
    error->resize(800, 500);
    error->show();
    co_await Platform<Clock>::get().delay(1200ms);
    save(error, dir, QStringLiteral("12_error_page.png"));
    error->close();
    // Needed because the main window is still open, so closing the error page does not end the
    // event loop.
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    QDir().mkpath(dir);
    // A named family and a pixel size keep the text from following the desktop's font settings;
    // where the family is not installed, Qt picks a substitute.
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(14);
    QApplication::setFont(font);
    // app.exec() is not running yet, so waitFor spins an event loop of its own until the
    // translations are loaded. The extra entry is added after that.
    QCoro::waitFor(MyI18n::loadTranslations());
    MyI18n::translations().add(
        {{QStringLiteral("en"), {{QStringLiteral("已选择 %s 项"), QStringLiteral("%s selected")}}}});

    // The container keeps a pointer to the logger, so the logger is declared first and destroyed
    // last.
    ProviderLogger logger;
    ProviderContainer container({}, {&logger});
    ProviderScope scope(container);

    // Declared after the container and scope, so the window and the page in it are destroyed while
    // the providers still exist.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvane"));
    window.resize(1000, 680);
    // Fusion draws from the palette on every platform, so the colours set below take effect.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Window, QColor(0xf5, 0xf6, 0xf8));
    pal.setColor(QPalette::Base, Qt::white);
    QApplication::setPalette(pal);
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    auto *rail = new QWidget(&window);
    // An empty strip where the app has its rail. The page has the only stretch factor in the row
    // and takes the remaining width.
    rail->setFixedWidth(90);
    rail->setObjectName(QStringLiteral("rail"));
    // The #rail selector keeps the background to this one widget; a bare rule would be passed on
    // to its children.
    rail->setStyleSheet(QStringLiteral("#rail { background: #eceef2; }"));
    row->addWidget(rail);
    auto *page = new GalleryPage(&window);
    page->setAutoFillBackground(true);
    row->addWidget(page, 1);
    setRootWindow(&window);
    // Must be in place before script asks for Platform<LoadingOverlay>.
    installLoadingOverlay();
    window.show();
    spawn(script(&window, page, dir, &container));
    return app.exec();
}
