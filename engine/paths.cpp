// Where the engine may write and delete. The session knows only the documents folder, so a
// download's folder is the one its create call names; that path must already be canonical (no
// ".", "..", empty parts and no symbolic link anywhere on it), and every file operation goes
// through a descriptor of the folder opened one step at a time without following a link, so a
// link planted later is refused too.
#include "internal.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvex {

bool splitLocalPath(const std::string &path, std::string &dir, std::string &name)
{
    if (path.size() < 2 || path[0] != '/' || path.back() == '/' || path.find('\0') != std::string::npos)
        return false;
    size_t start = 1;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || part.size() > 255)
            return false;
        start = end + 1;
    }
    const size_t slash = path.rfind('/');
    dir = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
    return true;
}

int openFolderNoLinks(const std::string &dir, bool create)
{
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    size_t start = 1;
    while (fd >= 0 && start < dir.size()) {
        const size_t end = std::min(dir.find('/', start), dir.size());
        const std::string part = dir.substr(start, end - start);
        start = end + 1;
        int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            if (::mkdirat(fd, part.c_str(), 0755) != 0 && errno != EEXIST) {
                ::close(fd);
                return -1;
            }
            next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        const int saved = errno;
        ::close(fd);
        errno = saved;
        fd = next;
    }
    return fd;
}

bool isLinkError(int error)
{
    // O_NOFOLLOW on a link gives ELOOP; O_DIRECTORY | O_NOFOLLOW on a link gives ENOTDIR.
    return error == ELOOP || error == ENOTDIR;
}

void removeFilesIn(int dirFd)
{
    if (dirFd < 0)
        return;
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!d) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    while (dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            ::unlinkat(dirFd, name.c_str(), 0);
    }
    ::closedir(d);
}

void clearStreamCacheFolder(const std::string &dataDir)
{
    const int fd = ::open((dataDir + "/stream-cache").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    removeFilesIn(fd);
    if (fd >= 0)
        ::close(fd);
}

} // namespace morvex
