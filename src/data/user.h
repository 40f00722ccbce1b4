// User: the signed-in account as the service returns it, and the single row of the local table
// `user`. The row never holds a credential: the session token lives in secure storage and the
// download token comes again with the next token log-in.
#pragma once

#include "framework/record.h"

namespace qv {

class User : public BaseEntity
{
public:
    QString uid;
    QString token; // session token: a credential
    qint64 coin = 0;
    qint64 vipTime = 0;
    QString nickname;
    QString downloadToken; // transfer credential
    QString avatar;
    qint64 hasCloudFileSize = 0;
    qint64 isVip = 0;
    QString email;
    QString account;
    QString phone;

    static constexpr std::string_view typeName = "User";
    static constexpr auto fields()
    {
        using R = User;
        using namespace rec;
        return std::tuple{field<&R::uid>("uid", Required),
                          field<&R::token>("token", Required | Credential),
                          field<&R::coin>("coin", Required),
                          field<&R::vipTime>("vipTime", Required),
                          field<&R::nickname>("nickname", Required),
                          field<&R::downloadToken>("downloadToken", Required | Credential),
                          field<&R::avatar>("avatar", Required),
                          field<&R::hasCloudFileSize>("hasCloudFileSize"),
                          field<&R::isVip>("isVip"),
                          field<&R::email>("email"),
                          field<&R::account>("account"),
                          field<&R::phone>("phone")};
    }
    QV_RECORD(User)

    template <class Change> User copyWith(Change &&change) const
    {
        User c = *this;
        std::forward<Change>(change)(c);
        return c;
    }

    // Only 1 means a member; the service sends other values for lapsed accounts.
    bool isMember() const { return isVip == 1; }

    // The row of table `user`: the JSON form with both credentials written as empty texts.
    Json toRowJson() const
    {
        User row = *this;
        row.token.clear();
        row.downloadToken.clear();
        return row.toJson();
    }
};

} // namespace qv
