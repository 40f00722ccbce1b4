// ShareCloudFile: one share link. "url" holds the share's code; the password is a credential and
// stays out of the text form.
#pragma once

#include "framework/record.h"

namespace qv {

class ShareCloudFile : public BaseEntity
{
public:
    QString cloudFileId;
    QString url;
    QString subtitle;
    QString title;
    QString sha1;
    // Empty when the share has none. hasPassword() tests just this text, so an absent key and an
    // empty one both count as no password.
    QString password;
    QString img;
    qint64 userId = 0;
    // Starts at 0 and its key is optional, so 0 can also mean that the reply did not give a time.
    qint64 shareTime = 0; // end of validity
    qint64 fileType = 0;
    QString nickname;
    QString avatar;
    qint64 fileSize = 0;

    static constexpr std::string_view typeName = "ShareCloudFile";
    static constexpr auto fields()
    {
        using R = ShareCloudFile;
        using namespace rec;
        // "cloudFileId" is the one Required key. A share can arrive without a title, nickname or
        // password, so code that uses the other members has to cope with empty texts and zeros.
        return std::tuple{field<&R::cloudFileId>("cloudFileId", Required),
                          field<&R::url>("url"),
                          field<&R::subtitle>("subtitle"),
                          field<&R::title>("title"),
                          field<&R::sha1>("sha1"),
                          field<&R::password>("password", Credential),
                          field<&R::img>("img"),
                          field<&R::userId>("userId"),
                          field<&R::shareTime>("shareTime"),
                          field<&R::fileType>("fileType"),
                          field<&R::nickname>("nickname"),
                          field<&R::avatar>("avatar"),
                          field<&R::fileSize>("fileSize")};
    }
    QV_RECORD(ShareCloudFile)

    bool hasPassword() const { return !password.isEmpty(); }
};

} // namespace qv
