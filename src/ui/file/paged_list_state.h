// The paged lists of folders: the paging fields every paged list carries, the shared holder of a
// folder's children (the routed folder page) and the files tab's root entries.
//
//   auto &rows = ref.notifier(folderChildCloudFileListStateNotifierProvider);
//   refresh->finishRefresh(co_await rows.refresh(Json{{"folderId", folder->getFileId()}}));
//   refresh->finishLoad(co_await rows.loadMore(Json{{"folderId", folder->getFileId()}}));
//
// Replies are applied only when they still belong to the list: a reply to a refresh older than
// the latest one, and a page of another folder than the one refreshed last, are dropped (the
// holder is shared by several pages). A page never brings a file the list shows already.
//
// Paged holders publish CloudFileRows: a handle to rows held once in the holder's store, with
// what the publish changed (state().change()), so a page costs the page however many rows are
// held, and a screen applies only the change.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "framework/refresh_controller.h"
#include "framework/shared_rows.h"
#include "framework/state.h"
#include "ui/file/file_view_model.h"

#include <QList>
#include <QSet>

#include <memory>

namespace qv {

// The paging fields of a list; size never changes.
struct PullRefreshFamily {
    static constexpr qint64 kPageSize = 30;
    bool loading = true; // a refresh is running (and before the first)
    bool noMore = false; // the last page was short: no pull-up
    qint64 page = 0; // the last page asked for, from 0
    qint64 size = kPageSize;

    // The stale-reply rule of every paged list: a refresh (or a clear) opens a new generation of
    // replies, and a reply of an older one belongs to no list shown and changes nothing.
    quint64 newGeneration() { return ++m_generation; }
    quint64 generation() const { return m_generation; }
    bool isStale(quint64 of) const { return of != m_generation; }

private:
    quint64 m_generation = 0;
};

// What the latest publish of a row list changed, so a list model applies only that.
using RowsChange = RowsChangeOf<CloudFileRow>;
// The rows of a paged file list as its holder publishes them, keyed by file id.
using CloudFileRows = SharedRows<CloudFileRow, qint64>;
using CloudFileRowStore = RowStore<CloudFileRow, qint64>;
inline qint64 fileIdOfRow(const CloudFileRow &row)
{
    return row->getFileId();
}

class FolderChildCloudFileListStateNotifierProvider
    : public StateNotifier<CloudFileRows>,
      public PullRefreshFamily,
      public std::enable_shared_from_this<FolderChildCloudFileListStateNotifierProvider>
{
public:
    explicit FolderChildCloudFileListStateNotifierProvider(Ref &ref);

    // Page 0 of params["folderId"] in the stored sort order, replacing the rows; "size" (30 when
    // absent) is what is asked, yet noMore compares with 30.
    QCoro::Task<RefreshResult> refresh(Json params);
    // The next page of params["folderId"], put in front of the rows shown.
    QCoro::Task<RefreshResult> loadMore(Json params);
    // Each file replaces the row of its file id; unknown ids change nothing.
    void updates(const QList<CloudFileRow> &files);
    // Each file's row leaves the list.
    void remove(const QList<CloudFileRow> &files);

    const RowsChange &lastChange() const { return state().change(); }
    // The folder of the latest refresh (-1 before the first).
    qint64 folderId() const { return m_folderId; }

private:
    std::shared_ptr<FileViewModel> m_vm;
    CloudFileRowStore m_store{fileIdOfRow};
    qint64 m_folderId = -1;
    qint64 m_rowsFolderId = -1; // the folder whose rows are held
};

inline const StateNotifierProvider<FolderChildCloudFileListStateNotifierProvider>
    folderChildCloudFileListStateNotifierProvider{
        QStringLiteral("folderChildCloudFileListStateNotifierProvider"),
        [](Ref &ref) { return std::make_shared<FolderChildCloudFileListStateNotifierProvider>(ref); }};

// The files tab's root entries as folder handles, in the order of the reply; one page only.
class FolderFileListStateNotifierProvider : public StateNotifier<QList<FolderHandle>>,
                                            public PullRefreshFamily,
                                            public std::enable_shared_from_this<FolderFileListStateNotifierProvider>
{
public:
    explicit FolderFileListStateNotifierProvider(Ref &ref);

    QCoro::Task<RefreshResult> refresh();
    // Flips the star of every row of these ids (the handles keep their identity).
    void updatesStar(const QList<qint64> &fileIds);
    // The first row of the id takes the title.
    void updateName(qint64 fileId, const QString &title);
    // Every row of the handle's file id leaves.
    void remove(const FolderHandle &handle);
    // Empties the list (log-out); a reply still on its way is dropped.
    void clear();

private:
    std::shared_ptr<FileViewModel> m_vm;
};

inline const StateNotifierProvider<FolderFileListStateNotifierProvider> mianFolderCloudFileProvider{
    QStringLiteral("mianFolderCloudFileProvider"),
    [](Ref &ref) { return std::make_shared<FolderFileListStateNotifierProvider>(ref); }};

} // namespace qv
