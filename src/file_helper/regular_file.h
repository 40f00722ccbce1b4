// Opening a file by a name someone else may have put something at (a download's final name, a
// file the user asked to open): only a regular file is taken, as the transfer engine opens its
// own files.
//
//   const int fd = RegularFile::openForReading(path);  // -1: a link, fifo, device, folder, none
#pragma once

#include <QString>

namespace qv {

class RegularFile
{
public:
    // A descriptor of the regular file at path, for reading; the caller closes it. A link at the
    // last name is refused rather than followed, and opening never waits (a fifo would wait for a
    // writer for good, a device may block): -1 with errno set for anything but a regular file.
    static int openForReading(const QString &path);
};

} // namespace qv
