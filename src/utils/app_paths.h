// The folders start-up prepares: the default download folder and the engine's data folder.
#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace qv {

class AppPaths
{
public:
    // The default download folder for a platform Downloads path: "<Downloads>/Quorvane". A path
    // inside an application container ("/Users/a/Library/Containers/b/Data/Downloads") stands
    // for the user's own Downloads folder ("/Users/a/Downloads").
    static QString defaultSavePathFor(const QString &downloads);
    // Stores the default download folder when none is stored and creates it (with any missing
    // parents) without being waited for. Throws when the desktop names no Downloads folder.
    static QCoro::Task<void> settingsDefaultSavePath();
    // The application's own data folder, created when missing.
    static QCoro::Task<QString> getAppDataPath();
};

} // namespace qv
