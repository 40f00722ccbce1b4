// The shared controls offscreen: page headers, placeholders, icons by kind, the divider, the
// verification-code button on a fake clock and the agreement row.
#include "../framework_ui/fixture.h"
#include "await_task.h"
#include "build_config.h"
#include "databases/settings.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/modal_route.h"
#include "i18n/localization.h"
#include "platform/desktop_services.h"
#include "platform/secure_store.h"
#include "router/navigator.h"
#include "ui/header/default_appbar.h"
#include "utils/cloud_file_utils.h"
#include "widget/cloud_file_image.h"
#include "widget/common_widgets.h"
#include "widget/form_widgets.h"
#include "widget/lottie_widget.h"
#include "widget/marquee_label.h"
#include "widget/placeholder_widgets.h"
#include "widget/svg_widget.h"
#include "widget/ximage.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QMouseEvent>
#include <QSet>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

using namespace qv;
using namespace std::chrono_literals;

namespace {

// Runs the shared widgets in an offscreen window and checks what they show, how they react and
// when they rest. Countdowns, scrolling and animation frames follow the fixture's fake clock, so
// those tests advance it by exact amounts; fades are waited for in real time. Between an action
// and its check, many tests let the event loop turn so that queued work is done. Later fixtures
// build on this one: one records the calls of the code button, the other adds temporary settings
// and a fake address opener for the agreement row.
class ControlsTest : public test::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // Both the 30-byte and the 31-byte titles have a translation. Those of the longer ones
        // read "should not be used", so a header that translated past the limit would show it at
        // once.
        MyI18n::translations().add({{QStringLiteral("zh"),
                                     {{QStringLiteral("abcdefghijklmnopqrstuvwxyz0123"), QStringLiteral("译名")},
                                      {QStringLiteral("abcdefghijklmnopqrstuvwxyz01234"), QStringLiteral("不该用")},
                                      {QStringLiteral("一二三四五六七八九十"), QStringLiteral("十个字")},
                                      {QStringLiteral("一二三四五六七八九十A"), QStringLiteral("不该用")}}}});
    }
    // Looks a widget up by object name, through all levels below the parent. The result is null
    // when there is none or when it is not a W, which the tests also use to prove that a part is
    // absent.
    template <class W = QWidget> W *child(QWidget *parent, const char *name)
    {
        return parent->findChild<W *>(QString::fromUtf8(name));
    }
};

TEST_F(ControlsTest, TitleOfThirtyBytesIsTranslatedAndBoldLongerScrollsUntranslated)
{
    struct Case {
        const char *title;
        bool marquee;
        const char *shown;
    };
    // The limit counts UTF-8 bytes, not characters. Ten Chinese characters of three bytes each
    // make 30 and still fit; adding "A" makes 31 bytes in only 11 characters, and that title
    // scrolls.
    const Case cases[] = {
        {"abcdefghijklmnopqrstuvwxyz0123", false, "译名"}, // 30 bytes
        {"abcdefghijklmnopqrstuvwxyz01234", true, "abcdefghijklmnopqrstuvwxyz01234"}, // 31
        {"一二三四五六七八九十", false, "十个字"}, // 30 bytes, 10 characters
        {"一二三四五六七八九十A", true, "一二三四五六七八九十A"}, // 31 bytes
        {"<b>x</b>", false, "<b>x</b>"}, // never rich text
    };
    for (const auto &c : cases) {
        // The bar has both a parent and a unique_ptr. The pointer deletes it at the end of each
        // round, which also takes it out of the window, so the window does not delete it again.
        std::unique_ptr<QWidget> bar(defaultAppbar(window.get(), QString::fromUtf8(c.title)));
        bar->resize(700, 60);
        bar->show();
        test::turn();
        EXPECT_EQ(bar->height(), 60);
        QWidget *title = child(bar.get(), "title");
        ASSERT_TRUE(title) << c.title;
        if (c.marquee) {
            auto *m = qobject_cast<MarqueeLabel *>(title);
            ASSERT_TRUE(m) << c.title;
            EXPECT_EQ(m->text(), QString::fromUtf8(c.shown));
        } else {
            auto *l = qobject_cast<QLabel *>(title);
            ASSERT_TRUE(l) << c.title;
            EXPECT_EQ(l->text(), QString::fromUtf8(c.shown));
            EXPECT_TRUE(l->font().bold());
            EXPECT_EQ(l->textFormat(), Qt::PlainText);
            EXPECT_FALSE(l->wordWrap());
        }
        EXPECT_FALSE(child(bar.get(), "back")); // no isNeedBack
        EXPECT_FALSE(child(bar.get(), "actions")); // no actions
    }
}

TEST_F(ControlsTest, MarqueeScrollsOnlyWhileTheTextDoesNotFit)
{
    MarqueeLabel label(QStringLiteral("一个很长很长很长很长很长很长很长的文件夹名字"), window.get());
    label.resize(60, 30);
    label.show();
    test::turn();
    EXPECT_TRUE(label.scrolling());
    // The label first stands still for kPauseSteps steps and only then moves one pixel a step. Ten
    // steps beyond the pause therefore give an offset of exactly 10.
    clock.advance(MarqueeLabel::kStep * (MarqueeLabel::kPauseSteps + 10));
    EXPECT_EQ(label.offset(), 10);
    // At this width the text fits, so scrolling must stop and the offset return to 0; otherwise
    // the start of the text would stay cut off.
    label.resize(2000, 30);
    test::turn();
    EXPECT_FALSE(label.scrolling());
    EXPECT_EQ(label.offset(), 0);
}

TEST_F(ControlsTest, BackButtonRunsBackCallOrPopsTheNavigator)
{
    auto *nav = new Navigator({}, window.get());
    nav->resize(600, 400);
    static_cast<QWidget *>(nav)->show();
    nav->setPages({new QWidget});
    auto *page = new QWidget;
    // The push is started and not waited for, because the test has to go on and press the back
    // button while the page is up.
    spawn(nav->push(page));
    test::turn();
    ASSERT_EQ(nav->depth(), 2);

    int calls = 0;
    AppbarOptions withCall;
    withCall.isNeedBack = true;
    withCall.backCall = [&] { ++calls; };
    withCall.actions = {};
    auto *bar = defaultAppbar(page, QStringLiteral("标题"), withCall);
    auto *back = child<QToolButton>(bar, "back");
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->accessibleName().isEmpty());
    back->click();
    test::turn();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(nav->depth(), 2) << "a header with backCall pops nothing itself";

    // With no backCall the header has to find the navigator itself, from its place inside the
    // pushed page. Both bars belong to that page, so neither is touched after the pop.
    AppbarOptions plain;
    plain.isNeedBack = true;
    plain.actions = {new QToolButton};
    auto *bar2 = defaultAppbar(page, QStringLiteral("标题"), plain);
    ASSERT_TRUE(child(bar2, "actions"));
    child<QToolButton>(bar2, "back")->click();
    test::turn();
    EXPECT_EQ(nav->depth(), 1);
    delete nav;
}

// A light/dark change from the desktop only swaps the application palette: the shown header's
// arrow must follow it without a rebuild.
// Icons drawn in the text colour (the back arrow, a themed icon such as the rail's settings)
// follow the application palette both ways.
TEST_F(ControlsTest, ThemedIconsFollowTheApplicationPalette)
{
    // The application palette is shared by every test in the process, so the old one is kept here
    // and put back at the end.
    const QPalette before = QApplication::palette();
    // Judges an icon by its most opaque pixel, because the soft edges of a drawn line carry little
    // of its colour. Starting at -1 accepts even a transparent first pixel; the check for more
    // than 0 then fails for an icon with nothing drawn. Lightness runs from 0 to 255, so 128
    // splits dark from light.
    auto isLight = [](QToolButton *b) {
        const QImage img = b->icon().pixmap(b->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
        int best = -1;
        QColor c;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (const QColor p = img.pixelColor(x, y); p.alpha() > best) {
                    best = p.alpha();
                    c = p;
                }
        EXPECT_GT(best, 0) << "the icon is drawn";
        return c.lightness() > 128;
    };
    QPalette light(QColor(Qt::white));
    light.setColor(QPalette::Window, Qt::white);
    for (auto role : {QPalette::WindowText, QPalette::ButtonText})
        light.setColor(role, Qt::black);
    // Copying the light palette keeps the two alike except for the window and text colours, so
    // only those can make an icon change.
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(20, 20, 20));
    for (auto role : {QPalette::WindowText, QPalette::ButtonText})
        dark.setColor(role, Qt::white);

    QApplication::setPalette(light);
    AppbarOptions options;
    options.isNeedBack = true;
    std::unique_ptr<QWidget> bar(defaultAppbar(window.get(), QStringLiteral("标题"), options));
    auto *themed = new QToolButton(bar.get());
    setThemedIcon(themed, QStringLiteral("assets/svg/settings.svg"), QSize(28, 28));
    bar->show();
    const std::pair<const char *, QToolButton *> buttons[] = {{"back arrow", child<QToolButton>(bar.get(), "back")},
                                                              {"themed icon", themed}};
    // Each button goes from light to dark and back, since an icon that is redrawn only once would
    // pass a one-way check. The turn after each switch lets the palette change reach the button.
    for (const auto &[name, button] : buttons) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(button);
        QApplication::setPalette(light);
        test::turn();
        EXPECT_FALSE(isLight(button));
        QApplication::setPalette(dark);
        test::turn();
        EXPECT_TRUE(isLight(button));
        QApplication::setPalette(light);
        test::turn();
        EXPECT_FALSE(isLight(button));
    }
    QApplication::setPalette(before);
}

TEST_F(ControlsTest, CrossFadeHeadersFollowTheirFlag)
{
    auto *normal = new QLabel(QStringLiteral("normal"));
    auto *selection = new QLabel(QStringLiteral("selection"));
    std::unique_ptr<CrossFadeHeader> header(defaultLinkedloudListAppBar(true, normal, selection, window.get()));
    header->show();
    test::turn();
    EXPECT_TRUE(header->showsSelection());
    EXPECT_TRUE(selection->isVisible());
    EXPECT_FALSE(normal->isVisible());
    // At rest the headers paint directly: opacity effects exist only while they fade.
    EXPECT_EQ(normal->graphicsEffect(), nullptr);
    EXPECT_EQ(selection->graphicsEffect(), nullptr);
    // The flag changes at once, while the picture catches up through the fade. That is why the
    // next check needs no wait and the ones after it do.
    header->setShowSelection(false);
    EXPECT_FALSE(header->showsSelection());
    // First waits for the effects to appear, then for them to go. Waiting only for their absence
    // could succeed before the fade had begun.
    EXPECT_TRUE(QTest::qWaitFor([&] { return normal->graphicsEffect() && selection->graphicsEffect(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !normal->graphicsEffect() && !selection->graphicsEffect(); }, 5000));
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(selection->isVisible());
}

// A page with one boolean state and a selection header bound to it. Each build publishes the slot
// and the header through public fields, so the test can change the state from outside and see
// whether a rebuild made a new header. The counter rises with each child header made.
class SelectionPage : public BaseStateWidget
{
public:
    using BaseStateWidget::BaseStateWidget;
    StateSlot<bool> *slot = nullptr;
    CrossFadeHeader *header = nullptr;
    int made = 0;

protected:
    void buildWidget(BuildContext &context, WidgetRef &) override
    {
        auto &selecting = context.useState(false);
        slot = &selecting;
        header = defaultMultipleSelectionAppBar(
            context, selecting,
            [this] {
                ++made;
                return new QLabel(QStringLiteral("normal"));
            },
            [this] {
                ++made;
                return new QLabel(QStringLiteral("selection"));
            });
        context.layout<QVBoxLayout>()->addWidget(header);
    }
};

TEST_F(ControlsTest, SelectionHeaderFollowsItsSlotAcrossBuilds)
{
    SelectionPage page(window.get(), &container);
    page.show();
    page.ensureBuilt();
    test::turn();
    CrossFadeHeader *header = page.header;
    ASSERT_TRUE(header);
    EXPECT_FALSE(header->showsSelection());
    // Setting the slot asks for a new build, which runs in the following turn. The header pointer
    // is compared after that, when the page has written it again.
    page.slot->set(true);
    test::turn();
    EXPECT_EQ(page.header, header) << "made once, kept across builds";
    EXPECT_TRUE(header->showsSelection());
    // One normal and one selection header in total: the builds after the first must not call the
    // two makers again.
    EXPECT_EQ(page.made, 2);
    page.slot->set(false);
    test::turn();
    EXPECT_FALSE(header->showsSelection());
}

TEST_F(ControlsTest, PlaceholdersShowTheirTextsAndTheUploadButton)
{
    struct Case {
        std::function<PlaceholderWidget *()> make;
        const char *text;
    };
    // The texts are compared exactly, down to the punctuation: the download text has an ASCII
    // comma after its first words, the upload text a full-width one.
    const Case cases[] = {
        {[] { return new EmptyDataWidget; }, "没有数据"},
        {[] { return new NotDownloadDataWidget; }, "下载列表为空,您可以去云盘文件列表将云端下载到本地"},
        {[] { return new NotUploadDataWidget; }, "上传列表为空，您可以通过选择本地文件或将链接离线保存到云盘"},
        {[] { return new NotMessageDataWidget; }, "您的信息栏是空的.."},
        {[] { return new NotShareDataWidget; }, "您来晚了，分享的文件被取消了"},
    };
    for (const auto &c : cases) {
        std::unique_ptr<PlaceholderWidget> w(c.make());
        EXPECT_EQ(w->text(), QString::fromUtf8(c.text));
        EXPECT_FALSE(w->accessibleName().isEmpty());
        auto *icon = w->findChild<SvgWidget *>(QStringLiteral("icon"));
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->size(), QSize(50, 50));
    }
    NotUploadDataWidget upload;
    QWidget *openedOver = nullptr;
    // A click in code emits its signals before it returns, so the check right after it needs no
    // turn of the event loop.
    QObject::connect(&upload, &NotUploadDataWidget::addTaskRequested, &upload, [&] { openedOver = &upload; });
    upload.uploadButton()->click();
    EXPECT_EQ(openedOver, &upload);
    EXPECT_EQ(upload.uploadButton()->text(), QStringLiteral("去上传文件"));
}

TEST_F(ControlsTest, CentredPlaceholderTextsAreLaidOutWholeAtAnyWidth)
{
    for (int width : {300, 480, 900}) {
        for (PlaceholderWidget *made : {static_cast<PlaceholderWidget *>(new NotUploadDataWidget),
                                        static_cast<PlaceholderWidget *>(new NotDownloadDataWidget)}) {
            std::unique_ptr<PlaceholderWidget> w(made);
            w->resize(width, 600);
            w->show();
            // Forces the layout now. Without it the label could still have its old geometry when
            // its size is read.
            w->layout()->activate();
            auto *text = w->findChild<QLabel *>(QStringLiteral("text"));
            ASSERT_TRUE(text);
            // The full width between the margins, and every wrapped line in the label's height.
            EXPECT_EQ(text->width(), width - 40) << width;
            // The label must be at least as high as its wrapped text needs at this width, or the
            // last lines would be cut. At a width of 300, the text has 260 pixels to wrap in.
            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << width;
        }
    }
}

TEST_F(ControlsTest, AnimationRendersEachFrameOnceAndRestsWhileHiddenOrCovered)
{
    auto *animation = new LottieWidget(QStringLiteral("assets/json/activity_by.json"), window.get());
    animation->setGeometry(0, 0, 300, 200);
    animation->show();
    test::turn();
    ASSERT_TRUE(animation->isLoaded());
    ASSERT_TRUE(animation->isRunning());
    const int frames = animation->frameCount();
    ASSERT_GT(frames, 10);
    // Truncating and adding one makes the step slightly longer than a frame, so each step passes a
    // frame boundary. At 30 frames a second, 1000 / 30 gives 33 and the step is 34 ms.
    const auto frameTime = std::chrono::milliseconds(int(1000 / animation->frameRate()) + 1);
    // Paints on the spot after each step. Queued updates could be merged into one, and the render
    // count would then say nothing about single frames.
    const auto play = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            clock.advance(frameTime);
            animation->repaint();
        }
    };
    // Three loops: each frame is rendered at most once, later loops draw from the cache.
    play(frames);
    // The step is a little longer than a frame, so a frame may be passed over. The first loop is
    // therefore only asked to render more than half of them.
    const int firstLoop = animation->renderCount();
    EXPECT_GT(firstLoop, frames / 2);
    play(2 * frames);
    // After three loops the count may still not exceed the number of frames, which holds only if
    // the later loops reuse stored pictures.
    EXPECT_LE(animation->renderCount(), frames);
    // Only the part that changed is repainted: never more than the picture, mostly less.
    int partial = 0;
    for (int i = 0; i < frames; ++i) {
        play(1);
        EXPECT_TRUE(animation->lastDirtyRect().isEmpty() || animation->rect().contains(animation->lastDirtyRect()));
        // Counts steps that repainted something, but less than the whole widget. Steps without any
        // change leave an empty area and do not count.
        if (!animation->lastDirtyRect().isEmpty() && animation->lastDirtyRect() != animation->rect())
            ++partial;
    }
    EXPECT_GT(partial, 0);

    // Hidden: no timer runs and nothing is rendered.
    animation->hide();
    EXPECT_FALSE(animation->isRunning());
    const int frameBefore = animation->frame();
    // Two seconds would carry a running animation over many frames, so an unchanged frame number
    // shows that it really stands still.
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(animation->frame(), frameBefore);
    animation->show();
    test::turn();
    EXPECT_TRUE(animation->isRunning());

    // Covered by a dialog: it rests until the dialog goes, then plays on.
    ModalRoute *route = openModalRoute(window.get(), new QLabel(QStringLiteral("dialog")),
                                       ModalRoute::Placement::centre, QColor(0, 0, 0, 100), true);
    // One step is allowed for the animation to come to rest under the dialog. The frame and the
    // render count are taken after that, so they are the values that must hold.
    clock.advance(frameTime);
    EXPECT_FALSE(animation->isRunning());
    const int renders = animation->renderCount();
    const int coveredFrame = animation->frame();
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(animation->frame(), coveredFrame);
    EXPECT_EQ(animation->renderCount(), renders) << "nothing new rendered while covered";
    route->dismiss();
    test::turn();
    // Gives the animation some time on the fake clock before it has to be running again, as it
    // need not restart in the moment the dialog is dismissed.
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_TRUE(animation->isRunning());
    play(3);
    EXPECT_NE(animation->frame(), coveredFrame);
}

TEST_F(ControlsTest, LoadingWidgetBackRow)
{
    LoadingWidget plain;
    EXPECT_FALSE(plain.findChild<QToolButton *>(QStringLiteral("back")));
    EXPECT_EQ(plain.findChild<QWidget *>(QStringLiteral("progress"))->size(), QSize(35, 35));
    int calls = 0;
    // The markup in the title is deliberate: a file name has to appear letter by letter, not as
    // italic text.
    LoadingWidget player(true, QStringLiteral("<i>电影.mp4</i>"), [&] { ++calls; });
    auto *title = player.findChild<QLabel *>(QStringLiteral("title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("<i>电影.mp4</i>"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    player.findChild<QToolButton *>(QStringLiteral("back"))->click();
    EXPECT_EQ(calls, 1);
    // Made as screens make their children, with only the body as parent: in the body, no back row.
    QWidget body;
    // A pointer converts to bool without a cast. If the body were taken for the first argument of
    // the form used above, it would read as true: the widget would get a back row and no parent.
    auto *inBody = new LoadingWidget(&body);
    EXPECT_EQ(inBody->parentWidget(), &body);
    EXPECT_FALSE(inBody->findChild<QToolButton *>(QStringLiteral("back")));
}

CloudFileData file(FileType type, const QString &title, const QString &img = {})
{
    CloudFileData r;
    r.type = qint64(type);
    r.title = title;
    r.img = img;
    return r;
}

// The asset a list icon shows, whichever widget carries it.
QString shownAsset(QWidget *w)
{
    // Three widget types can carry an icon, and each names its source in its own way. Any other
    // type gives an empty string, which matches no expected path and so fails the comparison.
    if (auto *svg = qobject_cast<SvgWidget *>(w))
        return svg->assetPath();
    if (auto *asset = qobject_cast<AssetImage *>(w))
        return asset->assetPath();
    if (auto *x = qobject_cast<Ximage *>(w))
        return x->address();
    return {};
}

TEST_F(ControlsTest, IconsByKind)
{
    const QString a = QStringLiteral("assets/imagesa/wenjianleixing-");
    // The list icon may look at the title and the thumbnail address, while the fallback gets only
    // the type and a size. The two are therefore expected separately.
    struct Case {
        FileType type;
        const char *title;
        QString img;
        QString list; // getImage
        QString fallback; // getDefaultImage
        QSize listSize;
    };
    const QString svg = QStringLiteral("assets/svg/File_1.svg");
    const QString exe = QStringLiteral("assets/images/exe.png");
    const QString other = a + QStringLiteral("suolvetu-weizhiwenjian.png");
    const QString video = a + QStringLiteral("suolvetu-shipinwenjian.png");
    const QString thumb = QStringLiteral("http://127.0.0.1:1/t/1.jpg"); // refused at once
    // A thumbnail replaces the video icon only when its address names a picture; the one with
    // nothing between the two slashes falls back to the icon. Application titles are matched by
    // ending without regard to case: "SETUP.EXE" and "app.APK" get their own pictures, "tool.dmg"
    // the one for unknown files. The fallback cannot see the title and shows the exe picture for
    // all three.
    const Case cases[] = {
        {FileType::image,
         "a.jpg",
         {},
         a + QStringLiteral("suolvetu-tupianwenjian.png"),
         a + QStringLiteral("suolvetu-tupianwenjian.png"),
         {50, 50}},
        {FileType::video, "a.mp4", {}, video, video, {50, 50}},
        {FileType::video, "a.mp4", thumb, thumb, video, {50, 50}},
        {FileType::video,
         "a.mp4",
         QString::fromUtf8(build::kApiBaseUrl) + QStringLiteral("v0/screenshot-thumbnails//720/2048"),
         video,
         video,
         {50, 50}},
        {FileType::music,
         "a.mp3",
         {},
         a + QStringLiteral("suolvetu-shengyinwenjian.png"),
         a + QStringLiteral("suolvetu-shengyinwenjian.png"),
         {50, 50}},
        {FileType::pdf,
         "a.pdf",
         {},
         a + QStringLiteral("suolvetu-PDFwendang.png"),
         a + QStringLiteral("suolvetu-PDFwendang.png"),
         {50, 50}},
        {FileType::doc,
         "a.doc",
         {},
         a + QStringLiteral("biaozhuntu-Wordwendang.png"),
         a + QStringLiteral("biaozhuntu-Wordwendang.png"),
         {50, 50}},
        {FileType::txt,
         "a.txt",
         {},
         a + QStringLiteral("suolvetu-jishiben.png"),
         a + QStringLiteral("suolvetu-jishiben.png"),
         {50, 50}},
        {FileType::xml,
         "a.xml",
         {},
         a + QStringLiteral("suolvetu-jishiben.png"),
         a + QStringLiteral("suolvetu-jishiben.png"),
         {50, 50}},
        {FileType::book, "a.epub", {}, svg, svg, {35, 35}},
        {FileType::folder, "dir", {}, svg, svg, {50, 50}},
        {FileType::homeDisk, "home", {}, svg, svg, {50, 50}},
        {FileType::application, "SETUP.EXE", {}, exe, exe, {50, 50}},
        {FileType::application, "app.APK", {}, QStringLiteral("assets/images/apk.png"), exe, {50, 50}},
        {FileType::application, "tool.dmg", {}, other, exe, {50, 50}},
        {FileType::other, "x", {}, other, other, {50, 50}},
    };
    for (const auto &c : cases) {
        std::unique_ptr<QWidget> list(CloudFileImage::getImage(file(c.type, QString::fromUtf8(c.title), c.img)));
        EXPECT_EQ(shownAsset(list.get()), c.list) << c.title;
        EXPECT_EQ(list->size(), c.listSize) << c.title;
        EXPECT_EQ(list->accessibleName(), QString::fromUtf8(c.title));
        std::unique_ptr<QWidget> fallback(CloudFileImage::getDefaultImage(c.type, QSize(80, 60)));
        EXPECT_EQ(shownAsset(fallback.get()), c.fallback) << c.title;
        // Books keep their 35 by 35 icon whatever size is asked for; the other types take the 80
        // by 60 given here.
        EXPECT_EQ(fallback->size(), c.type == FileType::book ? QSize(35, 35) : QSize(80, 60)) << c.title;
        // Every picture named here is one we ship.
        EXPECT_TRUE(QFile::exists(assetResource(c.list)) || c.list == thumb) << c.title;
    }
}

TEST_F(ControlsTest, SvgWidgetSizeAndTint)
{
    SvgWidget plain(QStringLiteral("assets/svg/smile.svg"));
    EXPECT_EQ(plain.size(), QSize(35, 35));
    SvgWidget tinted(QStringLiteral("assets/svg/smile.svg"), QSize(24, 24), QColor(Qt::red));
    const QImage img = tinted.picture().toImage();
    bool sawRed = false;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Only fully opaque pixels are compared, because blended edge pixels can lose exact
            // colour values to rounding.
            if (c.alpha() == 255) {
                EXPECT_EQ(c.rgb(), QColor(Qt::red).rgb());
                sawRed = true;
            }
        }
    // Guards against a blank picture, for which the loop above would compare nothing and pass.
    EXPECT_TRUE(sawRed);
}

// Pictures are kept once drawn: a new tint or size draws the asset again.
TEST_F(ControlsTest, SvgPictureFollowsTintAndSize)
{
    // Collects the distinct colours of the opaque pixels. Comparing with a set of one colour
    // checks two things at once: something was drawn, as an empty picture gives an empty set, and
    // no trace of an earlier tint is left.
    auto colours = [](const QPixmap &picture) {
        QSet<QRgb> seen;
        const QImage img = picture.toImage();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y).alpha() == 255)
                    seen.insert(img.pixel(x, y));
        return seen;
    };
    SvgWidget icon(QStringLiteral("assets/svg/smile.svg"), QSize(24, 24), QColor(Qt::red));
    EXPECT_EQ(colours(icon.picture()), QSet<QRgb>{QColor(Qt::red).rgb()});
    icon.setColor(QColor(Qt::blue));
    EXPECT_EQ(colours(icon.picture()), QSet<QRgb>{QColor(Qt::blue).rgb()});
    icon.setFixedSize(40, 40);
    // The picture is measured in device pixels: on a screen with a ratio of 2, a 40 by 40 icon
    // needs 80 by 80.
    EXPECT_EQ(icon.picture().size(), QSize(40, 40) * icon.devicePixelRatioF());
    EXPECT_EQ(colours(icon.picture()), QSet<QRgb>{QColor(Qt::blue).rgb()});
    // Tinted from the palette: a theme switch (a new palette) gives the new colour.
    QPalette pal = icon.palette();
    pal.setColor(QPalette::Highlight, Qt::green);
    icon.setPalette(pal);
    // From here the role decides the colour and the blue set before no longer counts.
    icon.setColorRole(QPalette::Highlight);
    EXPECT_EQ(colours(icon.picture()), QSet<QRgb>{QColor(Qt::green).rgb()});
    pal.setColor(QPalette::Highlight, Qt::magenta);
    // Nothing but the palette changes here, so the icon has to notice by itself that its stored
    // picture is out of date.
    icon.setPalette(pal);
    EXPECT_EQ(colours(icon.picture()), QSet<QRgb>{QColor(Qt::magenta).rgb()});
    // A fixed colour takes over from the role again, although the palette still holds magenta.
    icon.setColor(QColor(Qt::blue));
    EXPECT_EQ(colours(icon.picture()), QSet<QRgb>{QColor(Qt::blue).rgb()});
}

TEST_F(ControlsTest, DividerFollowsLightAndDark)
{
    CustomDivider divider(3, window.get());
    EXPECT_EQ(divider.height(), 3);
    QPalette light = divider.palette();
    light.setColor(QPalette::Window, Qt::white);
    divider.setPalette(light);
    // The window colour decides: a light one gets a black line, a dark one a white line. The alpha
    // of 31 out of 255 keeps either at about 12 percent.
    EXPECT_EQ(divider.color(), QColor(0, 0, 0, 31));
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x12, 0x12, 0x12));
    divider.setPalette(dark);
    EXPECT_EQ(divider.color(), QColor(255, 255, 255, 31));
    // A height below one pixel is raised to 1, or the line would vanish.
    EXPECT_EQ(CustomDivider(0.2).height(), 1);
    PaddingText caption(QStringLiteral("<b>30 天后</b>"));
    EXPECT_EQ(caption.textFormat(), Qt::PlainText);
}

// A label of at most n lines: never more lines than that, none wider than the label, cut with an
// ellipsis (the whole text in the tooltip) only when the text goes on; a new width lays it out again.
TEST_F(ControlsTest, ElidedLinesLabelKeepsToItsLinesAtEveryWidth)
{
    const QString words = QStringLiteral("Conference keynote full recording with questions and answers day two");
    const QString cjk = QStringLiteral("海边日落延时摄影海边日落延时摄影海边日落延时摄影海边日落延时摄影");
    struct Case {
        const char *name;
        QString text;
        int maxLines;
        int width;
        bool cut;
    } cases[] = {
        {"short", QStringLiteral("cat.mp4"), 3, 300, false},
        {"words over three lines", words.repeated(3), 3, 120, true},
        {"words in two of three", words, 3, 300, false},
        {"no spaces", cjk, 2, 90, true},
        {"line breaks read as spaces", QStringLiteral("a\nb\nc\nd"), 2, 300, false},
        {"one line", words, 1, 80, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ElidedLinesLabel label(c.maxLines, window.get());
        label.show();
        label.setFullText(c.text);
        label.setFixedWidth(c.width);
        label.resize(c.width, label.heightForWidth(c.width));
        // The label stores its layout in its own text, with a line break between lines, so
        // splitting that text gives the lines as they are shown.
        const QStringList lines = label.text().split(QLatin1Char('\n'));
        EXPECT_LE(lines.size(), c.maxLines);
        for (const QString &line : lines)
            EXPECT_LE(label.fontMetrics().horizontalAdvance(line), c.width) << line.toStdString();
        // The ellipsis belongs at the end of the last line and marks a cut, so a text that fits
        // whole must not have one.
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.cut) << label.text().toStdString();
        EXPECT_EQ(label.toolTip().isEmpty(), !c.cut);
        // The height follows the lines really used, not the most allowed: a short name in a label
        // of three lines takes the height of one.
        EXPECT_EQ(label.heightForWidth(c.width), int(lines.size()) * label.fontMetrics().lineSpacing());
    }
    // Wider: the same text in fewer lines, and whole.
    ElidedLinesLabel label(3, window.get());
    label.show();
    label.setFullText(words.repeated(2));
    label.setFixedWidth(150);
    const qsizetype narrow = label.text().split(QLatin1Char('\n')).size();
    label.setFixedWidth(2000);
    // The full text has to be kept apart from the lines shown. Laying out the cut text again would
    // never bring the missing words back.
    EXPECT_LT(label.text().split(QLatin1Char('\n')).size(), narrow);
    EXPECT_TRUE(label.toolTip().isEmpty());
}

// Shrunk a pixel at a time to fit, never under the least size.
TEST_F(ControlsTest, ShrunkToFitStopsAtItsLeastSize)
{
    QFont base;
    base.setPixelSize(20);
    const QString text = QStringLiteral("查看某某某分享的文件");
    // The case widths are derived from this measured width, so they suit whichever font the
    // machine provides.
    const int natural = QFontMetrics(base).horizontalAdvance(text);
    struct Case {
        int width, least;
        // Four fifths of the width needs about 16 of the 20 pixels and can be reached. A quarter
        // would need about 5, which is under the least size of 12, so shrinking stops there and
        // the text stays too wide.
        bool fits;
    } cases[] = {{natural + 10, 12, true}, {natural * 4 / 5, 12, true}, {natural / 4, 12, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        const QFont f = shrunkToFit(base, text, c.width, c.least);
        // QFontInfo reports the font really used, which can differ from the one requested.
        EXPECT_GE(QFontInfo(f).pixelSize(), c.least);
        EXPECT_LE(QFontInfo(f).pixelSize(), 20);
        EXPECT_EQ(QFontMetrics(f).horizontalAdvance(text) <= c.width, c.fits);
        if (c.fits && c.width >= natural) {
            EXPECT_EQ(QFontInfo(f).pixelSize(), 20) << "a text that fits keeps its size";
        }
    }
}

// The application font is set in pixels (its point size is -1): scaling keeps the unit it has.
TEST_F(ControlsTest, ScaledFontKeepsPixelsInPixelsAndPointsInPoints)
{
    QFont pixels;
    pixels.setPixelSize(14);
    QFont points;
    points.setPointSizeF(10);
    struct Case {
        QFont font;
        double factor;
        int pixelSize;
        double pointSize;
    } cases[] = {
        {pixels, 1.3, 18, -1},
        {pixels, 0.85, 12, -1},
        {pixels, 0.01, 1, -1},
        {points, 1.5, -1, 15},
    };
    for (const Case &c : cases) {
        const QFont f = scaledFont(c.font, c.factor);
        EXPECT_EQ(f.pixelSize(), c.pixelSize) << c.factor;
        EXPECT_DOUBLE_EQ(f.pointSizeF(), c.pointSize) << c.factor;
    }
}

// ---- the verification-code button ------------------------------------------------------------

class CodeButtonTest : public ControlsTest
{
protected:
    // Makes a shown button whose callback notes each state it is asked about. Only the start gets
    // the answer under test; the end always gets false. All buttons of one test write to the same
    // list.
    std::unique_ptr<SecondTimerButton> make(std::optional<bool> answer)
    {
        auto b = std::make_unique<SecondTimerButton>(
            [this, answer](ButtonTimerState s) -> QCoro::Task<std::optional<bool>> {
                calls.push_back(s);
                co_return s == ButtonTimerState::start ? answer : std::optional<bool>(false);
            },
            window.get());
        b->show();
        return b;
    }
    std::vector<ButtonTimerState> calls;
};

TEST_F(CodeButtonTest, CountsDownSixtyAndEndsOnTheSixtyFirstTick)
{
    auto button = make(true);
    EXPECT_EQ(button->text(), QStringLiteral("验证码"));
    // With a tick each second from creation, pressing after 400 ms leaves 600 ms to the next one.
    // The first number therefore lasts less than a full second.
    clock.advance(400ms); // the ticks run from creation
    button->click();
    test::turn();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(button->counting());
    EXPECT_EQ(button->text(), QStringLiteral("60"));
    EXPECT_DOUBLE_EQ(button->targetOpacity(), 0.5);
    // A screen reader tells the button from the code field ("验证码") and hears the countdown.
    EXPECT_EQ(button->accessibleName(), QStringLiteral("发送验证码"));
    EXPECT_EQ(button->accessibleDescription(), QStringLiteral("60秒后可再次发送"));

    // A press during the countdown toasts and asks nothing.
    button->click();
    test::turn();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(SnackBarHost::of(window.get())->currentText(), QStringLiteral("不能过于频繁操作"));

    clock.advance(600ms); // tick 1
    EXPECT_EQ(button->text(), QStringLiteral("59"));
    // After 60 ticks the display has gone from 60 to 0, but the button still counts. Only the tick
    // after that ends it, so 0 is shown for a whole second.
    clock.advance(59s); // ticks 2..60
    EXPECT_EQ(button->text(), QStringLiteral("0"));
    EXPECT_TRUE(button->counting());
    clock.advance(1s); // tick 61
    EXPECT_FALSE(button->counting());
    EXPECT_EQ(button->text(), QStringLiteral("验证码"));
    EXPECT_TRUE(button->accessibleDescription().isEmpty());
    EXPECT_DOUBLE_EQ(button->targetOpacity(), 1.0);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], ButtonTimerState::end);
    // The counter is back at its start value, ready for another press.
    EXPECT_EQ(button->count(), 60);
}

// How far from the background the button's strongest pixel is, as a share of the distance of its
// text colour: about 1 drawn whole, at most about a half drawn at half opacity.
double inkStrength(SecondTimerButton &button)
{
    const QColor bg = button.palette().color(QPalette::Window);
    const QColor ink = button.palette().color(QPalette::ButtonText);
    // Starts from a plain background, and only the contents are drawn on it: the flags leave out
    // the window background. Whatever differs from the fill is then the button's own ink.
    QImage image(button.size(), QImage::Format_ARGB32);
    image.fill(bg);
    button.render(&image, {}, {}, QWidget::DrawChildren);
    // The distance is the largest difference in one colour channel. Black text on white has 255;
    // at half opacity its strongest pixel comes to about 127, a share of one half.
    const auto distance = [&bg](QColor c) {
        return std::max({std::abs(c.red() - bg.red()), std::abs(c.green() - bg.green()),
                         std::abs(c.blue() - bg.blue())});
    };
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            strongest = std::max(strongest, distance(image.pixelColor(x, y)));
    // The lower bound of 1 avoids a division by zero when the text and background colours are the
    // same.
    return double(strongest) / std::max(1, distance(ink));
}

// Counting, the button is drawn at half opacity, fading there and back; it paints that itself
// (no graphics effect, which would re-render it off screen on every repaint).
TEST_F(CodeButtonTest, DrawnAtHalfOpacityWhileCounting)
{
    auto button = make(true);
    test::turn();
    EXPECT_EQ(button->graphicsEffect(), nullptr);
    EXPECT_GT(inkStrength(*button), 0.8);
    button->click();
    test::turn();
    ASSERT_TRUE(button->counting());
    EXPECT_GT(button->opacity(), 0.5) << "it fades, it does not jump";
    // The fade runs in real time while the countdown waits for the fake clock, so the button goes
    // on counting however long this takes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->opacity() == 0.5; }, 5000));
    EXPECT_EQ(button->graphicsEffect(), nullptr);
    const double half = inkStrength(*button);
    // The range is wide on purpose: thin strokes may have no fully covered pixel, which lowers the
    // share below one half.
    EXPECT_LT(half, 0.6);
    EXPECT_GT(half, 0.3);
    // The clock has not moved since the button was made, so 61 seconds are exactly the 61 ticks
    // that end the countdown.
    clock.advance(61s);
    ASSERT_FALSE(button->counting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->opacity() == 1.0; }, 5000));
    EXPECT_GT(inkStrength(*button), 0.8);
}

TEST_F(CodeButtonTest, AnswersDecideWhetherCountingStarts)
{
    auto refused = make(false);
    refused->click();
    test::turn();
    EXPECT_FALSE(refused->counting());
    EXPECT_EQ(refused->text(), QStringLiteral("验证码"));

    // Only an explicit false keeps the button from counting; an answer without a value counts as
    // consent.
    auto nothing = make(std::nullopt);
    nothing->click();
    test::turn();
    EXPECT_TRUE(nothing->counting());

    // Both buttons must be gone before the timers are counted, since each one ticks from its
    // creation, even while it is not counting down.
    refused.reset();
    nothing.reset();
    EXPECT_EQ(clock.activeTimers(), 0) << "disposal cancels the timer";
}

// ---- the agreement row -----------------------------------------------------------------------

class AgreementTest : public ControlsTest
{
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        Settings::shutdown();
        test::awaitTask(
            Settings::initAppData(dir.filePath(QStringLiteral("prefs.json")), std::make_shared<MemorySecureStore>()));
        // From here addresses go to a fake that only records them, so no browser is started. One
        // of the two addresses set below is a web address and the other is not, to show both
        // outcomes.
        Platform<UrlOpener>::set(opener);
        config.privacyAgreement = QStringLiteral("https://example.invalid/privacy");
        config.userAgreement = QStringLiteral("javascript:alert(1)");
    }
    void TearDown() override
    {
        // The opener is a global setting and would otherwise outlast this test, so it is taken out
        // before the base fixture is torn down.
        Platform<UrlOpener>::set(nullptr);
        Settings::shutdown();
        ControlsTest::TearDown();
    }
    // Sends a press and a release to the middle of the widget, because a label has no click
    // method. On release the button is no longer among those held down, as with a real mouse.
    static void tap(QWidget *w)
    {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        const QPointF global = w->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
        test::turn();
    }
    QTemporaryDir dir;
    AppConfigData config;
    std::shared_ptr<FakeUrlOpener> opener = std::make_shared<FakeUrlOpener>();
};

TEST_F(AgreementTest, ShowsTheStoredTickTurnsItOverAndOpensOnlyWebAddresses)
{
    // Stored before the row is made, as the row takes its first state from the preference.
    test::awaitTask(Settings::isAgreePrivateAgreement(true));
    PrivacyAgreementWidget row(config, window.get());
    row.show();
    test::turn();
    EXPECT_TRUE(row.agreed());
    EXPECT_TRUE(row.checkBox()->isChecked());

    auto *text = row.findChild<QLabel *>(QStringLiteral("agreeText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("同意并且阅读："));
    tap(text); // the row's text turns the tick over
    EXPECT_FALSE(row.agreed());
    EXPECT_FALSE(row.checkBox()->isChecked());
    // The tick changes at once but is saved in the background, so a few turns pass before the
    // stored value is read.
    test::turn(5);
    EXPECT_FALSE(Settings::isAgreePrivateAgreement());

    row.checkBox()->click();
    EXPECT_TRUE(row.agreed());
    test::turn(5);
    EXPECT_TRUE(Settings::isAgreePrivateAgreement());

    row.privacyButton()->click();
    EXPECT_TRUE(row.agreed()) << "a link leaves the tick alone";
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened[0], QUrl(config.privacyAgreement));
    row.userButton()->click(); // not a web address: nothing opens
    EXPECT_EQ(opener->opened.size(), 1);

    struct Case {
        const char *address;
        bool opens;
    };
    const Case cases[] = {{"http://a.example/x", true},
                          {"HTTPS://a.example/", true},
                          {"file:///etc/passwd", false},
                          {"mailto:a@b.c", false},
                          {"", false},
                          {"https:///nohost", false},
                          {"/usr/bin/xterm", false},
                          {"smb://host/share", false}};
    for (const auto &c : cases)
        EXPECT_EQ(PrivacyAgreementWidget::openAgreement(QString::fromUtf8(c.address)), c.opens) << c.address;
}

TEST_F(AgreementTest, UnsetPreferenceReadsAsNotAgreed)
{
    // Nothing has been stored in this test's new settings file, so the row must start without the
    // tick: consent is not assumed.
    PrivacyAgreementWidget row(config, window.get());
    EXPECT_FALSE(row.agreed());
    EXPECT_EQ(row.privacyButton()->text(), QStringLiteral("隐私协议"));
    EXPECT_EQ(row.userButton()->text(), QStringLiteral("用户协议"));
}

} // namespace
