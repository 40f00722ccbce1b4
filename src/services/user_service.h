// UserService: the account endpoints under "user/": log-in, registration, verification codes,
// account operations, activities, reports, feedback, messages, the family disk and albums.
// POST operations take the caller's body map; the two GET operations take their query values.
#pragma once

#include "data/activity.h"
#include "data/album_data.h"
#include "data/app_user_config.h"
#include "data/cloud_file_entity.h"
#include "data/family_disk_data.h"
#include "data/feedback.h"
#include "data/message.h"
#include "data/user.h"
#include "services/base_service.h"

namespace qv {

class UserService : public BaseService
{
public:
    using BaseService::BaseService;

    // Account.
    QCoro::Task<BaseResp<User>> login(Json body) const;
    // "register" is a reserved word in C++.
    QCoro::Task<BaseResp<User>> register_(Json body) const;
    // The stored token travels in the Authorization header; the body is empty.
    QCoro::Task<BaseResp<User>> tokenLogin(Json body = Json::object()) const;
    QCoro::Task<BaseResp<QString>> emailVerifyCodeSend(QString email, QString guid, qint64 type) const;
    QCoro::Task<BaseResp<Json>> forgetPassword(Json body) const;
    QCoro::Task<BaseResp<QString>> binding(Json body) const;
    QCoro::Task<BaseResp<QString>> claerUserInfo(Json body) const;
    // The payload depends on the operation: a text, an integer or a map.
    QCoro::Task<BaseResp<Json>> operation(Json body) const;
    QCoro::Task<BaseResp<AppUserConfig>> appUserConfig(Json body) const;
    QCoro::Task<BaseResp<Activity>> firstEnterApplicationActivity(QString guid) const;
    QCoro::Task<BaseResp<QString>> fetchActivityData(Json body) const;
    QCoro::Task<BaseResp<QString>> jubao(Json body) const;

    // Feedback and messages.
    QCoro::Task<BaseResp<QString>> feedback(Json body) const;
    QCoro::Task<BaseRespPage<Feedback>> getAllFeedback(Json body) const;
    QCoro::Task<BaseRespList<Message>> message(Json body = Json::object()) const;
    QCoro::Task<BaseResp<QString>> messageAction(Json body) const;
    QCoro::Task<BaseResp<QString>> messageDelete(Json body) const;
    QCoro::Task<BaseResp<QString>> messageRead(Json body) const;
    QCoro::Task<BaseResp<QString>> clearAll(Json body = Json::object()) const;

    // Family disk.
    QCoro::Task<BaseResp<FamilyDiskData>> myFamilyDisk(Json body = Json::object()) const;
    QCoro::Task<BaseResp<QString>> familyDiskOperation(Json body) const;
    QCoro::Task<BaseRespPage<CloudFileData>> familyDiskAllCloudDownloadTask(Json body) const;

    // Albums.
    QCoro::Task<BaseRespPage<AlbumData>> albumList(Json body) const;
    QCoro::Task<BaseRespPage<AlbumData>> albumMyList(Json body) const;
    QCoro::Task<BaseRespPage<CloudFileData>> albumChids(Json body) const;
    QCoro::Task<BaseRespPage<CloudFileData>> childInchids(Json body) const;
    QCoro::Task<BaseResp<QString>> albumCreate(Json body) const;
    QCoro::Task<BaseResp<QString>> albumSave(Json body) const;
    QCoro::Task<BaseResp<QString>> albumRecommend(Json body) const;
    QCoro::Task<BaseResp<QString>> albumDelete(Json body) const;
};

} // namespace qv
