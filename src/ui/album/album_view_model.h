// The album calls of the user service: the plaza, an album's contents, a folder inside an album
// or a received share, the user's own albums, and saving, liking, publishing and deleting.
#pragma once

#include "data/album_data.h"
#include "data/cloud_file_entity.h"
#include "framework/state.h"
#include "services/user_service.h"
#include "ui/base/base_view_model.h"

#include <QList>
#include <QPointer>

#include <optional>

class QWidget;

namespace qv {

class AlbumViewModel : public BaseViewModel<UserService>
{
public:
    using BaseViewModel::BaseViewModel;
    static constexpr qint64 kPageSize = 30;

    // Pages of 30; a reply other than 200 is an empty page. A call without a reply throws.
    QCoro::Task<QList<AlbumData>> fetchAlbumDataList(qint64 page, qint64 type);
    QCoro::Task<QList<CloudFileData>> fetchAlbumChildsList(qint64 page, qint64 type, qint64 albumId);
    QCoro::Task<QList<CloudFileData>> loadChildInChids(qint64 page, qint64 folderId);
    QCoro::Task<QList<AlbumData>> fetchMyAlbumDataList(qint64 page);

    // Under the overlay. save: the reply's message on 200, else none (the refusal toasted while
    // context is shown); recommend and create: whether the reply was 200; delete: the message.
    // A call without a reply gives none / false / none.
    QCoro::Task<std::optional<QString>> save(QPointer<QWidget> context, qint64 albumId);
    QCoro::Task<bool> recommend(qint64 albumId);
    QCoro::Task<bool> create(QString description, QList<qint64> fileIds, QString title);
    QCoro::Task<std::optional<QString>> delete_(qint64 albumId);

    static Json createBody(const QString &description, const QList<qint64> &fileIds, const QString &title);
};

inline const Provider<std::shared_ptr<AlbumViewModel>> albumViewModelProvider{
    QStringLiteral("albumViewModelProvider"), [](Ref &ref) { return std::make_shared<AlbumViewModel>(ref); }};

} // namespace qv
