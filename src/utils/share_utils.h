// The text of a share link as it goes on the clipboard.
#pragma once

#include "data/share_cloud_file.h"

#include <QString>

namespace qv {

class ClipboardUtil
{
public:
    static void setData(const QString &text);
};

class ShareUtils
{
public:
    // "<link>\r\n<title>\r\n<hint>"; remembers the code in shareCodeList and copies the text.
    static QString copyCloudFileUrl(const ShareCloudFile &share);
    // The web link of a share code.
    static QString shareLink(const QString &code);
};

} // namespace qv
