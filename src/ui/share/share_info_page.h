// A received share ("/myShareInfo"): its top-level files with round check boxes, all ticked when
// they first arrive, the size of the ticked ones, and "保存到我的转存", which saves the ticked
// files, in the order they were ticked, into the folder last confirmed in the folder picker.
// A folder row opens ShareCloudFileChildPage, which only shows.
#pragma once

#include "data/cloud_file_entity.h"
#include "data/share_cloud_file.h"
#include "framework/guarded_task.h"
#include "framework/ui/base_state_widget.h"
#include "router/route_table.h"
#include "ui/album/album_child_widget.h"
#include "ui/album/album_pages.h"

#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class QListView;
class QPushButton;

namespace qv {

// A row of a received share: thumbnail, bold title and a round check box at the end.
class ShareChildCheckRow : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 70;
    static constexpr int kCheckWidth = 48;
    ShareChildCheckRow(std::function<bool(int row)> checked, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    static bool isCheckBox(const QRect &row, int x) { return x >= row.right() - kCheckWidth; }
    CloudFileImage *images() const { return m_images; }

private:
    std::function<bool(int)> m_checked;
    CloudFileImage *m_images;
};

class ShareInfoDetailsPage : public BaseStateWidget
{
    Q_OBJECT
public:
    explicit ShareInfoDetailsPage(ShareCloudFile share, QWidget *parent = nullptr,
                                  ProviderContainer *container = nullptr);

    // Selection rules: a ticked row is unticked; an unticked one goes to the front.
    static QList<int> toggled(QList<int> selection, int row);
    // The size text of the ticked rows, or "没有选择内容" when they sum to 0.
    static QString sizeText(const QList<CloudFileData> &rows, const QList<int> &selection);

    QList<int> selection() const { return m_selection; }
    QListView *listView() const { return m_view; }
    void toggle(int row);
    // A tap on a row at x: the check box toggles; elsewhere a folder opens, a file toggles.
    void rowClicked(int row, int x);
    GuardedTask<void> save();

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;

private:
    GuardedTask<void> load();

    ShareCloudFile m_share;
    std::optional<QList<CloudFileData>> m_rows; // none while loading; released with the page
    QList<int> m_selection;
    bool m_selectAll = true;
    QListView *m_view = nullptr;
    AlbumChildListModel *m_model = nullptr;
};

// A folder inside a received share, on the album folder holder.
class ShareCloudFileChildPage : public AlbumCloudFileChildPage
{
    Q_OBJECT
public:
    using AlbumCloudFileChildPage::AlbumCloudFileChildPage;

protected:
    QWidget *folderPage(FolderHandle folder) override;
};

AreaRoutes shareRoutes(const RouteKeys &keys);

} // namespace qv
