// The starred files ("/myStar"): page 0 is asked once, when the screen is first built; pulls
// only close their indicators. Selecting rows offers un-star, which the header sends itself;
// the rows then leave and the files tab's root list flips their stars.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "framework/refresh_controller.h"
#include "framework/state.h"
#include "ui/file/cloud_disk_view_model.h"
#include "ui/file/cloud_file_list_page.h"
#include "ui/file/paged_list_state.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace qv {

class StarCloudFileStateNotifierProvider : public StateNotifier<QList<CloudFileRow>>,
                                           public PullRefreshFamily,
                                           public std::enable_shared_from_this<StarCloudFileStateNotifierProvider>
{
public:
    explicit StarCloudFileStateNotifierProvider(Ref &ref);

    // Page 0 of the starred files, replacing the rows; a failure keeps them and ends loading.
    QCoro::Task<RefreshResult> refresh();
    // The rows of these files leave the list (one publish).
    void remove(const QList<CloudFileRow> &rows);

private:
    std::shared_ptr<CloudDiskViewModel> m_vm;
};

inline const StateNotifierProvider<StarCloudFileStateNotifierProvider> starCloudFileListStateNotifierProvider{
    QStringLiteral("starCloudFileListStateNotifierProvider"),
    [](Ref &ref) { return std::make_shared<StarCloudFileStateNotifierProvider>(ref); }, Dispose::autoDispose};

class StarPage : public CloudFileListPage
{
    Q_OBJECT
public:
    explicit StarPage(QWidget *parent = nullptr);

    // The header's report (after it un-starred the rows on the service).
    void onSelection(const QList<CloudFileRow> &rows, SelectionOperation op);
    // What a row's operation sheet reported.
    void onSheetResult(const CloudFileRow &row, CloudFileOperationAction action, const QString &value);
    void openRow(const CloudFileRow &row);
    void moreRow(const CloudFileRow &row);

protected:
    const PullRefreshFamily &holderPaging() override;
    QWidget *makeHeader() override;
    QWidget *makeList(PullToRefreshList *&pull) override;
    QCoro::Task<RefreshResult> fetchFirst() override;
    // The list is asked for once per screen: pulls only close their indicators, and a pull-up
    // finds no more.
    QCoro::Task<RefreshResult> pullRefresh() override;
    QCoro::Task<RefreshResult> fetchNext() override;

private:
    std::shared_ptr<StarCloudFileStateNotifierProvider> m_holder;
    ProviderSubscription m_rows;
};

} // namespace qv
