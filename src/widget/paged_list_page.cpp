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
    QPointer<PagedListPage> self(this);
    context.useEffect([self] {
        if (self)
            self->startLoading();
        return std::function<void()>();
    });
    if (!m_stack) {
        auto *column = context.layout<QVBoxLayout>();
        column->setSpacing(0);
        if (QWidget *header = makeHeader())
            column->addWidget(header);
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
        m_pull->setOnRefresh([self] {
            if (self)
                spawn(self->refreshed(QPointer<RefreshController>(self->m_refresh), true));
        });
    }
    showPaging(paging);
}

void PagedListPage::showPaging(const Paging &paging)
{
    if (!m_stack)
        return;
    m_stack->setCurrentIndex(paging.loading ? 0 : paging.empty ? 1 : 2);
    // Pulling up is offered only while more may come.
    if (paging.noMore) {
        m_pull->setOnLoad({});
        return;
    }
    QPointer<PagedListPage> self(this);
    m_pull->setOnLoad([self] {
        if (self)
            spawn(self->loaded(QPointer<RefreshController>(self->m_refresh)));
    });
}

QCoro::Task<> PagedListPage::refreshed(QPointer<RefreshController> controller, bool pulled)
{
    QPointer<PagedListPage> self(this);
    QCoro::Task<RefreshResult> fetch = pulled ? pullRefresh() : fetchFirst();
    const RefreshResult result = co_await std::move(fetch);
    if (controller)
        controller->finishRefresh(result);
    if (self)
        self->markNeedsBuild();
}

QCoro::Task<> PagedListPage::loaded(QPointer<RefreshController> controller)
{
    QPointer<PagedListPage> self(this);
    QCoro::Task<RefreshResult> fetch = fetchNext();
    const RefreshResult result = co_await std::move(fetch);
    if (controller)
        controller->finishLoad(result);
    if (self)
        self->markNeedsBuild();
}

} // namespace qv
