// Locations with query values. Every value is percent-encoded, so a link holding "&", "+",
// "#" or "=" reaches its page whole and cannot change the other values.
#pragma once

#include <QString>

namespace qv {

class MobileRouter
{
public:
    static QString addCloudDownload(qint64 folderId, const QString &parentPath, const QString &url);
    static QString myFamilyDiskTask(bool isAdmin);
    static QString myFamilyDiskTaskChild(bool isAdmin);
    // One query value, encoded.
    static QString encode(const QString &value);
};

} // namespace qv
