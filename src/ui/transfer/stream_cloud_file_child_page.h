// The page of a cloud-download task folder ("/file/streamFolderChild", or pushed for a child
// folder): its children as the service holds them, 30 a page, shown in title order. A tap plays
// or opens a finished child, opens a child folder, or offers the task sheet of an unfinished one;
// a long press (or Ctrl+click, or right-click) starts the selection, whose bar downloads or
// deletes the picked children.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "framework/ui/base_state_widget.h"
#include "ui/providers/cloud_download_file_provider.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <deque>
#include <vector>

class QListView;

namespace qv {

class PullToRefreshList;

// The sheets of the transfer area this page opens; the transfer tab's area sets them.
struct StreamCloudFilePlugs {
    // The task sheet of an unfinished child: true when the child is to be deleted.
    std::function<QCoro::Task<std::optional<bool>>(QWidget *context, CloudDownloadFile child)> cloudDownloadSheet;
    // The sheet of a finished child (download, star, share, delete) with the folder as parent;
    // any answer means the folder changed.
    std::function<QCoro::Task<std::optional<bool>>(QWidget *context, CloudDownloadRow child, CloudDownloadRow folder)>
        finishedSheet;
    static StreamCloudFilePlugs &instance();
};

// The children in title order (code units), ties by task id; a selection kept by task id in the
// order picked. A page put in front of the list goes in row by row at its places.
class CloudDownloadChildModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { RowRole = Qt::UserRole + 1, DetailRole, SelectedRole, FinishedRole };
    using QAbstractListModel::QAbstractListModel;

    void apply(const CloudDownloadChildren &children);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const CloudDownloadRow &rowAt(int row) const { return m_rows[std::size_t(row)]; }
    QList<CloudDownloadRow> rows() const { return {m_rows.begin(), m_rows.end()}; }

    bool selectionMode() const { return m_mode; }
    void setSelectionMode(bool on);
    void toggle(int row);
    QList<CloudDownloadRow> selected() const;

    static QString detailText(const CloudDownloadFile &child);

private:
    int placeOf(const CloudDownloadFile &child) const;
    std::deque<CloudDownloadRow> m_rows; // a page lands at its places without moving the rows shown
    QHash<qint64, quint64> m_picked; // task id -> order picked
    quint64 m_next = 1;
    bool m_mode = false;
};

// A painted row: the title, the size (or how much has come) under it, and the more button or,
// while selecting, the check box at the end.
class CloudDownloadChildDelegate : public QStyledItemDelegate
{
public:
    CloudDownloadChildDelegate(const CloudDownloadChildModel *model, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const CloudDownloadChildModel *m_model;
};

class StreamCloudFileChildPage : public BaseStateWidget
{
    Q_OBJECT
public:
    explicit StreamCloudFileChildPage(CloudDownloadRow folder, QWidget *parent = nullptr);

    const CloudDownloadRow &folder() const { return m_folder; }
    CloudDownloadChildModel *model() const { return m_model; }
    QListView *view() const;

    QCoro::Task<void> onTap(CloudDownloadRow child);
    QCoro::Task<void> onMore(CloudDownloadRow child);
    QCoro::Task<void> onDelete(QList<CloudDownloadRow> selected);
    // The selection bar's operations.
    void downloadSelected();
    void deleteSelected();

    void tapRow(int row);
    void longPressRow(int row);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    Json params() const;
    void refresh();
    CloudDownloadRow m_folder;
    CloudDownloadChildModel *m_model;
    PullToRefreshList *m_list = nullptr;
    quint64 m_applied = 0;
};

} // namespace qv
