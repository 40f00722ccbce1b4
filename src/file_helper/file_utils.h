// File utilities: size texts and file kind by name.
#pragma once

#include "enmus/enums.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace qv {

class FileUtils
{
public:
    // Bytes as text: the unit follows the size, a multiple of 1024 is written without decimals,
    // any other size with two, rounded half up. The spacing between number and unit differs from
    // range to range and is part of the format ("1KB", "1 MB", "1.00 TB").
    static QString filesize(qint64 bytes);

    // The first kind whose test holds, in a fixed order; the three plain suffix tests
    // (".pdf", ".xml", ".doc") compare exactly, the list tests ignore case.
    static FileType getFileType(const QString &name);

    // Asked before a download; no free-space check is made, the answer is always yes.
    static QCoro::Task<bool> storageAvailMemIsCanDownloadFile();
};

} // namespace qv
