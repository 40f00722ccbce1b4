// CloudFileUploadInfo: the description of an upload target. Registered with the reply decoders;
// no request asks for it at present.
#pragma once

#include "framework/record.h"

namespace qv {

// Each of the nine keys is Required, so the defaults below serve only an object made in code and
// never stand in for a key the reply lacks.
class CloudFileUploadInfo
{
public:
    bool large = false;
    QString fileName;
    QString fileContentType;
    QString authorizationToken; // a credential
    // Text here, while CloudFileData::fileId is a number that starts at -1, so one cannot be
    // assigned to the other without a conversion.
    QString fileId;
    QString uploadFileId;
    QString uploadUrl;
    QString sha1;
    qint64 fileSize = 0;

    static constexpr std::string_view typeName = "CloudFileUploadInfo";
    static constexpr auto fields()
    {
        using R = CloudFileUploadInfo;
        using namespace rec;
        // The two marks on authorizationToken are independent: Required demands the key,
        // Credential flags its value as a secret. Keep both when editing the entry.
        return std::tuple{field<&R::large>("large", Required),
                          field<&R::fileName>("fileName", Required),
                          field<&R::fileContentType>("fileContentType", Required),
                          field<&R::authorizationToken>("authorizationToken", Required | Credential),
                          field<&R::fileId>("fileId", Required),
                          field<&R::uploadFileId>("uploadFileId", Required),
                          field<&R::uploadUrl>("uploadUrl", Required),
                          field<&R::sha1>("sha1", Required),
                          field<&R::fileSize>("fileSize", Required)};
    }
    QV_RECORD(CloudFileUploadInfo)
};

} // namespace qv
