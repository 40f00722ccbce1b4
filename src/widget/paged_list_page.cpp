#include "widget/paged_list_page.h"

#include "framework/async.h"
#include "framework/ui/pull_to_refresh.h"
#include "widget/placeholder_widgets.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace qv {

PagedListPage::PagedListPage(QWidget *parent, ProviderContainer *container) : BaseStateWidget(parent, container) { }

int PagedListPage::shownState() const
{
    return m_stack ? m_stack->currentIndex() : 0;
}

QWidget *PagedListPage::makeEmpty()
{
    return new EmptyDataWidget;
}

void PagedListPage::reload()
{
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
    if (!m_stack) {
        auto *column = context.layout<QVBoxLayout>();
        column->setSpacing(headerSpacing());
        m_header = makeHeader();
        if (m_header)
            column->addWidget(m_header);
        m_stack = new QStackedWidget(context.body());
        auto *loading = new LoadingWidget(false, {}, {}, m_stack);
        loading->setObjectName(QStringLiteral("loading"));
        m_stack->addWidget(loading);
        QWidget *empty = makeEmpty();
        if (empty->objectName().isEmpty())
            empty->setObjectName(QStringLiteral("empty"));
        m_stack->addWidget(empty);
        m_stack->addWidget(makeList(m_pull));
        column->addWidget(m_stack, 1);
        m_pull->setController(m_refresh);
    }
    showPaging(paging);
}

void PagedListPage::showPaging(const Paging &paging)
{
    if (!m_stack)
        return;
    m_stack->setCurrentIndex(paging.loading ? 0 : paging.empty ? 1 : 2);
    // The header is touched only when the page hides it or brings it back.
    if (m_header && showsHeader() != m_headerShown) {
        m_headerShown = !m_headerShown;
        m_header->setVisible(m_headerShown);
    }
    // The pull list is the page's own child: its callbacks never outlive the page.
    const bool pulls = offersPulls();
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

GuardedTask<> PagedListPage::refreshed(QPointer<RefreshController> controller, bool pulled)
{
    // The controller is one of the page's hooks: it goes with the page.
    QCoro::Task<RefreshResult> fetch = pulled ? pullRefresh() : fetchFirst();
    const RefreshResult result = co_await std::move(fetch);
    if (controller)
        controller->finishRefresh(result);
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
