// Publishing a file as an album (CreateAlbumPage), the user's own albums ("/myShareAlbum",
// MyShareAlubmPage) and the album sheet that deletes one.
//
//   if (co_await showCreateAlbumPage(context, file->getFileId(), file->getFileTitle())) ...  // "分享到广场"
#pragma once

#include "data/album_data.h"
#include "framework/guarded_task.h"
#include "framework/keyed_list_model.h"
#include "framework/refresh_controller.h"
#include "framework/ui/base_state_widget.h"
#include "framework/ui/bottom_sheet.h"
#include "framework/ui/fixed_row_delegate.h"
#include "framework/ui/record_sheet.h"
#include "framework/ui/row_text.h"
#include "router/route_table.h"
#include "ui/album/album_providers.h"
#include "ui/base/holder_list_page.h"

#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>

class QLineEdit;
class QPlainTextEdit;

namespace qv {

class PullToRefreshList;

class CreateAlbumPage : public BaseStateWidget
{
    Q_OBJECT
public:
    CreateAlbumPage(qint64 fileId, QString fileTitle, QWidget *parent = nullptr,
                    ProviderContainer *container = nullptr);

    // What stops a publish: "参数不能是空的", "描述很重要、请尽可能长一些。" (under 8 UTF-16 units), or
    // nothing. The texts are taken as they stand, spaces included.
    static std::optional<QString> refusal(const QString &title, const QString &description);

    QLineEdit *titleField() const { return m_title; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    GuardedTask<> submit();

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;

private:
    qint64 m_fileId;
    QString m_fileTitle;
    QLineEdit *m_title = nullptr;
    QPlainTextEdit *m_description = nullptr;
};

// Pushes CreateAlbumPage over context; true once the album was submitted, after the toast
// "分享已提交,管理员审核后才会显示在分享广场" (the operation sheet's "分享到广场" calls this and closes).
QCoro::Task<bool> showCreateAlbumPage(QWidget *context, qint64 fileId, QString fileTitle);

using MyAlbumListModel = KeyedListModel<AlbumData, qint64>;

// One own album: cover (when there is one), title, the description in small grey text (wrapped
// within 300 by 300), and a heart with the likes; each row as high as its description needs.
class MyAlbumItemWidget : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Whether pos hits the heart and count, which take no tap.
    bool isLikes(const QRect &row, const AlbumData &album, const QFont &font, const QPoint &pos) const;

private:
    struct Layout;
    Layout layoutOf(const QRect &row, const AlbumData &album, const QFont &font) const;
    // The descriptions laid out once, and the rows' heights by album id for one width and font:
    // an album's texts never change under its id.
    mutable RowTextCache m_texts;
    mutable QHash<qint64, int> m_heights;
    mutable int m_heightsWidth = -1;
    mutable QString m_heightsFont;
};

// The albums the user shared ("我的分享"); a tap opens the album's sheet, and a deleted album
// reloads the list.
class MyShareAlubmPage : public HolderListPage<MyAlbumListModel, albums::ShareCloudFileListNotifier>
{
    Q_OBJECT
public:
    explicit MyShareAlubmPage(QWidget *parent = nullptr, ProviderContainer *container = nullptr);
    GuardedTask<> openRow(AlbumData album);

protected:
    QWidget *makeList(PullToRefreshList *&pull) override;
};

class _ShowBottomShareAblulDialog : public RecordSheet<AlbumData>
{
    Q_OBJECT
public:
    using RecordSheet::RecordSheet;

protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;
};

// true after a deletion (whatever the service answered), none when dismissed.
QCoro::Task<std::optional<bool>> showBottomShareAlbumDialog(QWidget *context, AlbumData album);

// "myShareAlbum" under "/", and the files tab's door to the plaza.
AreaRoutes albumRoutes(const RouteKeys &keys);

} // namespace qv
