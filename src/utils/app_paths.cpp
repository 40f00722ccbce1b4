/*
 * Works out the folders the application writes to and creates them when missing. The download
 * folder is stored in the settings first and created later from the event loop, whereas the data
 * folder exists by the time its path is returned.
 */
#include "utils/app_paths.h"

#include "databases/settings.h"
#include "framework/async.h"

#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include <stdexcept>

namespace qv {

QString AppPaths::defaultSavePathFor(const QString &downloads)
{
    QString base = downloads;
    // Only a container path is rewritten: a Linux folder that happens to be named "Library"
    // must not move the downloads elsewhere.
    const qsizetype at = downloads.indexOf(QLatin1String("/Library/Containers/"));
    // For "/Users/a/Library/Containers/b/Data/Downloads" the match is at 8, so "/Users/a" is kept.
    if (at >= 0)
        base = downloads.left(at) + QStringLiteral("/Downloads");
    // Avoids a double slash: "/home/a/Downloads/" becomes "/home/a/Downloads/Quorvane".
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/Quorvane");
}

QCoro::Task<void> AppPaths::settingsDefaultSavePath()
{
    // A stored path wins and is neither changed nor created here.
    if (!Settings::defaultFileSavePath().isEmpty())
        co_return;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty())
        throw std::runtime_error("the desktop names no Downloads folder");
    const QString path = defaultSavePathFor(downloads);
    co_await Settings::defaultFileSavePath(path);
    // The path is captured by value because the coroutine has ended when this runs; for the same
    // reason a failure is reported, not thrown.
    QTimer::singleShot(0, [path] {
        if (!QDir().mkpath(path))
            reportUncaughtError(std::make_exception_ptr(std::runtime_error("cannot create " + path.toStdString())));
    });
}

QCoro::Task<QString> AppPaths::getAppDataPath()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (path.isEmpty() || !QDir().mkpath(path))
        throw std::runtime_error("no application data folder");
    co_return path;
}

} // namespace qv
