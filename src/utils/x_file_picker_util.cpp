/*
 * Wraps the platform's file and folder pickers in coroutines; the single-file pick takes the first
 * entry of the general one.
 */
#include "utils/x_file_picker_util.h"

namespace qv {

QCoro::Task<QString> XFilePickerUtil::seletePath()
{
    // The picker's title is the same in every language.
    const QString title = QStringLiteral("选择下载位置");
    co_return Platform<FilePicker>::get().getDirectoryPath(title).value_or(QString());
}

QCoro::Task<QList<PickedFile>> XFilePickerUtil::seleteAllFile()
{
    co_return Platform<FilePicker>::get().pickFiles();
}

QCoro::Task<std::optional<QString>> XFilePickerUtil::selectSingleFile()
{
    const QList<PickedFile> files = co_await seleteAllFile();
    // An entry without a path counts as no choice, so a returned path is never empty.
    if (files.isEmpty() || files.first().path.isEmpty())
        co_return std::nullopt;
    co_return files.first().path;
}

QCoro::Task<std::optional<QString>> XFilePickerUtil::selectSingleImage()
{
    co_return std::nullopt;
}

} // namespace qv
