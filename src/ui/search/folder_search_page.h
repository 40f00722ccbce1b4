// The search inside one folder, opened from a folder page's menu. Until the first result it
// lists the rows the folder page handed over (its own list is never touched); then the
// service's results, 30 at a time.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "framework/guarded_task.h"
#include "framework/state.h"
#include "ui/file/cloud_file_list.h"
#include "ui/search/search_view_model.h"
#include "widget/paged_list_page.h"

#include <QCoro/QCoroTask>

class QLineEdit;
class QToolButton;

namespace qv {

// The base of search screens: a search bar with a leading and trailing control over a result
// list the screen builds.
class CloudFileSearchDelegate : public PagedListPage
{
    Q_OBJECT
public:
    using PagedListPage::PagedListPage;

protected:
    virtual QWidget *buildLeading() = 0;
    virtual QList<QWidget *> buildActions(QLineEdit *field) = 0;
    virtual QWidget *buildResults() = 0;
};

class CloudFileFolderSearchChildPage : public CloudFileSearchDelegate
{
    Q_OBJECT
public:
    CloudFileFolderSearchChildPage(FolderHandle folder, QList<CloudFileRow> cloudFiles, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QToolButton *clearButton() const { return m_clear; }
    CloudFileListModel *model() const { return m_model; }
    CloudFileList *list() const { return m_list; }
    // Whether the rows shown are results (false: the handed-over rows).
    bool showsResults() const;

    GuardedTask<RefreshResult> submit();
    // What a row's operation sheet reported.
    void onSheetResult(const CloudFileRow &row, CloudFileOperationAction action, const QString &value);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
    QWidget *buildLeading() override;
    QList<QWidget *> buildActions(QLineEdit *field) override;
    QWidget *buildResults() override;
    // The search bar.
    QWidget *makeHeader() override;
    QWidget *makeList(PullToRefreshList *&pull) override;
    // Nothing is asked before the first search.
    void startLoading() override { }
    QCoro::Task<RefreshResult> fetchFirst() override;
    QCoro::Task<RefreshResult> fetchNext() override;
    // Only results are pulled: the handed-over rows stand still.
    bool offersPulls() const override { return showsResults(); }

private:
    void showRows();
    Paging paging() const;
    // The search's parameters: the field's text now and the folder.
    Json params() const;
    void openRow(const CloudFileRow &row);
    void moreRow(const CloudFileRow &row);

    FolderHandle m_folder;
    QList<CloudFileRow> m_handed; // what is shown of the handed-over rows
    QLineEdit *m_field = nullptr;
    QToolButton *m_clear = nullptr;
    CloudFileListModel *m_model;
    CloudFileSelection *m_selection;
    CloudFileList *m_list = nullptr;
    std::shared_ptr<SearchFolderChildProvider> m_holder;
    EndsOrder m_order; // results at the back as they come, or the handed-over rows
    bool m_showingResults = false; // the model shows the holder's results (applied as they change)
    ProviderSubscription m_rows;
};

// Pushes the in-folder search over context; returns without waiting for it to close.
void showCloudFileFolderChildSearchPage(QWidget *context, FolderHandle folder, QList<CloudFileRow> cloudFiles = {});

} // namespace qv
