// The sheet in which the user picks the files of a link listing that a cloud download task
// fetches. The selection is kept as one stamp per item (0: not selected, otherwise the order it
// was picked in), so a toggle, "全选" and painting a row cost the same for 10,000 items as for 3.
//
//   std::optional<QString> created = co_await showBottomSelectCloudDownloadListDialog(this, info, folderId, path);
#pragma once

#include "data/cloud_download_file_info.h"
#include "framework/guarded_task.h"
#include "framework/keyed_list_model.h"
#include "framework/ui/bottom_sheet.h"

#include <QStyledItemDelegate>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QListView;
class QPixmap;
class QWidget;

namespace qv {

// An 18-pixel check box of w's style, drawn once per style and state: drawing it anew for every
// row of every frame costs more than the rest of a row.
const QPixmap &checkBoxPixmap(const QWidget *w, bool on);

// The listing's files keyed by their "index".
class CloudDownloadPickModel : public KeyedListModel<CloudDownloadFileInfoItem, qint64>
{
    Q_OBJECT
public:
    enum Roles { SizeTextRole = Qt::UserRole + 64, SelectedRole };

    explicit CloudDownloadPickModel(const QList<CloudDownloadFileInfoItem> &items, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;

    // Every item whose name ends in a video extension, in listing order.
    void preselectVideos();
    // Out of the selection when in it (the others keep their order), else at its end.
    void toggle(int row);
    // "全选": all items in listing order, or none, by the flag and not by what is picked now.
    void toggleAll();

    bool isSelected(int row) const { return m_stamp[std::size_t(row)] != 0; }
    bool allSelected() const { return m_all; }
    int selectedCount() const { return m_count; }
    // The "index" of each selected item, in the order they were picked.
    QList<qint64> selectedIndexes() const;
    QList<CloudDownloadFileInfoItem> items() const { return rows(); }

private:
    void setAll(bool on);
    std::vector<quint64> m_stamp;
    mutable std::vector<QString> m_sizeText;
    quint64 m_next = 1;
    int m_count = 0;
    bool m_all = false;
};

// A dense check-box tile: the box, the name, the size under it; painted, so 10,000 rows cost
// only the rows on screen.
class CloudDownloadPickDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable std::vector<QString> m_elided;
    mutable int m_elidedWidth = -1;
};

class _ShowBottomSelectCloudDownloadListDIalog : public BaseBottomDialog
{
    Q_OBJECT
public:
    _ShowBottomSelectCloudDownloadListDIalog(CloudDownloadFileInfo info, qint64 folderId, QString parentPath);

    CloudDownloadPickModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    // A creation request is on its way (a second press waits for it).
    bool sending() const { return m_sending; }

protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;

private:
    GuardedTask<> download();
    CloudDownloadFileInfo m_info;
    qint64 m_folderId;
    QString m_parentPath;
    CloudDownloadPickModel *m_model;
    QListView *m_list = nullptr;
    bool m_sending = false;
};

// Completes with the service's text for the created task, or none when the sheet was closed
// without one (also when the service created it without a text).
QCoro::Task<std::optional<QString>> showBottomSelectCloudDownloadListDialog(QWidget *context,
                                                                            CloudDownloadFileInfo info, qint64 folderId,
                                                                            QString parentPath);

} // namespace qv
