/*
 * Turns account, feedback, message, family disk and album calls into requests and hands back the
 * base class's task directly. The POST methods forward the caller's body without looking at it,
 * while the GET methods build their query from separate arguments. The type given to post or get
 * decides how the payload is read, so it has to agree with both the declared return type and what
 * the service sends. A failed request therefore shows when the caller awaits the task.
 */
#include "services/user_service.h"

namespace qv {

namespace {
QString p(const char *path)
{
    // Also used for the query names below, so paths and names alike are limited to Latin-1 text.
    return QString::fromLatin1(path);
}
} // namespace

QCoro::Task<BaseResp<User>> UserService::login(Json body) const
{
    return post<BaseResp<User>>(p("user/login"), std::move(body));
}

QCoro::Task<BaseResp<User>> UserService::register_(Json body) const
{
    return post<BaseResp<User>>(p("user/register"), std::move(body));
}

QCoro::Task<BaseResp<User>> UserService::tokenLogin(Json body) const
{
    return post<BaseResp<User>>(p("user/tokenLogin"), std::move(body));
}

QCoro::Task<BaseResp<QString>> UserService::emailVerifyCodeSend(QString email, QString guid, qint64 type) const
{
    // The query holds only strings, so type is written in decimal (2 becomes "2"); the pairs go
    // out in the order email, guid, type.
    return get<BaseResp<QString>>(p("user/register/verifyCodeSend"),
                                  {{p("email"), email}, {p("guid"), guid}, {p("type"), QString::number(type)}});
}

QCoro::Task<BaseResp<Json>> UserService::forgetPassword(Json body) const
{
    // The payload is kept as Json rather than a typed object, so the caller must test its kind
    // before using it.
    return post<BaseResp<Json>>(p("user/forgetPassword"), std::move(body));
}

QCoro::Task<BaseResp<QString>> UserService::binding(Json body) const
{
    return post<BaseResp<QString>>(p("user/binding"), std::move(body));
}

QCoro::Task<BaseResp<QString>> UserService::claerUserInfo(Json body) const
{
    // The path is spelled differently from the method, so a search for one does not find the
    // other.
    return post<BaseResp<QString>>(p("user/clearUserInfo"), std::move(body));
}

QCoro::Task<BaseResp<Json>> UserService::operation(Json body) const
{
    return post<BaseResp<Json>>(p("user/operation"), std::move(body));
}

QCoro::Task<BaseResp<AppUserConfig>> UserService::appUserConfig(Json body) const
{
    return post<BaseResp<AppUserConfig>>(p("user/appUserConfig"), std::move(body));
}

QCoro::Task<BaseResp<Activity>> UserService::firstEnterApplicationActivity(QString guid) const
{
    return get<BaseResp<Activity>>(p("user/faaActivity"), {{p("guid"), guid}});
}

QCoro::Task<BaseResp<QString>> UserService::fetchActivityData(Json body) const
{
    return post<BaseResp<QString>>(p("user/activity/content"), std::move(body));
}

QCoro::Task<BaseResp<QString>> UserService::jubao(Json body) const
{
    return post<BaseResp<QString>>(p("user/fileBlackList"), std::move(body));
}

QCoro::Task<BaseResp<QString>> UserService::feedback(Json body) const
{
    return post<BaseResp<QString>>(p("user/feedback"), std::move(body));
}

QCoro::Task<BaseRespPage<Feedback>> UserService::getAllFeedback(Json body) const
{
    // Listing goes to the operation path, while feedback above posts to its parent and gets a text
    // instead of a page.
    return post<BaseRespPage<Feedback>>(p("user/feedback/operation"), std::move(body));
}

QCoro::Task<BaseRespList<Message>> UserService::message(Json body) const
{
    return post<BaseRespList<Message>>(p("user/message"), std::move(body));
}

QCoro::Task<BaseResp<QString>> UserService::messageAction(Json body) const
{
    return post<BaseResp<QString>>(p("user/message/action"), std::move(body));
}

QCoro::Task<BaseResp<QString>> UserService::messageDelete(Json body) const
{
    return post<BaseResp<QString>>(p("user/message/delete"), std::move(body));
}

QCoro::Task<BaseResp<QString>> UserService::messageRead(Json body) const
{
    return post<BaseResp<QString>>(p("user/message/read"), std::move(body));
}

QCoro::Task<BaseResp<QString>> UserService::clearAll(Json body) const
{
    // With the default argument the POST carries an empty JSON object rather than no body.
    return post<BaseResp<QString>>(p("user/message/clearAll"), std::move(body));
}

QCoro::Task<BaseResp<FamilyDiskData>> UserService::myFamilyDisk(Json body) const
{
    return post<BaseResp<FamilyDiskData>>(p("user/familyDisk/myFamilyDisk"), std::move(body));
}

QCoro::Task<BaseResp<QString>> UserService::familyDiskOperation(Json body) const
{
    return post<BaseResp<QString>>(p("user/familyDisk/operation"), std::move(body));
}

QCoro::Task<BaseRespPage<CloudFileData>> UserService::familyDiskAllCloudDownloadTask(Json body) const
{
    // Same path as familyDiskOperation, which reads a text; the body's operation must be one that
    // answers with a page, or the read throws EnvelopeError.
    return post<BaseRespPage<CloudFileData>>(p("user/familyDisk/operation"), std::move(body));
}

QCoro::Task<BaseRespPage<AlbumData>> UserService::albumList(Json body) const
{
    return post<BaseRespPage<AlbumData>>(p("user/cloudFileAlbum/list"), std::move(body));
}

QCoro::Task<BaseRespPage<AlbumData>> UserService::albumMyList(Json body) const
{
    return post<BaseRespPage<AlbumData>>(p("user/cloudFileAlbum/myList"), std::move(body));
}

QCoro::Task<BaseRespPage<CloudFileData>> UserService::albumChids(Json body) const
{
    // The payload is a page of files, unlike albumList and albumMyList, whose pages hold albums.
    return post<BaseRespPage<CloudFileData>>(p("user/cloudFileAlbum/childs"), std::move(body));
}

QCoro::Task<BaseRespPage<CloudFileData>> UserService::childInchids(Json body) const
{
    return post<BaseRespPage<CloudFileData>>(p("user/cloudFileAlbum/childInChild"), std::move(body));
}

QCoro::Task<BaseResp<QString>> UserService::albumCreate(Json body) const
{
    // Answers with a text, as do save, recommend and delete below; none of them hands back a typed
    // AlbumData, so a caller that wants one has to read a list again.
    return post<BaseResp<QString>>(p("user/cloudFileAlbum/create"), std::move(body));
}

QCoro::Task<BaseResp<QString>> UserService::albumSave(Json body) const
{
    return post<BaseResp<QString>>(p("user/cloudFileAlbum/save"), std::move(body));
}

QCoro::Task<BaseResp<QString>> UserService::albumRecommend(Json body) const
{
    return post<BaseResp<QString>>(p("user/cloudFileAlbum/recommend"), std::move(body));
}

QCoro::Task<BaseResp<QString>> UserService::albumDelete(Json body) const
{
    return post<BaseResp<QString>>(p("user/cloudFileAlbum/delete"), std::move(body));
}

} // namespace qv
