// The share matcher against devservice (clipboard texts and replies → request, prompt, clipboard
// after), the percent decoder, the Markdown page's links and images.
#include "ui/home/share_clipboard.h"
#include "ui/notice/md_page.h"

#include "build_config.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/overlay_layer.h"
#include "http/app_http.h"
#include "http/http_client_provider.h"
#include "i18n/my_i18n.h"
#include "platform/desktop_services.h"
#include "router/app_router.h"
#include "utils/data_config.h"

#include "await_task.h"
#include "dev_service_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Delivers posted events and then runs what the event loop has ready, n times over, because
// handling one event may post another. It does not wait for anything still to come, so a reply
// over the socket needs awaitTask or qWaitFor instead.
void turn(int n = 3)
{
    for (int i = 0; i < n; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The record a successful answer carries. Its title is what the fixture's showShare adds to shown,
// so a test that compares shown compares it with this title.
const Json kShare = Json{{"cloudFileId", "9"}, {"url", "QV_abc"}, {"title", "电影.mkv"}, {"nickname", "小王"}};

// Builds the service's reply envelope. Without data the field is JSON null, so answer(200) is a
// success with no record in it. The message for 2401 is the text the password test expects to find
// in the prompt.
Json answer(int code, Json data = nullptr)
{
    return Json{{"code", code}, {"msg", code == 2401 ? "请输入分享密码" : "msg"}, {"data", std::move(data)}};
}

// Runs the matcher against devservice with both of its dialogs replaced by recorders. check() puts
// a text on the fake clipboard and runs one check; the request it causes is read back with sent(),
// the dialogs from shown and prompts, and the final clipboard from the fake.
class ShareClipboardTest : public DevServiceTest
{
protected:
    void SetUp() override
    {
        // The base comes first because the container below is built with the address of its
        // http().
        DevServiceTest::SetUp();
        AppHttp::registerJsonFactories();
        // The expected prompt title is Chinese, so the locale is fixed rather than taken from the
        // machine.
        MyI18n::translations().setLocale(QStringLiteral("zh"));
        Platform<Clipboard>::set(clipboard);
        container =
            std::make_unique<ProviderContainer>(std::vector<Override>{httpClientProvider.overrideWithValue(&http())});
        scope = std::make_unique<ProviderScope>(*container);
        window = std::make_unique<QWidget>();
        window->show();
        setRootWindow(window.get());
        // Stands in for the share dialog: it records the title and, while holdDialog is true,
        // keeps the check under way by looking again every 5 ms. It uses members of the fixture,
        // so no check may outlive them.
        matcher.showShare = [this](QWidget *, ShareCloudFile share) -> QCoro::Task<void> {
            shown.append(share.title);
            while (holdDialog)
                co_await Platform<Clock>::get().delay(std::chrono::milliseconds(5));
        };
        // Stands in for the password prompt and records title, message and the first field's
        // maximum length, joined by '|'. With promptAnswer unset it returns nullopt, which the
        // matcher sees as a cancelled prompt.
        matcher.prompt = [this](QWidget *, TextInputOptions options) -> QCoro::Task<std::optional<QStringList>> {
            prompts.append(options.title + QLatin1Char('|') + options.message + QLatin1Char('|')
                           + QString::number(options.textFields.value(0).maxLength));
            if (!promptAnswer)
                co_return std::nullopt;
            // The reply for the second request has to be in place before the password is returned,
            // since the matcher asks again as soon as it has it.
            answerWith(answer(200, kShare));
            co_return QStringList{*promptAnswer};
        };
    }
    // Takes things down roughly in the reverse order of SetUp. The container goes before the base
    // because it holds the address of the base's HTTP client.
    void TearDown() override
    {
        // A check still showing its dialog ends before the fixture it runs on goes.
        holdDialog = false;
        // An EXPECT and not an ASSERT: after a timeout the rest of the cleanup still has to run,
        // and an ASSERT would leave the function here.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !matcher.isChecking(); }, 30000));
        window.reset();
        setRootWindow(nullptr);
        abandonInFlight();
        scope.reset();
        container.reset();
        Platform<Clipboard>::set(nullptr);
        // The list is reached through a free function and outlives the fixture, so a code added by
        // one test would otherwise still count as the user's own in the next.
        shareCodeList().clear();
        DevServiceTest::TearDown();
    }

    // Uses the NotJson fault as a way to return a body of the test's choosing; the body given here
    // is in fact valid JSON. times is the number of requests to be answered this way.
    void answerWith(const Json &reply, int times = 1)
    {
        dev::Fault f;
        f.kind = dev::Fault::NotJson;
        f.body = reply.dump();
        f.times = times;
        service().setFault(f);
    }

    // The bodies of the share requests logged so far, in the order of the log. Requests to other
    // endpoints are left out, so the size counts only what the matcher asked. The cast is there
    // because service() is called from a const method.
    std::vector<Json> sent() const
    {
        std::vector<Json> out;
        for (const auto &r :
             const_cast<ShareClipboardTest *>(this)->service().requestsTo("/cloudFile/shareCloudFile/operation"))
            out.push_back(r.json());
        return out;
    }

    // Returns only when the whole check is over, dialogs included, so results can be compared
    // right after it. With holdDialog true it would not come back; a test that holds the dialog
    // has to spawn the check.
    void check(const QString &text)
    {
        clipboard->setText(text);
        awaitTask(matcher.listenerClipboard(window.get()));
    }

    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<QWidget> window;
    // One matcher serves all checks of a test, which the tests about remembered texts and
    // overlapping checks depend on.
    ShareClipboard matcher;
    QStringList shown;
    QStringList prompts;
    std::optional<QString> promptAnswer;
    bool holdDialog = false;
};

// Each row is one clipboard text with the reply it gets. In the first, the code ends at the space,
// giving "Ab_9-x", and the password follows the ASCII colon. "abcdef" is cut to "abcd", and a
// full-width colon gives an empty password. The clipboard is emptied after 200 and after 2401,
// even when the prompt is cancelled, but keeps its text after 404.
TEST_F(ShareClipboardTest, ClipboardTextsAndReplies)
{
    const QString link = ShareClipboard::shareAddress();
    struct Case {
        const char *name;
        QString text;
        // code and password are compared only when this is set; rows without a reply leave them
        // empty.
        std::optional<Json> reply; // none: no request expected
        const char *code;
        const char *password;
        int dialogs;
        int promptsShown;
        bool clipboardEmptied;
    };
    // The texts all differ, so a refusal in one row cannot keep a later row from sending. The
    // look-alike host has each '.' replaced by 'x': a pattern that took the dots as "any
    // character" would accept it and send a request.
    const Case cases[] = {
        {"link and password", link + QStringLiteral("Ab_9-x 口令:wxyz"), answer(200, kShare), "Ab_9-x", "wxyz", 1, 0,
         true},
        {"code, first four of six", QStringLiteral("QV_a1c 口令:abcdef"), answer(200, kShare), "QV_a1c", "abcd", 1, 0,
         true},
        {"full-width colon: no password", QStringLiteral("QV_a1c 口令：abcd"), answer(200, kShare), "QV_a1c", "", 1, 0,
         true},
        {"link and code: the link's", link + QStringLiteral("L1 QV_c2"), answer(200, kShare), "L1", "", 1, 0, true},
        {"password needed, cancelled", QStringLiteral("QV_p1"), answer(2401), "QV_p1", "", 0, 1, true},
        {"another code: text kept", QStringLiteral("QV_gone"), answer(404), "QV_gone", "", 0, 0, false},
        {"200 without a record", QStringLiteral("QV_e1"), answer(200), "QV_e1", "", 0, 0, true},
        {"QV_ and no code character", QStringLiteral("QV_ hello"), std::nullopt, "", "", 0, 0, false},
        {"a magnet link", QStringLiteral("magnet:?xt=urn:btih:1"), std::nullopt, "", "", 0, 0, false},
        {"a look-alike host",
         QStringLiteral("https://") + QString::fromUtf8(build::kWebHost).replace(QLatin1Char('.'), QLatin1Char('x'))
             + QStringLiteral("/s/zz"),
         std::nullopt, "", "", 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Log and recorders start empty in each row, so the counts below belong to that row alone.
        service().clearLog();
        shown.clear();
        prompts.clear();
        if (c.reply)
            answerWith(*c.reply);
        check(c.text);
        const auto requests = sent();
        if (!c.reply) {
            EXPECT_TRUE(requests.empty());
        } else {
            // Stops the test before requests[0] is read from an empty list.
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0]["operationType"], 3);
            EXPECT_EQ(requests[0]["data"], c.code);
            EXPECT_EQ(requests[0]["other"]["password"], c.password);
        }
        EXPECT_EQ(shown.size(), c.dialogs);
        EXPECT_EQ(prompts.size(), c.promptsShown);
        EXPECT_EQ(clipboard->text(), c.clipboardEmptied ? QString() : c.text);
        // A reply that a row did not use up must not answer the next row's request.
        service().clearFault();
    }
}

TEST_F(ShareClipboardTest, PasswordPromptAsksAgainWithTheEnteredText)
{
    promptAnswer = QStringLiteral("wxyz");
    answerWith(answer(2401));
    check(QStringLiteral("QV_pw"));
    ASSERT_EQ(prompts.size(), 1);
    // The middle part is the message of the 2401 reply, passed through to the prompt. The 4 at the
    // end is the field's maximum length, the same length to which a password in the clipboard text
    // is cut.
    EXPECT_EQ(prompts[0], QStringLiteral("需要分享密码才能查看当前内容|请输入分享密码|4"));
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["other"]["password"], "wxyz");
    EXPECT_EQ(shown, QStringList{QStringLiteral("电影.mkv")});
}

TEST_F(ShareClipboardTest, RefusedTextIsNotSentAgainAndOwnCodesNever)
{
    // More replies than the test should need, so that a repeated request would also get a 404 and
    // show up only in the count.
    answerWith(answer(404), 5);
    check(QStringLiteral("QV_gone"));
    check(QStringLiteral("QV_gone"));
    EXPECT_EQ(sent().size(), 1u);

    // A code in this list is skipped before any request: the total stays at 1 and the clipboard
    // keeps its text.
    shareCodeList().append(QStringLiteral("QV_mine"));
    check(QStringLiteral("QV_mine"));
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_EQ(clipboard->text(), QStringLiteral("QV_mine"));
}

// Fills the memory of refused texts one past its limit. With a limit of 3, QV_r0 to QV_r3 make 4
// requests and push out QV_r0; QV_r3 and QV_r1 are then skipped, and QV_r0 is sent as the fifth.
TEST_F(ShareClipboardTest, OnlyTheLatestRefusedTextsAreRemembered)
{
    const qsizetype kept = ShareClipboard::kRefusedKept;
    // kept + 1 replies for the loop, one for the return of QV_r0, and one to spare.
    answerWith(answer(404), int(kept) + 3);
    for (qsizetype i = 0; i <= kept; ++i)
        check(QStringLiteral("QV_r%1").arg(i));
    ASSERT_EQ(sent().size(), std::size_t(kept + 1));
    check(QStringLiteral("QV_r%1").arg(kept));
    // The oldest text still remembered. It has to be checked before QV_r0, whose new refusal takes
    // up a place again.
    check(QStringLiteral("QV_r1"));
    EXPECT_EQ(sent().size(), std::size_t(kept + 1)) << "the latest refused texts are not sent again";
    check(QStringLiteral("QV_r0"));
    ASSERT_EQ(sent().size(), std::size_t(kept + 2)) << "the oldest one was forgotten";
    EXPECT_EQ(sent().back()["data"], "QV_r0");
}

// A 502 is no verdict on the code. The text stays on the clipboard and is not remembered as
// refused, so the same text is sent again at the next check and then shows the share.
TEST_F(ShareClipboardTest, NoReplyKeepsTheTextForTheNextCheck)
{
    dev::Fault f;
    f.kind = dev::Fault::HttpStatus;
    f.code = 502;
    f.times = 1;
    service().setFault(f);
    check(QStringLiteral("QV_net"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("QV_net"));
    answerWith(answer(200, kShare));
    check(QStringLiteral("QV_net"));
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(ShareClipboardTest, OneCheckAtATime)
{
    holdDialog = true;
    // Enough replies for a second request as well, so that only the count tells whether one was
    // sent.
    answerWith(answer(200, kShare), 3);
    clipboard->setText(QStringLiteral("QV_twice"));
    // Spawned and not awaited: the check cannot end while holdDialog is true.
    spawn(matcher.listenerClipboard(window.get()));
    // An entry in shown means that the first check has its reply and is now inside the dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 30000));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(matcher.isChecking());
    // A successful reply empties the clipboard, so the text is set again; otherwise the second
    // check could be skipped merely for finding nothing to match.
    clipboard->setText(QStringLiteral("QV_twice"));
    awaitTask(matcher.listenerClipboard(window.get()));
    EXPECT_EQ(sent().size(), 1u) << "the second check is skipped while the first shows its dialog";
    // Lets the first check finish; TearDown waits until it has.
    holdDialog = false;
}

// ---- Markdown ----

TEST(MarkdownDecoder, StrictPercentDecoding)
{
    struct Case {
        const char *in;
        std::optional<QString> out;
    };
    const Case cases[] = {
        {"copy://%E4%BD%A0%E5%A5%BD", QStringLiteral("你好")},
        {"copy://a+b%20c", QStringLiteral("a+b c")},
        {"copy://x%2", std::nullopt},
        {"copy://x%zz", std::nullopt},
        {"copy://%FF%FE", std::nullopt}, // not UTF-8
        {"copy://copy://ab", QStringLiteral("ab")},
        {"copy://", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(MDO::instance().cutCopy(QString::fromUtf8(c.in)), c.out);
    }
    EXPECT_EQ(MDO::instance().cutShare(QStringLiteral("share://%E4%BD%A0")), QStringLiteral("你"));
}

TEST(MarkdownImages, AddressesAsTheRulesRead)
{
    using K = MarkdownImage::Kind;
    struct Case {
        const char *address;
        K kind;
        const char *location;
        QSize size;
    };
    // An asset's location loses its query, while a web address keeps it whole and the size is read
    // from it as well. A width without a height gets height 30. A width that is no number, or a
    // path that climbs with "..", makes the address bad.
    const Case cases[] = {
        {"resource://assets/svg/smile.svg?width=120", K::asset, "assets/svg/smile.svg", QSize(120, 30)},
        {"https://h/a.png?width=10&height=20", K::web, "https://h/a.png?width=10&height=20", QSize(10, 20)},
        {"other:assets/svg/smile.svg", K::asset, "assets/svg/smile.svg", QSize(50, 50)},
        {"resource://assets/a.png?width=x", K::bad, "", QSize()},
        {"resource://assets/../../etc/passwd", K::bad, "", QSize()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        const MarkdownImage m = MarkdownImage::from(QString::fromLatin1(c.address));
        EXPECT_EQ(m.kind, c.kind);
        // For a bad address only the kind is checked; its location and size are not part of what
        // is tested.
        if (c.kind != K::bad) {
            EXPECT_EQ(m.location, QString::fromLatin1(c.location));
            EXPECT_EQ(m.size, c.size);
        }
    }
}

// The pictures the page shows keep the size their links give: a "resource" picture fills the
// width and keeps the height asked (30 when none is), any other scheme shows 50 x 50.
TEST(MarkdownImages, PicturesTakeTheSizeOfTheirLinks)
{
    MarkdownView view;
    struct Case {
        const char *address;
        QSize shown;
    } const cases[] = {
        {"resource://assets/svg/smile.svg?width=120", QSize(120, 30)},
        {"resource://assets/svg/smile.svg?width=40&height=80", QSize(40, 80)},
        {"resource://assets/images/vresion_db.png?width=100&height=20", QSize(100, 20)},
        {"other:assets/svg/smile.svg", QSize(50, 50)},
        {"other:assets/images/vresion_db.png", QSize(50, 50)}, // a wide picture too
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        // Asks the view for the picture directly, so the test needs neither a shown window nor a
        // layout. The rows cover both SVG and PNG files.
        const QVariant picture = view.loadResource(QTextDocument::ImageResource, QUrl(QString::fromLatin1(c.address)));
        ASSERT_TRUE(picture.canConvert<QImage>());
        EXPECT_EQ(picture.value<QImage>().size(), c.shown);
    }
}

// Shows the page over a router with two plain routes and drives it through onLink(). What a link
// did is read from four places: the fake clipboard, the toast, the fake URL opener and the
// router's location.
class MDPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MyI18n::translations().setLocale(QStringLiteral("zh"));
        Platform<Clipboard>::set(clipboard);
        Platform<UrlOpener>::set(opener);
        RouterConfig c;
        c.initialLocation = QStringLiteral("/start");
        // The builders capture p by value. It points to a string literal, so it is still valid
        // when a route is built after the loop.
        for (const char *p : {"/start", "/myShare"})
            c.routes.push_back(RouteNode::go(QString::fromLatin1(p), [p](const RouteState &) {
                auto *l = new QLabel(QString::fromLatin1(p));
                l->setObjectName(QString::fromLatin1(p));
                return static_cast<QWidget *>(l);
            }));
        router = std::make_shared<GoRouter>(std::move(c));
        // The fetch seam goes through the member fetchActivity at each call, so a test can replace
        // that function after SetUp and the page picks it up.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            rootRouter.overrideWithValue(router),
            fetchActivityDataSeam.overrideWithValue([this](QString url) { return fetchActivity(std::move(url)); })});
        scope = std::make_unique<ProviderScope>(*container);
        window = std::make_unique<QWidget>();
        window->resize(600, 500);
        auto *l = new QVBoxLayout(window.get());
        l->addWidget(router->view());
        setRootWindow(window.get());
        window->show();
        page = new MDPage(QStringLiteral("# 标题\n\n[复制](copy://%E4%BD%A0+)"), QStringLiteral("活动"));
        spawn(router->view()->pushRouted(page, PageTransition::none));
        turn();
    }
    void TearDown() override
    {
        window.reset();
        setRootWindow(nullptr);
        scope.reset();
        container.reset();
        Platform<Clipboard>::set(nullptr);
        Platform<UrlOpener>::set(nullptr);
    }
    // Text of the toast now showing, or an empty string when there is no host or nothing shows, so
    // "no toast" can be compared like any other text.
    QString snack() const
    {
        auto *host = SnackBarHost::of(window.get(), false);
        return host && host->isShowing() ? host->currentText() : QString();
    }

    // Declared before useClock, which refers to it and must be destroyed first.
    FakeClock clock;
    ClockOverride useClock{clock};
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeUrlOpener> opener = std::make_shared<FakeUrlOpener>();
    std::shared_ptr<GoRouter> router;
    // What the page's "request" links fetch: nothing unless a test answers.
    std::function<QCoro::Task<std::optional<QString>>(QString)> fetchActivity =
        [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<QWidget> window;
    // Becomes null once the page is deleted, which the test of the close link relies on.
    QPointer<MDPage> page;
};

// Each row is a link and its whole effect, including what must not happen. skip_outer=1 opens an
// https address outside and wins over skip_interior, but does nothing for file: or an app's own
// scheme. skip_page moves the router only when a page is named.
TEST_F(MDPageTest, LinksDoOnlyWhatTheirTargetSays)
{
    struct Case {
        const char *target;
        const char *clipboard; // after; "-": unchanged
        const char *toast;
        const char *opened; // the address opened outside, "" none
        const char *location; // the router's location after
    };
    const Case cases[] = {
        {"copy://%E4%BD%A0%E5%A5%BD+", "你好+", "复制成功", "", "/start"},
        {"copy://%E4", "-", "", "", "/start"},
        {"https://h/p?skip_outer=1&skip_interior=skip_page&page=/myShare", "-", "",
         "https://h/p?skip_outer=1&skip_interior=skip_page&page=/myShare", "/start"},
        {"file:///etc/passwd?skip_outer=1", "-", "", "", "/start"},
        {"myapp://run?skip_outer=1", "-", "", "", "/start"},
        {"https://h/p?skip_interior=other", "-", "", "", "/start"},
        {"https://h/p?skip_interior=skip_page", "-", "", "", "/start"},
        {"https://h/p?skip_interior=skip_page&page=/myShare", "-", "", "", "/myShare"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        // Every row starts from the same state: a row may have moved the router, filled the
        // clipboard, opened an address or left a toast. "before" makes an untouched clipboard
        // recognisable.
        router->go(QStringLiteral("/start"));
        clipboard->setText(QStringLiteral("before"));
        opener->opened.clear();
        if (auto *host = SnackBarHost::of(window.get(), false))
            host->hideCurrentSnackBar();
        turn();
        page->onLink(QString::fromUtf8(c.target));
        turn();
        EXPECT_EQ(clipboard->text(),
                  QString::fromUtf8(c.clipboard) == QLatin1String("-") ? QStringLiteral("before")
                                                                       : QString::fromUtf8(c.clipboard));
        EXPECT_EQ(snack(), QString::fromUtf8(c.toast));
        EXPECT_EQ(opener->opened.isEmpty() ? QString() : opener->opened.first().toString(),
                  QString::fromUtf8(c.opened));
        EXPECT_EQ(router->location(), QString::fromUtf8(c.location));
    }
}

TEST_F(MDPageTest, RequestLinkReplacesTheTextOrToasts)
{
    // The fetcher reads this at each call, so one function first fails with nullopt and later
    // returns a text.
    std::optional<QString> next;
    fetchActivity = [&next](QString) -> QCoro::Task<std::optional<QString>> { co_return next; };
    page->onLink(QStringLiteral("https://h/a?skip_interior=request"));
    turn();
    EXPECT_EQ(snack(), QStringLiteral("request fail"));
    EXPECT_TRUE(page->currentText().startsWith(QStringLiteral("# 标题")));
    next = QStringLiteral("**新的**");
    page->onLink(QStringLiteral("https://h/a?skip_interior=request"));
    turn();
    EXPECT_EQ(page->currentText(), QStringLiteral("**新的**"));
    // currentText() is the Markdown source with its asterisks; the view's plain text holds only
    // the words.
    EXPECT_TRUE(page->view()->toPlainText().contains(QStringLiteral("新的")));
}

TEST_F(MDPageTest, CloseLinkPopsThePage)
{
    page->onLink(QStringLiteral("close"));
    turn();
    // Either outcome counts as closed: the page is already deleted, or it is still there but
    // hidden.
    EXPECT_TRUE(!page || !page->isVisible());
}

TEST_F(MDPageTest, ImagesFromOurAssetsOnlyAndAltTextOnFailure)
{
    auto *view = page->view();
    // Each picture has its own alt text, so the plain text tells which ones failed: a file:
    // address, a missing asset and a width that is no number.
    view->setMarkdownText(QStringLiteral("![笑](resource://assets/svg/smile.svg?width=120)\n\n"
                                         "![密码](file:///etc/passwd)\n\n![无](resource://assets/none.png)\n\n"
                                         "![宽](resource://assets/svg/smile.svg?width=wide)"));
    // Layout and painting come before the text is read, so that the view has had to ask for its
    // pictures.
    view->resize(500, 400);
    view->document()->adjustSize();
    view->viewport()->repaint();
    turn();
    const QString text = view->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("密码"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("无"))) << "a missing asset";
    EXPECT_TRUE(text.contains(QStringLiteral("宽"))) << "a width that is no number";
    EXPECT_FALSE(text.contains(QStringLiteral("笑"))) << "the asset that exists shows as a picture";
    const QVariant smile = view->loadResource(QTextDocument::ImageResource,
                                              QUrl(QStringLiteral("resource://assets/svg/smile.svg?width=120")));
    ASSERT_TRUE(smile.canConvert<QImage>());
    EXPECT_EQ(smile.value<QImage>().width(), 120);
    // Resource types other than images are asked for too: a style sheet from a file: address must
    // give an invalid value.
    EXPECT_FALSE(
        view->loadResource(QTextDocument::StyleSheetResource, QUrl(QStringLiteral("file:///etc/hostname"))).isValid());
}

} // namespace
