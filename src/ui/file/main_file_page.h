// The files tab ("/file"): the system entries stacked above the user's top-level entries, loaded
// from mianFolderCloudFileProvider. Folders open "/file/fileChild" (a family disk
// "/myFamilyDiskChild"). With the share plaza installed, a pull past 80 px opens it instead
// of reloading. While nobody is signed in the tab shows the loading placeholder alone.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "framework/guarded_task.h"
#include "framework/seam.h"
#include "framework/state.h"
#include "ui/file/cloud_file_list.h"
#include "widget/paged_list_page.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace qv {

// Pushes the plaza over context (the album area serves it); unwired, the files tab keeps its
// default header and a pull reloads.
inline const Seam<void(QWidget *context)> plazaOpenerSeam{QStringLiteral("plazaOpenerSeam")};

// The door of the share plaza on the files tab's pull-down header.
class PlazaDoor
{
public:
    static constexpr double kOpenOffset = 80;
    static constexpr std::chrono::seconds kResetAfter{3};
    // The header reports a pull; the farthest one counts.
    static void report(double offset);
    // Whether a let-go now opens the plaza rather than reloading (only with a plaza to open).
    static bool shouldOpen(ProviderContainer &container);
    // The plaza was opened: the recorded pull goes back to 0 three seconds later.
    static void opened();
};

// One system entry: picture with a dot, title, update icon, date and size; painted.
class SystemFileWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SystemFileWidget(FolderHandle entry, QWidget *parent = nullptr);
    const FolderHandle &entry() const { return m_entry; }
    QSize sizeHint() const override { return {300, 77}; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    FolderHandle m_entry;
};

class MainFilePage : public PagedListPage
{
    Q_OBJECT
public:
    explicit MainFilePage(QWidget *parent = nullptr);

    CloudFileListModel *model() const { return m_model; }
    CloudFileList *list() const { return m_list; }
    QList<SystemFileWidget *> systemRows() const { return m_systemRows; }
    // Whether the loading placeholder is shown (nobody signed in, or the first load runs).
    bool showsPlaceholder() const { return shownState() == 0; }

    // What a root entry's operation sheet reported.
    void onSheetResult(const FolderHandle &entry, CloudFileOperationAction action, const QString &value);
    // A folder opens its page, a file goes to the file opener.
    void openRow(const CloudFileRow &row);
    // Asks whether to install a system entry; on OK it goes to the download hand-off.
    GuardedTask<> installSystemEntry(FolderHandle entry);
    // The row's operation sheet (its "more", right-click or the Menu key).
    void openSheet(const CloudFileRow &row);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
    // The tab's title with search and "+".
    QWidget *makeHeader() override;
    // The style's gap under the header, as this screen has always had.
    int headerSpacing() const override { return -1; }
    // The system entries over the user's list.
    QWidget *makeList(PullToRefreshList *&pull) override;
    // The root list is loaded by the first build with a user (the page's own effect).
    void startLoading() override { }
    // The root list again (also for a pull-up: the root has a single page); a request without a
    // reply fails and leaves the rows as they are.
    QCoro::Task<RefreshResult> fetchFirst() override;
    QCoro::Task<RefreshResult> fetchNext() override;
    // A reload that fails over rows closes the header as done, the rows staying.
    QCoro::Task<RefreshResult> pullRefresh() override;
    // Opens the plaza instead of reloading when the door says so, whatever the first page got.
    bool pullTakenOver() override;
    // No header while nobody is signed in.
    bool showsHeader() const override { return m_signedIn; }

private:
    // The first load with a user: the loading placeholder until it ended.
    GuardedTask<> firstLoad();
    void showRows(const QList<FolderHandle> &rows);
    Paging paging() const;
    FolderHandle handleOf(const CloudFileRow &row) const;

    CloudFileListModel *m_model;
    CloudFileSelection *m_selection;
    CloudFileList *m_list = nullptr;
    bool m_signedIn = false; // as of the latest build
    bool m_loaded = false;
    bool m_firstLoading = false; // the first load runs
    QWidget *m_systemBox = nullptr;
    QList<SystemFileWidget *> m_systemRows;
    ProviderSubscription m_rows;
    std::unique_ptr<TimerHandle> m_reset;
};

} // namespace qv
