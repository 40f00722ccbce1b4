#include "utils/path_safety.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

int utf8Length(char32_t cp)
{
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

qsizetype utf8Size(QStringView s)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < s.size();) {
        const bool pair = s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate();
        bytes += utf8Length(pair ? QChar::surrogateToUcs4(s.at(i), s.at(i + 1)) : s.at(i).unicode());
        i += pair ? 2 : 1;
    }
    return bytes;
}

// The longest start of s that takes at most maxBytes of UTF-8, never half a character.
QString cutToBytes(QStringView s, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < s.size();) {
        const bool pair = s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate();
        bytes += utf8Length(pair ? QChar::surrogateToUcs4(s.at(i), s.at(i + 1)) : s.at(i).unicode());
        if (bytes > maxBytes)
            return s.left(i).toString();
        i += pair ? 2 : 1;
    }
    return s.toString();
}

// Characters that have no place in a file name: C0 and C1 controls and DEL (line breaks, tabs,
// escapes), the line and paragraph separators, and the marks, embeddings, overrides and
// isolates that reorder the text around them.
bool isUnsafeInName(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F
        || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Where the extension a cut keeps starts: the last dot, unless it is the first character or
// what follows it is long or holds a space (then it is a sentence, not an extension); -1 when none.
constexpr qsizetype kMaxExtensionBytes = 16;

qsizetype extensionStart(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot + 1 == name.size())
        return -1;
    const QStringView ext = QStringView(name).mid(dot);
    if (utf8Size(ext) > kMaxExtensionBytes || ext.contains(QLatin1Char(' ')))
        return -1;
    return dot;
}

// name cut to maxBytes of UTF-8, the extension kept when the rest of the name leaves room for it.
QString fitted(const QString &name, qsizetype maxBytes, QStringView tag = {})
{
    const qsizetype dot = extensionStart(name);
    const QStringView stem = dot > 0 ? QStringView(name).left(dot) : QStringView(name);
    const QStringView ext = dot > 0 ? QStringView(name).mid(dot) : QStringView();
    if (utf8Size(name) + utf8Size(tag) <= maxBytes)
        return stem.toString() + tag + ext;
    const QString cut = cutToBytes(stem, maxBytes - utf8Size(tag) - utf8Size(ext));
    if (!cut.isEmpty())
        return cut + tag + ext;
    return cutToBytes(name, maxBytes - utf8Size(tag)) + tag;
}

bool isPlainPart(const QString &part)
{
    return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..") && !part.contains(QChar());
}

// An absolute path without ".." parts, cleaned of "." and doubled slashes; empty when unusable.
// Lexical cleaning is only safe once ".." is ruled out (a link followed by ".." goes elsewhere).
QString checkedAbsolute(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar()))
        return {};
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part == QLatin1String(".."))
            return {};
    return QDir::cleanPath(path);
}

// The real path of an absolute, checked path: its deepest existing part resolved with its links,
// followed by the parts that do not exist yet. Nullopt when that part cannot be resolved (a
// dangling or looping link, no access).
std::optional<QByteArray> resolve(const QString &path)
{
    QByteArray head = QFile::encodeName(path);
    QByteArrayList tail;
    struct stat st;
    while (::lstat(head.constData(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            return std::nullopt;
        const qsizetype slash = head.lastIndexOf('/');
        tail.prepend(head.mid(slash + 1));
        head = slash == 0 ? QByteArray("/") : head.left(slash);
    }
    char real[PATH_MAX];
    if (!::realpath(head.constData(), real))
        return std::nullopt;
    QByteArray out(real);
    for (const QByteArray &part : tail) {
        if (!out.endsWith('/'))
            out += '/';
        out += part;
    }
    return out;
}

bool strictlyInside(const QByteArray &folder, const QByteArray &path)
{
    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    return path.size() > prefix.size() && path.startsWith(prefix);
}

// Removes name in the open folder dirFd without following any link: a link or file is unlinked,
// a folder is emptied through descriptors opened with O_NOFOLLOW, then removed.
bool removeEntry(int dirFd, const char *name)
{
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    while (const dirent *e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        ok = removeEntry(fd, e->d_name) && ok;
    }
    ::closedir(dir);
    return ok && (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

} // namespace

QString PathSafety::component(const QString &name, int maxBytes)
{
    QString out = name;
    for (QChar &c : out)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || isUnsafeInName(c.unicode()))
            c = QLatin1Char('_');
    // A leading dot hides the file; "." and ".." name the folder and its parent.
    qsizetype dots = 0;
    while (dots < out.size() && out.at(dots) == QLatin1Char('.'))
        ++dots;
    out.remove(0, dots);
    // A name of dots only ("...") is a real file's name all the same: it gets a stand-in.
    if (dots > 0 && out.isEmpty())
        out = QStringLiteral("_");
    return fitted(out, maxBytes);
}

QString PathSafety::numbered(const QString &name, int n, int maxBytes)
{
    return fitted(name, maxBytes, QString(QStringLiteral(" (") + QString::number(n) + QLatin1Char(')')));
}

bool PathSafety::isInside(const QString &folder, const QString &path)
{
    const QString f = checkedAbsolute(folder);
    const QString p = checkedAbsolute(path);
    if (f.isEmpty() || p.isEmpty())
        return false;
    const auto realFolder = resolve(f);
    const auto realPath = resolve(p);
    return realFolder && realPath && strictlyInside(*realFolder, *realPath);
}

std::optional<QString> PathSafety::realPath(const QString &path)
{
    const QString p = checkedAbsolute(path);
    if (p.isEmpty())
        return std::nullopt;
    const auto real = resolve(p);
    if (!real)
        return std::nullopt;
    return QFile::decodeName(*real);
}

std::optional<QString> PathSafety::joinInside(const QString &folder, const QString &relative)
{
    if (relative.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    for (const QString &part : parts)
        if (!isPlainPart(part))
            return std::nullopt;
    const QString f = checkedAbsolute(folder);
    if (f.isEmpty())
        return std::nullopt;
    const QString joined = QDir::cleanPath(f + QLatin1Char('/') + parts.join(QLatin1Char('/')));
    if (!isInside(f, joined))
        return std::nullopt;
    return joined;
}

namespace {

// Where removeInside would act: the resolved folder holding the entry and the entry's own name,
// or nullopt when the entry is not inside folder.
struct Removal {
    QByteArray realParent;
    QByteArray name;
};

std::optional<Removal> removalInside(const QString &folder, const QString &path)
{
    const QString f = checkedAbsolute(folder);
    if (f.isEmpty())
        return std::nullopt;
    const QString target = checkedAbsolute(path.startsWith(QLatin1Char('/')) ? path : f + QLatin1Char('/') + path);
    if (target.isEmpty() || target == f)
        return std::nullopt;
    // The folder holding the entry must be the folder or lie inside it; the entry itself is not
    // resolved, so a link there is removed as a link.
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash == 0 ? QStringLiteral("/") : target.left(slash);
    const auto realFolder = resolve(f);
    const auto realParent = resolve(parent);
    if (!realFolder || !realParent)
        return std::nullopt;
    if (*realParent != *realFolder && !strictlyInside(*realFolder, *realParent))
        return std::nullopt;
    return Removal{*realParent, QFile::encodeName(target.mid(slash + 1))};
}

} // namespace

bool PathSafety::mayRemoveInside(const QString &folder, const QString &path)
{
    return removalInside(folder, path).has_value();
}

bool PathSafety::removeInside(const QString &folder, const QString &path)
{
    const std::optional<Removal> removal = removalInside(folder, path);
    if (!removal)
        return false;
    const int dirFd = ::open(removal->realParent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return errno == ENOENT; // no parent folder: nothing to remove
    const bool ok = removeEntry(dirFd, removal->name.constData());
    ::close(dirFd);
    return ok;
}

} // namespace qv
