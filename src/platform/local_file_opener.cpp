#include "platform/local_file_opener.h"

#include "platform/desktop_services.h"
#include "utils/cloud_file_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSettings>
#include <QStandardPaths>

namespace qv {

namespace {

// Types the desktop runs or installs rather than shows.
bool isRunnableType(const QMimeType &type)
{
    static const char *const kRunnable[] = {
        "application/x-executable",   "application/x-sharedlib",     "application/x-pie-executable",
        "application/x-desktop",      "application/x-shellscript",   "application/x-msdos-program",
        "application/x-ms-dos-executable", "application/x-msi",      "application/x-java-archive",
        "application/vnd.appimage",   "application/x-perl",          "application/x-python-code",
        "text/x-python",              "text/x-python3",              "application/x-ruby",
        "application/x-csh",          "application/x-executable-script",
    };
    for (const char *name : kRunnable)
        if (type.inherits(QLatin1StringView(name)))
            return true;
    return false;
}

QStringList associationFiles()
{
    QStringList files;
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files << dir + QStringLiteral("/mimeapps.list");
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        files << dir + QStringLiteral("/applications/mimeapps.list");
        files << dir + QStringLiteral("/applications/mimeinfo.cache");
    }
    return files;
}

// Looks for "type=..." under the groups that name applications; not QSettings, which reads
// ";" lists and "/" in keys its own way.
bool fileNames(const QString &file, const QString &type)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inGroup = false;
    const QByteArray key = type.toUtf8() + '=';
    while (!f.atEnd()) {
        const QByteArray line = f.readLine(64 * 1024).trimmed();
        if (line.startsWith('[')) {
            inGroup = line == "[Default Applications]" || line == "[Added Associations]" || line == "[MIME Cache]";
            continue;
        }
        if (inGroup && line.startsWith(key) && line.size() > key.size())
            return true;
    }
    return false;
}

} // namespace

bool LocalFileOpener::hasDefaultApplication(const QString &mimeName)
{
    QMimeDatabase db;
    QStringList types{mimeName};
    const QMimeType type = db.mimeTypeForName(mimeName);
    if (type.isValid())
        types << type.allAncestors();
    const QStringList files = associationFiles();
    for (const QString &t : types)
        for (const QString &file : files)
            if (fileNames(file, t))
                return true;
    return false;
}

std::optional<OpenFileResult> LocalFileOpener::precheck(const QString &path,
                                                        const std::function<bool(const QString &)> &hasApplication)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return OpenFileResult{OpenFileOutcome::fileNotFound, {}};
    if (!info.isFile() || !info.isReadable())
        return OpenFileResult{OpenFileOutcome::permissionDenied, {}};
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    if (CloudFileUtils::isRunnableLocalFile(path) || isRunnableType(type))
        return OpenFileResult{OpenFileOutcome::permissionDenied, {}};
    if (hasApplication && !hasApplication(type.name()))
        return OpenFileResult{OpenFileOutcome::noApplication, {}};
    return std::nullopt;
}

namespace {

class QuietLocalFileOpener : public LocalFileOpener
{
public:
    QCoro::Task<OpenFileResult> open(QString) override
    {
        co_return OpenFileResult{OpenFileOutcome::error, QStringLiteral("no desktop")};
    }
};

} // namespace

template <>
std::shared_ptr<LocalFileOpener> makeDefaultPlatform<LocalFileOpener>()
{
    return std::make_shared<QuietLocalFileOpener>();
}

} // namespace qv
