// The paged lists of the album screens, 30 rows a page, with the paging fields beside the
// observable rows (a flag change redraws nothing; screens read the flags when redrawn):
//   albumItemProviders                the plaza; a later page goes after the rows (kept for the process)
//   albumChildProviders               one album's top level; released when unwatched
//   albumChildsInChildsProvider       one folder inside an album or a received share; one instance
//                                     for every folder page
//   shareAlbumCloudFileStateProvider  the user's own albums (kept; emptied at log-out)
// Every other list puts a later page before the rows. A reply to a refresh older than the latest
// one is dropped, and so is a reply for another folder than the one refreshed last; a call that
// gets no reply ends the loading state, keeps the rows and reports a failure.
//
//   refresh->finishRefresh(co_await ref.notifier(albumItemProviders).refresh(Json{{"type", 0}}));
#pragma once

#include "data/album_data.h"
#include "data/cloud_file_entity.h"
#include "framework/refresh_controller.h"
#include "framework/state.h"
#include "ui/album/album_view_model.h"
#include "ui/file/paged_list_state.h"

#include <QList>

#include <functional>
#include <memory>

namespace qv::albums {

// The paging of one list; Row is AlbumData or CloudFileData.
template <class Row> class PagedRows : public StateNotifier<QList<Row>>, public PullRefreshFamily
{
public:
    struct Rules {
        bool append = false; // a later page goes after the rows (else before them)
        bool loadSetsNoMore = true; // a short later page ends the paging
        const char *scopeKey = nullptr; // a parameter whose change makes older replies stale
    };
    using Fetch = std::function<QCoro::Task<QList<Row>>(qint64 page, Json params)>;

    PagedRows(Rules rules, Fetch fetch) : StateNotifier<QList<Row>>({}), m_rules(rules), m_fetch(std::move(fetch)) { }

    QCoro::Task<RefreshResult> refresh(Json params = Json::object());
    QCoro::Task<RefreshResult> loadMore(Json params = Json::object());
    // Empties the list; replies on their way are dropped.
    void clear();
    // The scope parameter of the latest refresh (-1 before the first).
    qint64 scope() const { return m_scope; }

protected:
    virtual std::shared_ptr<void> keepAlive() = 0;

private:
    qint64 scopeOf(const Json &params) const;
    Rules m_rules;
    Fetch m_fetch;
    qint64 m_scope = -1;
};

class AlbumItemNotifierProvider : public PagedRows<AlbumData>,
                                  public std::enable_shared_from_this<AlbumItemNotifierProvider>
{
public:
    explicit AlbumItemNotifierProvider(Ref &ref);
    // Replaces the row of album's id; an unknown id changes nothing.
    void update(const AlbumData &album);

protected:
    std::shared_ptr<void> keepAlive() override { return shared_from_this(); }
};

class AlbumChildNotifierProvider : public PagedRows<CloudFileData>,
                                   public std::enable_shared_from_this<AlbumChildNotifierProvider>
{
public:
    explicit AlbumChildNotifierProvider(Ref &ref);

protected:
    std::shared_ptr<void> keepAlive() override { return shared_from_this(); }
};

class AlbumChildInChildsListStateNotifierProvider
    : public PagedRows<CloudFileData>,
      public std::enable_shared_from_this<AlbumChildInChildsListStateNotifierProvider>
{
public:
    explicit AlbumChildInChildsListStateNotifierProvider(Ref &ref);

protected:
    std::shared_ptr<void> keepAlive() override { return shared_from_this(); }
};

class ShareCloudFileListNotifier : public PagedRows<AlbumData>,
                                   public std::enable_shared_from_this<ShareCloudFileListNotifier>
{
public:
    explicit ShareCloudFileListNotifier(Ref &ref);

protected:
    std::shared_ptr<void> keepAlive() override { return shared_from_this(); }
};

extern template class PagedRows<AlbumData>;
extern template class PagedRows<CloudFileData>;

} // namespace qv::albums

namespace qv {

inline const StateNotifierProvider<albums::AlbumItemNotifierProvider> albumItemProviders{
    QStringLiteral("albumItemProviders"),
    [](Ref &ref) { return std::make_shared<albums::AlbumItemNotifierProvider>(ref); }};
inline const StateNotifierProvider<albums::AlbumChildNotifierProvider> albumChildProviders{
    QStringLiteral("albumChildProviders"),
    [](Ref &ref) { return std::make_shared<albums::AlbumChildNotifierProvider>(ref); }, Dispose::autoDispose};
inline const StateNotifierProvider<albums::AlbumChildInChildsListStateNotifierProvider> albumChildsInChildsProvider{
    QStringLiteral("albumChildsInChildsProvider"),
    [](Ref &ref) { return std::make_shared<albums::AlbumChildInChildsListStateNotifierProvider>(ref); }};
inline const StateNotifierProvider<albums::ShareCloudFileListNotifier> shareAlbumCloudFileStateProvider{
    QStringLiteral("shareAlbumCloudFileStateProvider"),
    [](Ref &ref) { return std::make_shared<albums::ShareCloudFileListNotifier>(ref); }};

} // namespace qv
