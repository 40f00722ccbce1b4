// Publishing a file as an album (CreateAlbumPage), the user's own albums ("/myShareAlbum",
// MyShareAlubmPage) and the album sheet that deletes one.
//
//   if (co_await showCreateAlbumPage(context, file->getFileId(), file->getFileTitle())) ...  // "分享到广场"
#pragma once

#include "data/album_data.h"
#include "framework/keyed_list_model.h"
#include "framework/refresh_controller.h"
#include "framework/ui/base_state_widget.h"
#include "framework/ui/bottom_sheet.h"
#include "router/route_table.h"
#include "widget/paged_list_page.h"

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
    QCoro::Task<void> submit();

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

// One own album: cover (when there is one), title, description, and a heart with the likes.
class MyAlbumItemWidget : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 78;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Whether pos hits the heart and count, which take no tap.
    static bool isLikes(const QRect &row, const AlbumData &album, const QFont &font, const QPoint &pos);

private:
    static QRect likesRect(const QRect &row, const AlbumData &album, const QFont &font);
};

class MyShareAlubmPage : public PagedListPage
{
    Q_OBJECT
public:
    explicit MyShareAlubmPage(QWidget *parent = nullptr, ProviderContainer *container = nullptr);
    PullToRefreshList *list() const { return pull(); }
    MyAlbumListModel *model() const { return m_model; }
    QCoro::Task<void> openRow(AlbumData album);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
    QWidget *makeHeader() override;
    QWidget *makeList(PullToRefreshList *&pull) override;
    QCoro::Task<RefreshResult> fetchFirst() override;
    QCoro::Task<RefreshResult> fetchNext() override;

private:
    MyAlbumListModel *m_model = nullptr;
};

class _ShowBottomShareAblulDialog : public BaseBottomDialog
{
    Q_OBJECT
public:
    explicit _ShowBottomShareAblulDialog(AlbumData album, QWidget *parent = nullptr);

protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;

private:
    AlbumData m_album;
};

// true after a deletion (whatever the service answered), none when dismissed.
QCoro::Task<std::optional<bool>> showBottomShareAlbumDialog(QWidget *context, AlbumData album);

// "myShareAlbum" under "/", and the files tab's door to the plaza.
AreaRoutes albumRoutes(const RouteKeys &keys);

} // namespace qv
