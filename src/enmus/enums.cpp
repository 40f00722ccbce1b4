/*
 * Maps each named FileOperation to its text in a switch without a default; drity and compute
 * return their literals directly, while the other non-empty texts go through Localization::i18n.
 */
#include "enmus/enums.h"

#include "i18n/localization.h"

namespace qv {

QString OperationName::toTitle(FileOperation operation)
{
    switch (operation) {
    case FileOperation::normal:
        return QString();
    case FileOperation::upload:
        return Localization::i18n(QStringLiteral("上传中"));
    case FileOperation::download:
        return Localization::i18n(QStringLiteral("downloading"));
    case FileOperation::pause:
        return Localization::i18n(QStringLiteral("已暂停"));
    case FileOperation::fail:
        return Localization::i18n(QStringLiteral("失败"));
    case FileOperation::queue:
        return Localization::i18n(QStringLiteral("queue"));
    case FileOperation::drity:
        return QStringLiteral("垃圾回收站");
    case FileOperation::compute:
        return QStringLiteral("处理中");
    }
    // Reached by an integer cast to FileOperation that matches no case, such as 9; the text is
    // empty, as for normal.
    return QString();
}

} // namespace qv
