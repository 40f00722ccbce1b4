// DownloadEngineItemInfo: the progress text the transfer engine returns for one download task.
// Every key is optional. Status 2 downloading, 4 finished, 5 failed; other values change nothing.
// "errorCode" says why a failed task failed (the engine's MORVEX_ERR_* values; 0 when it does not say).
#pragma once

#include "framework/record.h"

namespace qv {

class DownloadEngineItemInfo : public BaseEntity
{
public:
    QString fid;
    qint64 fsize = 0;
    qint64 down = 0;
    qint64 status = 0;
    qint64 speed = 0;
    qint64 errorCode = 0;

    static constexpr std::string_view typeName = "DownloadEngineItemInfo";
    static constexpr auto fields()
    {
        using R = DownloadEngineItemInfo;
        using namespace rec;
        return std::tuple{field<&R::fid>("fid"),       field<&R::fsize>("fsize"), field<&R::down>("down"),
                          field<&R::status>("status"), field<&R::speed>("speed"), field<&R::errorCode>("errorCode")};
    }
    QV_RECORD(DownloadEngineItemInfo)
};

} // namespace qv
