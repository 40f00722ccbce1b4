/*
 * Maps a file name to its kind by its format alone, without opening the file. The order of the
 * tests is part of the result: a name that two tests accept gets the kind of the earlier one, so a
 * suffix in both the text and the book list would give txt.
 */
#include "utils/file_utils.h"

#include "file_helper/file_format_util.h"

namespace qv {

FileType FileUtils::getFileType(const QString &name)
{
    if (FileFormatUtil::isVideoFormat(name))
        return FileType::video;
    if (FileFormatUtil::isTxtFormat(name))
        return FileType::txt;
    if (name.endsWith(QStringLiteral(".pdf")))
        return FileType::pdf;
    if (FileFormatUtil::isImageFormat(name))
        return FileType::image;
    if (FileFormatUtil::isBookFormat(name))
        return FileType::book;
    if (FileFormatUtil::isAudioFormat(name))
        return FileType::music;
    if (FileFormatUtil::isApplicationFormat(name))
        return FileType::application;
    // Reached only when none of the list tests above has claimed the name.
    if (name.endsWith(QStringLiteral(".xml")))
        return FileType::xml;
    if (name.endsWith(QStringLiteral(".doc")))
        return FileType::doc;
    return FileType::other;
}

} // namespace qv
