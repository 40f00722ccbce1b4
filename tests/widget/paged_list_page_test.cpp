// The paged-list scaffold with replies the test lets through: the first page is asked once,
// after the first build; placeholders and the pull-up follow the paging; each pull reports its
// result; a reply that comes after the page has gone touches nothing; a waiting page hides its
// header.
#include "../framework_ui/fixture.h"
#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "i18n/localization.h"
#include "framework/ui/pull_to_refresh.h"
#include "widget/paged_list_page.h"

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QStringListModel>

#include <memory>

using namespace qv;

namespace {

// Holds replies until the test answers them.
class Gate : public QObject
{
    Q_OBJECT
public:
    int asked = 0;
    void answer(RefreshResult r)
    {
        m_result = r;
        Q_EMIT answered();
    }
    QCoro::Task<RefreshResult> wait()
    {
        ++asked;
        co_await qCoro(this, &Gate::answered);
        co_return m_result;
    }

Q_SIGNALS:
    void answered();

private:
    RefreshResult m_result = RefreshResult::none;
};

class FakePage : public PagedListPage
{
public:
    FakePage(Gate *first, Gate *next, Gate *pulled, QWidget *parent)
        : PagedListPage(parent), m_first(first), m_next(next), m_pulled(pulled)
    {
    }
    using Paging = PagedListPage::Paging;
    Paging paging{.loading = true};
    bool pulls = true;
    bool withHeader = false; // read at the first build
    bool header = true;

protected:
    void buildWidget(BuildContext &context, WidgetRef &) override { buildPage(context, paging); }
    QWidget *makeHeader() override
    {
        if (!withHeader)
            return nullptr;
        auto *label = new QLabel(QStringLiteral("header"));
        label->setObjectName(QStringLiteral("header"));
        return label;
    }
    QWidget *makeList(PullToRefreshList *&pull) override
    {
        pull = new PullToRefreshList;
        pull->setAnimated(false);
        pull->setModel(new QStringListModel(QStringList{QStringLiteral("a")}, pull));
        return pull;
    }
    QCoro::Task<RefreshResult> fetchFirst() override { return m_first->wait(); }
    QCoro::Task<RefreshResult> fetchNext() override { return m_next->wait(); }
    QCoro::Task<RefreshResult> pullRefresh() override { return m_pulled->wait(); }
    bool offersPulls() const override { return pulls; }
    bool showsHeader() const override { return header; }

private:
    Gate *m_first;
    Gate *m_next;
    Gate *m_pulled;
};

class PagedListPageTest : public test::UiFixture
{
protected:
    FakePage *show()
    {
        auto *page = new FakePage(&first, &next, &pulled, window.get());
        page->resize(window->size());
        page->show();
        test::turn();
        return page;
    }
    void rebuild(FakePage *page, FakePage::Paging paging)
    {
        page->paging = paging;
        page->markNeedsBuild();
        test::turn();
    }
    Gate first;
    Gate next;
    Gate pulled;
};

TEST_F(PagedListPageTest, FirstPageIsAskedOnceAfterTheFirstBuild)
{
    FakePage *page = show();
    EXPECT_EQ(first.asked, 1);
    EXPECT_EQ(page->shownState(), 0);
    const int builds = page->buildCount();
    rebuild(page, {.loading = true});
    rebuild(page, {.loading = true});
    EXPECT_GT(page->buildCount(), builds);
    EXPECT_EQ(first.asked, 1) << "a build starts no request";
    // The reply builds the page again, which then shows what its holder says.
    page->paging = {.loading = false, .empty = false};
    first.answer(RefreshResult::success);
    test::turn();
    EXPECT_EQ(page->shownState(), 2);
    page->reload();
    EXPECT_EQ(first.asked, 2);
    first.answer(RefreshResult::success);
    test::turn();
    delete page;
}

TEST_F(PagedListPageTest, PlaceholdersAndPullUpFollowThePaging)
{
    struct Case {
        const char *name;
        FakePage::Paging paging;
        int shown;
        bool loads;
    } cases[] = {
        {"loading", {.loading = true, .noMore = false, .empty = true}, 0, true},
        {"empty", {.loading = false, .noMore = true, .empty = true}, 1, false},
        {"rows, more to come", {.loading = false, .noMore = false, .empty = false}, 2, true},
        {"rows, no more", {.loading = false, .noMore = true, .empty = false}, 2, false},
    };
    FakePage *page = show();
    first.answer(RefreshResult::success);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        rebuild(page, k.paging);
        EXPECT_EQ(page->shownState(), k.shown);
        const int asked = next.asked;
        page->pull()->startLoad();
        EXPECT_EQ(next.asked, asked + (k.loads ? 1 : 0));
        if (k.loads) {
            next.answer(RefreshResult::success);
            test::turn();
        }
    }
    delete page;
}

TEST_F(PagedListPageTest, EachPullReportsItsResult)
{
    FakePage *page = show();
    first.answer(RefreshResult::success);
    rebuild(page, {.loading = false, .noMore = false, .empty = false});
    page->pull()->startRefresh();
    EXPECT_EQ(pulled.asked, 1);
    EXPECT_EQ(first.asked, 1) << "a pull asks through pullRefresh";
    EXPECT_EQ(page->pull()->headerMode(), IndicatorMode::processing);
    pulled.answer(RefreshResult::fail);
    test::turn();
    EXPECT_EQ(page->pull()->headerMode(), IndicatorMode::processed);

    page->pull()->startLoad();
    ASSERT_EQ(next.asked, 1);
    next.answer(RefreshResult::noMore);
    test::turn();
    EXPECT_TRUE(page->pull()->footerNoMore());
    delete page;
}

// Only a list with nothing to show turns a failure into the failed first page (toast, empty
// placeholder, the next pull asks for the first page); a pull that fails over rows keeps them and
// tells its header alone.
TEST_F(PagedListPageTest, AFailedPullOverRowsTellsOnlyItsHeader)
{
    struct Case {
        const char *name;
        bool pulled; // a pull failed (else the first page)
        bool rows; // rows show when it fails
        bool toast;
        int shown;
        bool retryAsksFirst;
    } cases[] = {
        {"first page, nothing held", false, false, true, 1, true},
        {"first page, rows held", false, true, true, 2, true},
        {"pull over rows", true, true, false, 2, false},
        {"pull over the empty placeholder", true, false, true, 1, true},
    };
    SnackBarHost *toasts = SnackBarHost::of(window.get());
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        while (toasts->isShowing())
            toasts->hideCurrentSnackBar();
        first.asked = pulled.asked = 0;
        FakePage *page = show();
        // What the holder says once its request ended.
        page->paging = {.loading = false, .empty = !k.rows};
        if (k.pulled) {
            first.answer(RefreshResult::success);
            test::turn();
            page->pull()->startRefresh();
            ASSERT_EQ(pulled.asked, 1);
            pulled.answer(RefreshResult::fail);
        } else {
            first.answer(RefreshResult::fail);
        }
        test::turn();
        EXPECT_EQ(toasts->isShowing() ? toasts->currentText() : QString(),
                  k.toast ? QStringLiteral("网络异常") : QString());
        EXPECT_EQ(page->shownState(), k.shown);
        if (k.pulled) {
            auto *header = qobject_cast<ClassicIndicator *>(page->pull()->header());
            ASSERT_TRUE(header);
            EXPECT_EQ(header->text(), Localization::i18n(QStringLiteral("RF"))) << "the header tells the failure";
        }
        // The next pull: the first page again after a failed first page, else a pull as any.
        const int firstAsked = first.asked, pulledAsked = pulled.asked;
        clock.advance(std::chrono::seconds(2)); // the header's result display ends
        page->pull()->startRefresh();
        EXPECT_EQ(first.asked - firstAsked, k.retryAsksFirst ? 1 : 0);
        EXPECT_EQ(pulled.asked - pulledAsked, k.retryAsksFirst ? 0 : 1);
        (k.retryAsksFirst ? first : pulled).answer(RefreshResult::success);
        test::turn();
        delete page;
    }
}

// While the page offers no pulls (its rows are being selected) neither pull asks for anything;
// the build after it offers them again brings both back.
TEST_F(PagedListPageTest, NoPullAsksWhileThePageOffersNone)
{
    FakePage *page = show();
    first.answer(RefreshResult::success);
    page->pulls = false;
    rebuild(page, {.loading = false, .noMore = false, .empty = false});
    page->pull()->startRefresh();
    page->pull()->startLoad();
    EXPECT_EQ(pulled.asked, 0);
    EXPECT_EQ(next.asked, 0);
    EXPECT_EQ(page->pull()->headerMode(), IndicatorMode::inactive) << "the pull lets go at once";

    page->pulls = true;
    rebuild(page, {.loading = false, .noMore = false, .empty = false});
    page->pull()->startRefresh();
    EXPECT_EQ(pulled.asked, 1);
    pulled.answer(RefreshResult::success);
    test::turn();
    page->pull()->startLoad();
    EXPECT_EQ(next.asked, 1);
    next.answer(RefreshResult::success);
    test::turn();
    delete page;
}

// A page waiting for something else shows the loading placeholder alone; its header comes back
// with the build after the wait, and goes again when the page waits again.
TEST_F(PagedListPageTest, AWaitingPageHidesItsHeader)
{
    // Waiting from the first build on: the header never shows before the wait ends.
    auto *page = new FakePage(&first, &next, &pulled, window.get());
    page->withHeader = true;
    page->header = false;
    page->resize(window->size());
    page->show();
    test::turn();
    first.answer(RefreshResult::success);
    auto *header = page->findChild<QLabel *>(QStringLiteral("header"));
    ASSERT_TRUE(header);
    EXPECT_FALSE(header->isVisible());
    EXPECT_EQ(page->shownState(), 0);
    page->header = true;
    rebuild(page, {.loading = false, .noMore = true, .empty = false});
    EXPECT_TRUE(header->isVisible());
    EXPECT_EQ(page->shownState(), 2);
    page->header = false;
    rebuild(page, {.loading = true});
    EXPECT_FALSE(header->isVisible());
    EXPECT_EQ(page->shownState(), 0);
    delete page;
}

TEST_F(PagedListPageTest, ReplyAfterThePageIsGoneTouchesNothing)
{
    FakePage *page = show();
    ASSERT_EQ(first.asked, 1);
    delete page;
    first.answer(RefreshResult::success);
    test::turn();
    SUCCEED();
}

} // namespace

#include "paged_list_page_test.moc"
