// File-kind tests by name: each is true when the lower-cased name ends with one of the kind's
// extensions. Lists without a leading point match any name ending in those letters.
#pragma once

#include <QString>

namespace qv {

class FileFormatUtil
{
public:
    static bool isVideoFormat(const QString &name);
    static bool isTxtFormat(const QString &name);
    static bool isImageFormat(const QString &name);
    static bool isBookFormat(const QString &name);
    static bool isAudioFormat(const QString &name);
    static bool isApplicationFormat(const QString &name);
};

// The process-wide holder of the one FileFormatUtil.
struct XFileHelper {
    static const FileFormatUtil &fileFormatUtil()
    {
        static const FileFormatUtil util;
        return util;
    }
};

} // namespace qv
