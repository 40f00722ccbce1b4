// The download tab ("/myDownload"): the signed-in user's top-level download records with live
// sizes, speeds and bars, newest first, republished by the rail's tick; and the page of one
// downloaded folder, which re-reads its children from the transfer table every second.
#pragma once

#include "components/cloud_file_provider.h"
#include "data/cloud_file_wrappers.h"
#include "enmus/enums.h"
#include "framework/clock.h"
#include "framework/guarded_task.h"
#include "framework/ui/base_state_widget.h"
#include "ui/file/cloud_file_list.h"
#include "ui/file/cloud_file_list_header.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>

#include <memory>
#include <optional>

class QStackedWidget;
class QToolButton;

namespace qv {

class CrossFadeHeader;
class TransferRowDelegate;

// What tapping a download record does, shared by the tab and the folder page.
enum class DownloadTapAction { openFolder, otherPlayer, openFile, openVideoList, sheet };
DownloadTapAction downloadTapAction(const DownloadCloudFile &record, bool inFolderPage, bool useOtherPlayer);

class MyDownloadPage : public BaseStateWidget
{
    Q_OBJECT
public:
    explicit MyDownloadPage(QWidget *parent = nullptr);
    ~MyDownloadPage() override;

    CloudFileListModel *model() const { return m_model; }
    CloudFileSelection *selection() const { return m_selection; }
    CloudFileList *list() const { return m_list; }
    QToolButton *selectButton() const { return m_select; }
    QToolButton *clearButton() const { return m_clear; }
    // 0 empty, 1 the list.
    int shownState() const;

    // The clear sheet's entries: 0 running downloads, 1 every download of the device.
    QList<int> clearChoices() const;
    QCoro::Task<> clearConfirmed(int choice, bool deleteLocalFile);
    GuardedTask<> openClearSheet();

    GuardedTask<> onTap(CloudFileRow row);
    QCoro::Task<> onSelection(QList<CloudFileRow> rows, SelectionOperation op);
    GuardedTask<> deleteRecords(QList<DownloadCloudFile> records);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
    void hideEvent(QHideEvent *event) override;

private:
    void makeWidgets(BuildContext &context);

    CloudFileListModel *m_model;
    CloudFileSelection *m_selection;
    CloudFileList *m_list = nullptr;
    CrossFadeHeader *m_header = nullptr;
    QStackedWidget *m_stack = nullptr;
    QToolButton *m_select = nullptr;
    QToolButton *m_clear = nullptr;
    qint64 m_downloading = 0;
    QHash<qint64, CloudFileRow> m_shown; // the row objects shown, reused while their record is unchanged
    // The children's totals each folder row shows (none where a folder has none or several).
    QHash<qint64, std::optional<CloudFileFolderStatusParameter>> m_folderTotals;
};

// The children of one downloaded folder record, by title.
class MyDownloadChildFolder : public BaseStateWidget
{
    Q_OBJECT
public:
    explicit MyDownloadChildFolder(DownloadCloudFile folder, QWidget *parent = nullptr);
    ~MyDownloadChildFolder() override;

    const DownloadCloudFile &folder() const { return m_folder; }
    CloudFileListModel *model() const { return m_model; }
    CloudFileSelection *selection() const { return m_selection; }
    CloudFileList *list() const { return m_list; }
    bool timerRunning() const { return m_timer && m_timer->isActive(); }
    // 0 loading, 1 empty, 2 the list.
    int shownState() const;

    void getAllChild();
    QCoro::Task<> onTap(CloudFileRow row);
    GuardedTask<> onSelection(QList<CloudFileRow> rows, SelectionOperation op);
    GuardedTask<> deleteRecords(QList<DownloadCloudFile> records);
    // What "确定" does: each record as the table holds it now; one gone meanwhile is skipped.
    GuardedTask<> deleteConfirmed(QList<DownloadCloudFile> records, bool deleteLocalFile);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;

private:
    void makeWidgets(BuildContext &context);
    void showState();

    DownloadCloudFile m_folder;
    CloudFileListModel *m_model;
    CloudFileSelection *m_selection;
    CloudFileList *m_list = nullptr;
    CrossFadeHeader *m_header = nullptr;
    QStackedWidget *m_stack = nullptr;
    QToolButton *m_select = nullptr;
    std::optional<QList<DownloadCloudFile>> m_children;
    std::unique_ptr<TimerHandle> m_timer;
};

} // namespace qv
