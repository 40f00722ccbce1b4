/*
 * Formats millisecond timestamps as local dates, with today and yesterday replaced by translated
 * words.
 */
#include "utils/time_utils.h"

#include "framework/clock.h"
#include "i18n/localization.h"

#include <QDateTime>

namespace qv {

QString TimeUtils::timeToString(qint64 ms)
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms);
    const qint64 now = Platform<Clock>::get().nowMs();
    const QDate day = time.date();
    // Calendar dates are compared, not elapsed time: at 00:10, a time 20 minutes earlier already
    // counts as yesterday.
    if (day == QDateTime::fromMSecsSinceEpoch(now).date())
        return Localization::i18n(QStringLiteral("今天"));
    if (day == QDateTime::fromMSecsSinceEpoch(now - 86'400'000).date())
        return Localization::i18n(QStringLiteral("昨天"));
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString TimeUtils::timeToYYYYMMDD(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace qv
