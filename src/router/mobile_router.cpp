/*
 * Builds location strings from fixed paths and query values for the router to navigate to. Flags
 * are spelled "true" or "false", the two words RouteState::queryBool accepts.
 */
#include "router/mobile_router.h"

#include <QUrl>

namespace qv {

QString MobileRouter::encode(const QString &value)
{
    // The encoded bytes are plain ASCII, so fromLatin1 loses nothing: "a&b" becomes "a%26b".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString MobileRouter::addCloudDownload(qint64 folderId, const QString &parentPath, const QString &url)
{
    return QStringLiteral("/addCloudDownload?folderId=") + QString::number(folderId) + QStringLiteral("&parentPath=")
        + encode(parentPath) + QStringLiteral("&url=") + encode(url);
}

QString MobileRouter::myFamilyDiskTask(bool isAdmin)
{
    return QStringLiteral("/myFamilyDiskTask?isAdmin=") + (isAdmin ? QStringLiteral("true") : QStringLiteral("false"));
}

QString MobileRouter::myFamilyDiskTaskChild(bool isAdmin)
{
    return QStringLiteral("/myFamilyDiskTask/myFamilyDiskTaskChild?isAdmin=")
        + (isAdmin ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace qv
