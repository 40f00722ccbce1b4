// The application font: the installed Noto Sans (fonts-noto-core), never fetched.
#pragma once

#include <QString>

namespace qv::AppData {

inline QString font()
{
    return QStringLiteral("Noto Sans");
}

} // namespace qv::AppData
