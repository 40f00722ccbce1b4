// The file operation sheet of a row, which the sheet's own area installs at start-up. Unset, a
// row's "more" opens nothing. The sheet reports what it did through report (rename carries the
// new title, error a text).
#pragma once

#include "data/cloud_file_wrappers.h"
#include "enmus/enums.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace qv {

struct FileOperationSheet {
    using Report = std::function<void(CloudFileOperationAction action, QString value)>;
    using Open = std::function<void(QWidget *context, CloudFileRow file, QList<CloudFileOperationAction> operations,
                                    Report report)>;
    static Open &open()
    {
        static Open call;
        return call;
    }
};

} // namespace qv
