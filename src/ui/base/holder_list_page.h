// A screen that shows the rows of one paged holder as the holder publishes them, under a default
// header with a title: each build watches the holder and shows its paging; the first page is the
// holder's refresh(), the next its loadMore(). The screen makes its list (makeModelList) and
// handles taps.
//
//   class MySharePage : public HolderListPage<ShareLinkListModel, shares::ShareCloudFileListNotifier> {
//       MySharePage() : HolderListPage(shareCloudFileStateProvider, u"我的分享"_s) { }
//       QWidget *makeList(PullToRefreshList *&pull) override;
//   };
#pragma once

#include "framework/state.h"
#include "ui/header/default_appbar.h"
#include "widget/keyed_list_page.h"

namespace qv {

template <class Model, class Holder> class HolderListPage : public KeyedListPage<Model>
{
protected:
    HolderListPage(const StateNotifierProvider<Holder> &rows, QString title, QWidget *parent,
                   ProviderContainer *container)
        : KeyedListPage<Model>(parent, container), m_rows(rows), m_title(std::move(title))
    {
    }

    Holder &holder() { return this->container().notifier(m_rows); }

    void buildWidget(BuildContext &context, WidgetRef &ref) override
    {
        const auto rows = ref.watch(m_rows);
        const Holder &held = ref.notifier(m_rows);
        this->buildPage(context, {.loading = held.loading, .noMore = held.noMore, .empty = rows.isEmpty()});
        this->m_model->setList(rows, false);
    }
    QWidget *makeHeader() override { return defaultAppbar(this, m_title, {.isNeedBack = true}); }
    QCoro::Task<RefreshResult> fetchFirst() override { return holder().refresh(); }
    QCoro::Task<RefreshResult> fetchNext() override { return holder().loadMore(); }

private:
    const StateNotifierProvider<Holder> &m_rows;
    QString m_title;
};

} // namespace qv
