// Date texts of times in milliseconds since 1970-01-01 UTC, in local time, against the process
// clock.
#pragma once

#include <QString>

namespace qv {

class TimeUtils
{
public:
    // The translation of "今天" or "昨天" for those days, else "yyyy-MM-dd HH:mm:ss".
    static QString timeToString(qint64 ms);
    static QString timeToYYYYMMDD(qint64 ms);
};

} // namespace qv
