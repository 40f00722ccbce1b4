// OpenLog: one play-history entry. Also the row of the local table `open_log` and the element of
// the service's history list. "position" is in whole seconds, "length" in milliseconds.
#pragma once

#include "framework/record.h"

namespace qv {

class OpenLog : public BaseEntity
{
public:
    qint64 openLogId = 0;
    QString title;
    qint64 createTime = 0;
    qint64 position = 0;
    qint64 length = 0;
    qint64 fileId = 0;
    qint64 fileType = 0;
    qint64 ovid = 0;
    QString img;
    QString userUid;
    qint64 updateTime = 0;

    static constexpr std::string_view typeName = "OpenLog";
    static constexpr auto fields()
    {
        using R = OpenLog;
        using namespace rec;
        return std::tuple{field<&R::openLogId>("openLogId", Required),
                          field<&R::title>("title", Required),
                          field<&R::createTime>("createTime", Required),
                          field<&R::position>("position", Required),
                          field<&R::length>("length", Required),
                          field<&R::fileId>("fileId", Required),
                          field<&R::fileType>("fileType", Required),
                          field<&R::ovid>("ovid", Required),
                          field<&R::img>("img"),
                          field<&R::userUid>("userUid"),
                          field<&R::updateTime>("updateTime")};
    }
    QV_RECORD(OpenLog)

    template <class Change> OpenLog copyWith(Change &&change) const
    {
        OpenLog c = *this;
        std::forward<Change>(change)(c);
        return c;
    }
};

} // namespace qv
