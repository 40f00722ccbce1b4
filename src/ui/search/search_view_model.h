// The title searches: SearchViewModel's two calls, the submitted title and the results of the
// search page, and the in-folder search's results.
//
// searchCloudFilesProvider watches searchTitleProvider: every submitted title makes a new
// results object, and the replaced one drops whatever reply still reaches it, so a slow page
// of an earlier title never shows among a later title's results.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "framework/refresh_controller.h"
#include "framework/state.h"
#include "services/search_service.h"
#include "ui/base/base_view_model.h"
#include "ui/file/paged_list_state.h"

#include <QSet>

#include <memory>
#include <optional>

namespace qv {

class SearchViewModel : public BaseViewModel<SearchService>
{
public:
    using BaseViewModel::BaseViewModel;

    // One page of the title search; empty unless code 200.
    QCoro::Task<QList<CloudFileRow>> loadSearchTitleData(qint64 page, QString title);
    // One page of the search inside a folder; empty unless code 200.
    QCoro::Task<QList<CloudFileRow>> searchFolderInChild(qint64 folderId, qint64 page, QString title);
};

inline const Provider<std::shared_ptr<SearchViewModel>> searchViewModelProvider{
    QStringLiteral("searchViewModelProvider"), [](Ref &ref) { return std::make_shared<SearchViewModel>(ref); }};

// Results of one search: none while the first page is on its way, then the rows shown (with what
// the latest publish changed: rows->change()).
using SearchRows = std::optional<CloudFileRows>;

// The rows of a paged search, appended page by page; a file already listed is never listed
// again, whatever changed in its record between two pages.
class SearchResultsBase : public StateNotifier<SearchRows>, public PullRefreshFamily
{
public:
    SearchResultsBase() : StateNotifier(std::nullopt) { }
    // The row of this file leaves the results.
    void remove(const CloudFileRow &file);
    // The row of this file shows file (a rename or a star); unknown files change nothing.
    void update(const CloudFileRow &file);
    void clear() { replace({}); }
    // What the latest publish changed.
    const RowsChange &lastChange() const { return state() ? state()->change() : m_none; }

protected:
    void replace(QList<CloudFileRow> rows);
    void append(const QList<CloudFileRow> &rows);

    CloudFileRowStore m_store{fileIdOfRow};

private:
    static inline const RowsChange m_none{};
};

class SearchCloudFileNotifierProvider : public SearchResultsBase,
                                        public std::enable_shared_from_this<SearchCloudFileNotifierProvider>
{
public:
    explicit SearchCloudFileNotifierProvider(Ref &ref) : m_vm(ref.read(searchViewModelProvider)) { }

    // Page 0 of params["title"]; success also for an empty page. Without a reply the results
    // show what a refused search shows: nothing.
    QCoro::Task<RefreshResult> refresh(Json params);
    // The next page appended; only an empty page ends the paging.
    QCoro::Task<RefreshResult> loadMore(Json params);

private:
    std::shared_ptr<SearchViewModel> m_vm;
};

inline const StateProvider<QString> searchTitleProvider{QStringLiteral("searchTitleProvider"),
                                                        [](Ref &) { return QString(); }, Dispose::autoDispose};

extern const StateNotifierProvider<SearchCloudFileNotifierProvider> searchCloudFilesProvider;

// The in-folder search. noMore is used reversed: true while a further page may follow.
class SearchFolderChildProvider : public SearchResultsBase,
                                  public std::enable_shared_from_this<SearchFolderChildProvider>
{
public:
    explicit SearchFolderChildProvider(Ref &ref) : m_vm(ref.read(searchViewModelProvider)) { loading = false; }

    // params: "folderId", "title".
    QCoro::Task<RefreshResult> refresh(Json params);
    QCoro::Task<RefreshResult> loadMore(Json params);

private:
    std::shared_ptr<SearchViewModel> m_vm;
};

inline const StateNotifierProvider<SearchFolderChildProvider> searchFolderChildProvider{
    QStringLiteral("searchFolderChildProvider"),
    [](Ref &ref) { return std::make_shared<SearchFolderChildProvider>(ref); }, Dispose::autoDispose};

} // namespace qv
