// The screen of a paged list: a header over a pull-to-refresh list that shows the loading
// placeholder, the empty placeholder or the rows; pull down to refresh (over a placeholder too),
// pull up for the next page while the holder may have more. The first page is asked for by an
// effect after the first build (buildWidget itself starts nothing); the result of every pull goes
// to the pull controller, and the page builds again once a reply came, since the holders' paging
// flags (loading, noMore) are plain fields.
//
// A first page that got no reply (no connection, a time-out: the fetch ends with fail) toasts
// "网络异常" and ends the loading placeholder: the page shows the rows it holds, or the empty
// placeholder, and the next pull asks for the first page again. A pull that fails while rows show
// keeps them and tells only its header.
//
//   class MySharePage : public PagedListPage {
//       QWidget *makeHeader() override { return defaultAppbar(this, u"我的分享"_s, {.isNeedBack = true}); }
//       QWidget *makeList(PullToRefreshList *&pull) override {            // once: model, delegate, taps
//           pull = new PullToRefreshList;
//           pull->setModel(m_model = new ShareLinkListModel(keyOf, pull));
//           return pull;
//       }
//       QCoro::Task<RefreshResult> fetchFirst() override { return links().refresh(); }
//       QCoro::Task<RefreshResult> fetchNext() override { return links().loadMore(); }
//       void buildWidget(BuildContext &context, WidgetRef &ref) override {
//           const QList<ShareCloudFile> rows = ref.watch(shareCloudFileStateProvider);
//           const auto &holder = ref.notifier(shareCloudFileStateProvider);
//           buildPage(context, {.loading = holder.loading, .noMore = holder.noMore, .empty = rows.isEmpty()});
//           m_model->setList(rows, false);
//       }
//   };
//
// The holders keep the stale-reply rule (a reply to a refresh older than the latest one changes
// nothing), so a pull and a reload may overlap. A page whose rows must hold still for a while
// (rows being selected) turns both pulls off through offersPulls() and builds again when that
// changes. A page that has nothing to show before something else came (its configuration, a
// signed-in user) waits with its header hidden through showsHeader(), showing only the loading
// placeholder meanwhile. A page that asks for its first page itself (not through fetchFirst)
// reports how it ended through firstPageEnded.
#pragma once

#include "framework/guarded_task.h"
#include "framework/refresh_controller.h"
#include "framework/ui/base_state_widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace qv {

class PullToRefreshList;

class PagedListPage : public BaseStateWidget
{
    Q_OBJECT
public:
    // What the page shows now: 0 loading, 1 empty, 2 the list (all inside pull()).
    int shownState() const;
    // The pull-to-refresh list of the rows (null before the first build).
    PullToRefreshList *pull() const { return m_pull; }
    // Asks for the first page again without a pull indicator; the page builds again after.
    void reload();

protected:
    explicit PagedListPage(QWidget *parent = nullptr, ProviderContainer *container = nullptr);

    // Where the list is, as its holder says.
    struct Paging {
        bool loading = false; // placeholder "loading" (a refresh runs, or before the first)
        bool noMore = false; // no pull-up
        bool empty = true; // no rows: placeholder "empty"
    };

    // The scaffold's part of a build: the same call at every build (it uses hooks). Makes the
    // widgets at the first build, then shows what paging says.
    void buildPage(BuildContext &context, const Paging &paging);
    // Shows what paging says now (for a page that follows its holder's publishes between builds).
    void showPaging(const Paging &paging);
    // How a first page the page asked for itself ended (reload() and the pulls report their own):
    // a failure toasts and ends the loading placeholder, a success or "no more" shows the paging
    // again as it is.
    void firstPageEnded(RefreshResult result);

    // Made once, at the first build, top to bottom. makeHeader may give none.
    virtual QWidget *makeHeader() = 0;
    // The space between the header and the rows, made once: by default none; -1 is the style's.
    virtual int headerSpacing() const { return 0; }
    virtual QWidget *makeEmpty();
    // The widget that shows the rows; pull is set to its pull-to-refresh list.
    virtual QWidget *makeList(PullToRefreshList *&pull) = 0;

    // The first page (the first load and reload()) and the next one.
    virtual QCoro::Task<RefreshResult> fetchFirst() = 0;
    virtual QCoro::Task<RefreshResult> fetchNext() = 0;
    // A pull down; by default the first page again. After a first page that failed a pull asks
    // fetchFirst instead.
    virtual QCoro::Task<RefreshResult> pullRefresh() { return fetchFirst(); }
    // A pull the page answers without loading anything (a door to another screen): true when it
    // took the pull, which then ends at once. Asked first at every pull, also after a first page
    // that failed. By default never.
    virtual bool pullTakenOver() { return false; }
    // Runs once after the first build; by default reload(). A page that loads when shown
    // instead overrides it with nothing.
    virtual void startLoading() { reload(); }
    // Whether pulling (down to refresh, up for the next page) is offered now; asked at every
    // showPaging. By default always.
    virtual bool offersPulls() const { return true; }
    // Whether the header shows now; asked at every showPaging. By default always. A page that
    // waits says no, and paging.loading yes, so the loading placeholder stands alone, unpulled.
    virtual bool showsHeader() const { return true; }

private:
    GuardedTask<> refreshed(QPointer<RefreshController> controller, bool pulled);
    GuardedTask<> loaded(QPointer<RefreshController> controller);

    RefreshController *m_refresh = nullptr;
    QWidget *m_header = nullptr;
    bool m_headerShown = true; // as showsHeader() said last
    PullToRefreshList *m_pull = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_empty = nullptr;
    Paging m_paging; // as showPaging was given last
    bool m_firstPageFailed = false; // the latest first page got no reply
};

} // namespace qv
