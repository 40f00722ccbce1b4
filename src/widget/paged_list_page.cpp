#include "widget/paged_list_page.h"

#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/pull_to_refresh.h"
#include "widget/placeholder_widgets.h"

#include <QVBoxLayout>

namespace qv {

PagedListPage::PagedListPage(QWidget *parent, ProviderContainer *container) : BaseStateWidget(parent, container) { }

int PagedListPage::shownState() const
{
    if (!m_pull)
        return 0;
    QWidget *shown = m_pull->placeholder();
    return shown == m_loading ? 0 : shown == m_empty ? 1 : 2;
}

QWidget *PagedListPage::makeEmpty()
{
    return new EmptyDataWidget;
}

void PagedListPage::reload()
{
    // A reload shows the loading placeholder again while its holder says so.
    m_firstPageFailed = false;
    spawn(refreshed(QPointer<RefreshController>(), false));
}

void PagedListPage::buildPage(BuildContext &context, const Paging &paging)
{
    m_refresh = context.useRefreshController();
    // Effects run inside this page's own build.
    context.useEffect([this] {
        startLoading();
        return std::function<void()>();
    });
    if (!m_pull) {
        auto *column = context.layout<QVBoxLayout>();
        column->setSpacing(headerSpacing());
        m_header = makeHeader();
        if (m_header)
            column->addWidget(m_header);
        column->addWidget(makeList(m_pull), 1);
        // The placeholders stand in the rows' place, inside the pull area: an empty or failed list
        // is pulled to try again like any other.
        m_loading = new LoadingWidget(false, {}, {}, m_pull);
        m_loading->setObjectName(QStringLiteral("loading"));
        m_pull->addPlaceholder(m_loading);
        m_empty = makeEmpty();
        if (m_empty->objectName().isEmpty())
            m_empty->setObjectName(QStringLiteral("empty"));
        m_pull->addPlaceholder(m_empty);
        m_pull->setController(m_refresh);
    }
    showPaging(paging);
}

void PagedListPage::showPaging(const Paging &paging)
{
    if (!m_pull)
        return;
    m_paging = paging;
    // After a first page without a reply nothing more is on its way: a holder still saying
    // "loading" holds nothing to show.
    if (paging.loading)
        m_pull->showPlaceholder(m_firstPageFailed ? m_empty : m_loading);
    else
        m_pull->showPlaceholder(paging.empty ? m_empty : nullptr);
    // The header is touched only when the page hides it or brings it back.
    if (m_header && showsHeader() != m_headerShown) {
        m_headerShown = !m_headerShown;
        m_header->setVisible(m_headerShown);
    }
    // The pull list is the page's own child: its callbacks never outlive the page. A waiting page
    // has nothing to pull for.
    const bool pulls = offersPulls() && showsHeader();
    if (pulls)
        m_pull->setOnRefresh([this] { spawn(refreshed(QPointer<RefreshController>(m_refresh), true)); });
    else
        m_pull->setOnRefresh({});
    // Pulling up is offered only while more may come.
    if (!pulls || paging.noMore) {
        m_pull->setOnLoad({});
        return;
    }
    m_pull->setOnLoad([this] { spawn(loaded(QPointer<RefreshController>(m_refresh))); });
}

void PagedListPage::firstPageEnded(RefreshResult result)
{
    if (result == RefreshResult::fail) {
        m_firstPageFailed = true;
        AppUtils::toast(this, QStringLiteral("网络异常"));
    } else if (result != RefreshResult::none) {
        m_firstPageFailed = false; // none: a newer request decides
    }
    showPaging(m_paging);
}

GuardedTask<> PagedListPage::refreshed(QPointer<RefreshController> controller, bool pulled)
{
    // The controller is one of the page's hooks: it goes with the page.
    if (pulled && pullTakenOver()) {
        if (controller)
            controller->finishRefresh(RefreshResult::none);
        co_return;
    }
    // After a failed first page a pull asks for it again, whatever a pull asks otherwise.
    QCoro::Task<RefreshResult> fetch = pulled && !m_firstPageFailed ? pullRefresh() : fetchFirst();
    const RefreshResult result = co_await std::move(fetch);
    if (controller)
        controller->finishRefresh(result);
    // A pull that failed over rows keeps them: its header tells the failure, and the list stays
    // what it was (no toast, and the next pull asks as pulls do).
    if (!(pulled && result == RefreshResult::fail && !m_paging.empty))
        firstPageEnded(result);
    markNeedsBuild();
}

GuardedTask<> PagedListPage::loaded(QPointer<RefreshController> controller)
{
    QCoro::Task<RefreshResult> fetch = fetchNext();
    const RefreshResult result = co_await std::move(fetch);
    if (controller)
        controller->finishLoad(result);
    markNeedsBuild();
}

} // namespace qv
