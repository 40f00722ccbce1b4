// The photo view ("/myPhoto") and the video view ("/myVideo"): the user's files of one kind as a
// grid of tiles (three columns from the viewport's width) or a list of rows, switched by one
// header button whose choice both views share. Tiles and rows are for looking only.
#pragma once

#include "data/cloud_file_entity.h"
#include "framework/keyed_list_model.h"
#include "framework/ui/fixed_row_delegate.h"
#include "router/route_table.h"
#include "widget/cloud_file_image.h"
#include "widget/paged_list_page.h"

#include <QStyledItemDelegate>

#include <optional>

class QListView;
class QToolButton;

namespace qv {

class PullToRefreshList;
class RefreshController;

// A tile: the picture (a video's thumbnail, a photo's own) over the title (one line for photos;
// up to three for videos, the font shrinking down to 12 to fit).
class CategoryTileDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    CategoryTileDelegate(bool video, QObject *parent);
    static constexpr int kTileHeight = 130;
    static constexpr int kSpacing = 5;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    CloudFileImage *images() const { return m_images; }

private:
    bool m_video;
    CloudFileImage *m_images;
};

// A row of the list layout: picture as on a tile, title (two lines), parent path and size in grey.
class MyFileCloudWidget : public FixedRowDelegate<68>
{
    Q_OBJECT
public:
    explicit MyFileCloudWidget(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    static QString subtitle(const CloudFile &file);
    CloudFileImage *images() const { return m_images; }

private:
    CloudFileImage *m_images;
};

// Both views; video selects the kind.
class CloudCategoryPage : public PagedListPage
{
    Q_OBJECT
public:
    explicit CloudCategoryPage(bool video, QWidget *parent = nullptr, ProviderContainer *container = nullptr);

    bool isListLayout() const;
    QListView *view() const;
    QAbstractItemModel *model() const { return m_model; }

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The header with the layout button.
    QWidget *makeHeader() override;
    QWidget *makeList(PullToRefreshList *&pull) override;
    // A failure is told to the debug console and reported to the pull.
    QCoro::Task<RefreshResult> fetchFirst() override;
    QCoro::Task<RefreshResult> fetchNext() override;

private:
    void applyLayout(bool list);

    bool m_video;
    QToolButton *m_layoutButton = nullptr;
    QAbstractItemModel *m_model = nullptr;
    CategoryTileDelegate *m_tiles = nullptr;
    MyFileCloudWidget *m_rows = nullptr;
    std::optional<bool> m_laidOutAsList; // the layout the view's modes were last set for
    // The photo holder and its state (revision) the model shows.
    const void *m_shownHolder = nullptr;
    quint64 m_shownRevision = 0;
};

class CloudPhotoPage : public CloudCategoryPage
{
    Q_OBJECT
public:
    explicit CloudPhotoPage(QWidget *parent = nullptr, ProviderContainer *container = nullptr)
        : CloudCategoryPage(false, parent, container)
    {
    }
};

class CloudVideoPage : public CloudCategoryPage
{
    Q_OBJECT
public:
    explicit CloudVideoPage(QWidget *parent = nullptr, ProviderContainer *container = nullptr)
        : CloudCategoryPage(true, parent, container)
    {
    }
};

AreaRoutes categoryRoutes(const RouteKeys &keys);

} // namespace qv
