#include "platform/local_file_opener.h"

#include "file_helper/regular_file.h"
#include "platform/desktop_services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// Types the desktop runs or installs rather than shows.
bool isRunnableType(const QMimeType &type)
{
    static const char *const kRunnable[] = {
        "application/x-executable",
        "application/x-sharedlib",
        "application/x-pie-executable",
        "application/x-desktop",
        "application/x-shellscript",
        "application/x-msdos-program",
        "application/x-ms-dos-executable",
        "application/x-msi",
        "application/x-java-archive",
        "application/vnd.appimage",
        "application/x-perl",
        "application/x-python-code",
        "text/x-python",
        "text/x-python3",
        "application/x-ruby",
        "application/x-csh",
        "application/x-executable-script",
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

bool LocalFileOpener::isRunnableLocalFile(const QString &path)
{
    // Opened without following a last link and without blocking, then judged by what the
    // descriptor is: a fifo or device named like a download must not hang us here.
    const int fd = RegularFile::openForReading(path);
    if (fd < 0)
        return true; // cannot look at it, or no regular file: do not hand it over
    struct stat st {
    };
    bool runnable = true;
    if (::fstat(fd, &st) == 0) {
        runnable = (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
        char head[64] = {};
        const ssize_t got = runnable ? 0 : ::read(fd, head, sizeof head);
        const QByteArray start(head, got > 0 ? int(got) : 0);
        // Scripts, ELF and PE binaries, desktop entries: the desktop's openers run these.
        if (start.startsWith("#!")
            || start.startsWith("\x7f"
                                "ELF")
            || start.startsWith("MZ") || start.trimmed().startsWith("[Desktop Entry]"))
            runnable = true;
        const QString lower = path.toLower();
        // Launched through an interpreter the desktop may have (wine, java) or as an image.
        for (const char *suffix : {".desktop", ".exe", ".msi", ".jar", ".appimage"})
            if (lower.endsWith(QLatin1StringView(suffix)))
                runnable = true;
    }
    ::close(fd);
    return runnable;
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
    if (isRunnableLocalFile(path) || isRunnableType(type))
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

template <> std::shared_ptr<LocalFileOpener> makeDefaultPlatform<LocalFileOpener>()
{
    return std::make_shared<QuietLocalFileOpener>();
}

} // namespace qv
