// The file operation sheet of a row opened from search results, in-folder results and starred
// rows; appWiring fills it with the shared task sheet. Unset, a row's "more" opens nothing. The
// sheet reports what it did through report (rename carries the new title, error a text).
#pragma once

#include "data/cloud_file_wrappers.h"
#include "enmus/enums.h"
#include "framework/seam.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace qv {

struct FileOperationSheet {
    using Report = std::function<void(CloudFileOperationAction action, QString value)>;
    using Open = std::function<void(QWidget *context, CloudFileRow file, QList<CloudFileOperationAction> operations,
                                    Report report)>;
};

inline const Seam<void(QWidget *context, CloudFileRow file, QList<CloudFileOperationAction> operations,
                       FileOperationSheet::Report report)>
    fileOperationSheetOpenSeam{QStringLiteral("fileOperationSheetOpenSeam")};

} // namespace qv
