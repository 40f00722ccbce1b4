// File and folder pickers of the desktop.
#pragma once

#include "platform/desktop_services.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

namespace qv {

class XFilePickerUtil
{
public:
    // Titled "选择下载位置" in every language; the chosen folder or "" when cancelled.
    static QCoro::Task<QString> seletePath();
    static QCoro::Task<QList<PickedFile>> seleteAllFile();
    // The first picked file's path; none when cancelled or without a path.
    static QCoro::Task<std::optional<QString>> selectSingleFile();
    // Shows nothing and picks nothing.
    static QCoro::Task<std::optional<QString>> selectSingleImage();
};

} // namespace qv
