// UploadEngineItemInfo: the progress text the transfer engine returns for one upload task.
// Every key is optional. Status 1 preparing, 2 uploading, 3 finished on the engine's side,
// 4 failed; other values change nothing.
#pragma once

#include "framework/record.h"

#include <cmath>

namespace qv {

class UploadEngineItemInfo : public BaseEntity
{
public:
    QString fid;
    QString sha1;
    QString psha1;
    qint64 errorCode = 0;
    double progress = 0.0; // share done, 0.0 to 1.0
    qint64 status = 0;
    qint64 speed = 0;

    static constexpr std::string_view typeName = "UploadEngineItemInfo";
    static constexpr auto fields()
    {
        using R = UploadEngineItemInfo;
        using namespace rec;
        return std::tuple{field<&R::fid>("fid"),           field<&R::sha1>("sha1"),
                          field<&R::psha1>("psha1"),       field<&R::errorCode>("errorCode"),
                          field<&R::progress>("progress"), field<&R::status>("status"),
                          field<&R::speed>("speed")};
    }
    QV_RECORD(UploadEngineItemInfo)

    // The upload record's "has": the whole part of progress × 100, kept within 0..100 so an odd
    // engine value cannot make a nonsense percentage. The tiny nudge keeps binary rounding from
    // losing a whole percent (0.29 × 100 is 28.999… in doubles).
    qint64 hasPercent() const
    {
        const double p = std::trunc(progress * 100.0 + 1e-9);
        if (!(p > 0))
            return 0;
        return p >= 100 ? 100 : qint64(p);
    }
};

} // namespace qv
