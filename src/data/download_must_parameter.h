// DownloadMustParameter: the download grant the service returns before a file or folder is
// downloaded. A folder grant carries one child grant per file inside it.
#pragma once

#include "data/cloud_file_entity.h"
#include "framework/record.h"

#include <optional>

namespace qv {

class DownloadMustParameter : public BaseEntity
{
public:
    QString cloudFileId;
    QString token; // download token: a credential
    bool isFolder = false;
    std::optional<QList<DownloadMustParameter>> childs;
    std::optional<CloudFileData> data;

    static constexpr std::string_view typeName = "DownloadMustParameter";
    static constexpr auto fields()
    {
        using R = DownloadMustParameter;
        using namespace rec;
        return std::tuple{field<&R::cloudFileId>("cloudFileId", Required),
                          field<&R::token>("token", Required | Credential), field<&R::isFolder>("isFolder", Required),
                          field<&R::childs>("childs"), field<&R::data>("data")};
    }
    QV_RECORD(DownloadMustParameter)
};

} // namespace qv
