// The rows of album and shared-folder lists, painted: a file (thumbnail, title, date and size)
// and a folder (folder icon, display name, date, size when not 0, an arrow). AlbumChildRows
// picks one by the row's kind.
#pragma once

#include "data/cloud_file_entity.h"
#include "framework/keyed_list_model.h"
#include "framework/ui/fixed_row_delegate.h"
#include "widget/common_widgets.h"

#include <QFont>
#include <QStyledItemDelegate>

namespace qv {

using AlbumChildListModel = KeyedListModel<CloudFileData, qint64>;

class AlbumChildWidget : public FixedRowDelegate<70>
{
    Q_OBJECT
public:
    using FixedRowDelegate::FixedRowDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // "date  size" of a file row.
    static QString subtitle(const CloudFileData &file);
};

class AlbumFolderChildWidget : public FixedRowDelegate<AlbumChildWidget::kRowHeight>
{
    Q_OBJECT
public:
    using FixedRowDelegate::FixedRowDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The date, and the size only when the folder's length is not 0.
    static QString subtitle(const CloudFileData &folder);
};

class AlbumChildRows : public FixedRowDelegate<AlbumChildWidget::kRowHeight>
{
    Q_OBJECT
public:
    explicit AlbumChildRows(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    AlbumChildWidget *m_file;
    AlbumFolderChildWidget *m_folder;
};

// Paints an asset picture (SVG or PNG) into rect.
void paintAsset(QPainter *p, const QRect &rect, const QString &asset);

// Paints a row's leading picture, title (up to 2 lines) and subtitle; shared by the rows of
// the album, share and folder lists.
void paintFileRow(QPainter *p, const QStyleOptionViewItem &option, const QString &asset, const QString &title,
                  const QString &subtitle, bool arrow);

} // namespace qv
