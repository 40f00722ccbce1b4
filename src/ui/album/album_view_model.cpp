/*
 * Turns each album action into one call on the user service: it builds a JSON body, awaits the
 * typed reply and cuts it down to the rows, flag or message the screens use. The list calls share
 * pageBody and rowsOf and let the exception of a failed call through to whoever awaits them.
 * Saving, recommending, creating and deleting go through request with a progress text and turn
 * RequestFailed into none or false, so their callers need no try block. Nothing is remembered
 * between calls.
 */
#include "ui/album/album_view_model.h"

#include "framework/loading_helper.h"
#include "framework/ui/app_utils.h"
#include "i18n/localization.h"

#include <QWidget>

namespace qv {

namespace {

Json pageBody(qint64 page)
{
    Json body = Json::object();
    body["page"] = page;
    body["size"] = AlbumViewModel::kPageSize;
    return body;
}

// A refusal gives the same empty list as a page without rows, so a caller cannot tell the two
// apart.
template <class T> QList<T> rowsOf(const BaseRespPage<T> &reply)
{
    return reply.isSuccess() ? reply.pagination.data : QList<T>();
}

} // namespace

QCoro::Task<QList<AlbumData>> AlbumViewModel::fetchAlbumDataList(qint64 page, qint64 type)
{
    Json body = pageBody(page);
    body["type"] = type;
    // The named local lives in the coroutine frame, so the service object outlasts the co_await on
    // its call.
    const UserService user = service();
    const auto reply = co_await user.albumList(std::move(body));
    co_return rowsOf(reply);
}

QCoro::Task<QList<CloudFileData>> AlbumViewModel::fetchAlbumChildsList(qint64 page, qint64 type, qint64 albumId)
{
    Json body = pageBody(page);
    body["type"] = type;
    body["album_id"] = albumId;
    const UserService user = service();
    const auto reply = co_await user.albumChids(std::move(body));
    co_return rowsOf(reply);
}

QCoro::Task<QList<CloudFileData>> AlbumViewModel::loadChildInChids(qint64 page, qint64 folderId)
{
    Json body = pageBody(page);
    body["folder_id"] = folderId;
    const UserService user = service();
    const auto reply = co_await user.childInchids(std::move(body));
    co_return rowsOf(reply);
}

QCoro::Task<QList<AlbumData>> AlbumViewModel::fetchMyAlbumDataList(qint64 page)
{
    const UserService user = service();
    const auto reply = co_await user.albumMyList(pageBody(page));
    co_return rowsOf(reply);
}

QCoro::Task<std::optional<QString>> AlbumViewModel::save(QPointer<QWidget> context, qint64 albumId)
{
    Json body{{"album_id", albumId}};
    const UserService user = service();
    // Declared outside the try because the checks below still need it once the call is over.
    BaseResp<QString> reply;
    try {
        reply = co_await request(user.albumSave(std::move(body)), Localization::i18n(QStringLiteral("保存中")));
    } catch (const RequestFailed &) {
        co_return std::nullopt;
    }
    if (reply.isSuccess())
        co_return reply.msg;
    // The widget may have been destroyed or hidden during the call; QPointer is null in the first
    // case. The toast is then skipped and the result is still none.
    if (context && context->isVisible())
        AppUtils::toast(context, reply.msg);
    co_return std::nullopt;
}

QCoro::Task<bool> AlbumViewModel::recommend(qint64 albumId)
{
    Json body{{"album_id", albumId}};
    const UserService user = service();
    try {
        const BaseResp<QString> reply =
            co_await request(user.albumRecommend(std::move(body)), Localization::i18n(QStringLiteral("操作中")));
        co_return reply.isSuccess();
    } catch (const RequestFailed &) {
        co_return false;
    }
}

Json AlbumViewModel::createBody(const QString &description, const QList<qint64> &fileIds, const QString &title)
{
    // Order and duplicates stay as given: ids 7 and 9 become [7,9], and no ids become [] rather
    // than null.
    Json fids = Json::array();
    for (qint64 id : fileIds)
        fids.push_back(id);
    Json body = Json::object();
    body["title"] = title.toStdString();
    body["fids"] = std::move(fids);
    body["description"] = description.toStdString();
    return body;
}

QCoro::Task<bool> AlbumViewModel::create(QString description, QList<qint64> fileIds, QString title)
{
    const UserService user = service();
    try {
        const BaseResp<QString> reply = co_await request(user.albumCreate(createBody(description, fileIds, title)),
                                                         Localization::i18n(QStringLiteral("createing")));
        co_return reply.isSuccess();
    } catch (const RequestFailed &) {
        co_return false;
    }
}

QCoro::Task<std::optional<QString>> AlbumViewModel::delete_(qint64 albumId)
{
    Json body{{"album_id", albumId}};
    const UserService user = service();
    try {
        // isSuccess is not asked here, so a refusal's message comes back just like that of a
        // success.
        const BaseResp<QString> reply =
            co_await request(user.albumDelete(std::move(body)), Localization::i18n(QStringLiteral("deleteing")));
        co_return reply.msg;
    } catch (const RequestFailed &) {
        co_return std::nullopt;
    }
}

} // namespace qv
