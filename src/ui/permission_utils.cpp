#include "ui/permission_utils.h"

#include "databases/settings.h"
#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "utils/x_file_picker_util.h"

namespace qv {

QCoro::Task<bool> PermissionUtils::reqeustStorge(QWidget *context)
{
    if (!Settings::defaultFileSavePath().isEmpty())
        co_return true;
    AppUtils::toast(context, QStringLiteral("请选择一个保存目录"));
    const QString picked = co_await XFilePickerUtil::seletePath();
    if (picked.isEmpty())
        co_return false;
    // The picked folder is stored as picked: there is no sandbox path to map back here.
    spawn(Settings::defaultFileSavePath(picked));
    co_return true;
}

} // namespace qv
