// File utilities: file kind by name.
#pragma once

#include "enmus/enums.h"

#include <QString>

namespace qv {

class FileUtils
{
public:
    // The first kind whose test holds, in a fixed order; the three plain suffix tests
    // (".pdf", ".xml", ".doc") compare exactly, the list tests ignore case.
    static FileType getFileType(const QString &name);
};

} // namespace qv
