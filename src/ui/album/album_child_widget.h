// The rows of album and shared-folder lists, painted: a file (its picture, title, date and size)
// and a folder (folder icon, display name, date, size when not 0, an arrow). AlbumChildRows
// picks one by the row's kind.
#pragma once

#include "data/cloud_file_entity.h"
#include "framework/keyed_list_model.h"
#include "framework/ui/fixed_row_delegate.h"
#include "widget/cloud_file_image.h"
#include "widget/common_widgets.h"

#include <QFont>
#include <QStyledItemDelegate>

#include <functional>

namespace qv {

using AlbumChildListModel = KeyedListModel<CloudFileData, qint64>;

class AlbumChildWidget : public FixedRowDelegate<70>
{
    Q_OBJECT
public:
    explicit AlbumChildWidget(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    CloudFileImage *images() const { return m_images; }

private:
    CloudFileImage *m_images;
};

class AlbumFolderChildWidget : public FixedRowDelegate<AlbumChildWidget::kRowHeight>
{
    Q_OBJECT
public:
    using FixedRowDelegate::FixedRowDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class AlbumChildRows : public FixedRowDelegate<AlbumChildWidget::kRowHeight>
{
    Q_OBJECT
public:
    explicit AlbumChildRows(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The file rows' pictures.
    CloudFileImage *images() const { return m_file->images(); }

private:
    AlbumChildWidget *m_file;
    AlbumFolderChildWidget *m_folder;
};

// Paints an asset picture (SVG or PNG) into rect.
void paintAsset(QPainter *p, const QRect &rect, const QString &asset);

// Paints a row's leading picture (picture paints it into the 50 by 50 square it is given), title
// (the file-name style, up to 2 lines) and under it the date in small text and the size, when
// not empty, in small grey text; shared by the rows of the album and shared-folder lists.
void paintFileRow(QPainter *p, const QStyleOptionViewItem &option,
                  const std::function<void(QPainter *, const QRect &)> &picture, const QString &title,
                  const QString &date, const QString &size, bool arrow);

} // namespace qv
