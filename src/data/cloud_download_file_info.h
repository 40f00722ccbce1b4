// What a link holds before a cloud download task fetches it: the outcome (code -1: the service
// could not read the link, "message" says why), the content and its files.
#pragma once

#include "framework/record.h"

#include <optional>

namespace qv {

class CloudDownloadFileInfoItem : public BaseEntity
{
public:
    QString fname;
    qint64 fsize = 0;
    qint64 index = 0; // sent back in "indexs" when the file is chosen

    static constexpr std::string_view typeName = "CloudDownloadFileInfoItem";
    static constexpr auto fields()
    {
        using R = CloudDownloadFileInfoItem;
        using namespace rec;
        return std::tuple{field<&R::fname>("fname", Required), field<&R::fsize>("fsize", Required),
                          field<&R::index>("index", Required)};
    }
    QV_RECORD(CloudDownloadFileInfoItem)
};

class CloudDownloadFileInfoBody : public BaseEntity
{
public:
    QString fname;
    qint64 fsize = 0;
    QList<CloudDownloadFileInfoItem> items;
    QString hash;
    bool multi = false;

    static constexpr std::string_view typeName = "CloudDownloadFileInfoBody";
    static constexpr auto fields()
    {
        using R = CloudDownloadFileInfoBody;
        using namespace rec;
        return std::tuple{field<&R::fname>("fname", Required), field<&R::fsize>("fsize", Required),
                          field<&R::items>("items", Required), field<&R::hash>("hash", Required),
                          field<&R::multi>("multi", Required)};
    }
    QV_RECORD(CloudDownloadFileInfoBody)
};

class CloudDownloadFileInfo : public BaseEntity
{
public:
    qint64 code = 0;
    QString message;
    std::optional<CloudDownloadFileInfoBody> body;

    static constexpr std::string_view typeName = "CloudDownloadFileInfo";
    static constexpr auto fields()
    {
        using R = CloudDownloadFileInfo;
        using namespace rec;
        return std::tuple{field<&R::code>("code", Required), field<&R::message>("message", Required),
                          field<&R::body>("body")};
    }
    QV_RECORD(CloudDownloadFileInfo)

    bool failed() const { return code == -1; }
};

} // namespace qv
