// Makes sure a download folder is set before a download, asking the user to pick one.
#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace qv {

class PermissionUtils
{
public:
    // true when a folder is stored or was just picked; false when the user cancelled.
    static QCoro::Task<bool> reqeustStorge(QWidget *context);
};

} // namespace qv
