#include "file_helper/file_format_util.h"

#include <initializer_list>

namespace qv {

namespace {
// Compared without case and without copies: long listings test every name.
bool endsWithAny(const QString &name, std::initializer_list<const char16_t *> suffixes)
{
    const QStringView view(name);
    for (const char16_t *s : suffixes)
        if (view.endsWith(QStringView(s), Qt::CaseInsensitive))
            return true;
    return false;
}
} // namespace

bool FileFormatUtil::isVideoFormat(const QString &name)
{
    return endsWithAny(name, {u".wmv", u".asf", u".asx", u".rm", u".rmvb", u".mpg", u".mpeg", u".mpe", u".3gp",
                              u".mov", u".mp4", u".m4v", u".avi", u".mkv", u".flv", u".f4v", u".vob", u".ts",
                              u".xv", u".rmk", u".webm"});
}

bool FileFormatUtil::isAudioFormat(const QString &name)
{
    return endsWithAny(name, {u"MP3", u"WAV", u"AAC", u"FLAC", u"OGG", u"WMA", u"AIFF", u"ALAC", u"DSD", u"OPUS"});
}

bool FileFormatUtil::isTxtFormat(const QString &name)
{
    return endsWithAny(name, {u"TXT", u"CSV", u"JSON", u"HTML", u"ODT"});
}

bool FileFormatUtil::isImageFormat(const QString &name)
{
    return endsWithAny(name, {u"JPEG", u"PNG", u"GIF", u"BMP", u"TIFF", u"WEBP", u"SVG", u"ICO", u"JPG", u"JPGE"});
}

bool FileFormatUtil::isBookFormat(const QString &name)
{
    return endsWithAny(name, {u"EPUB", u"MOBI", u"AZW", u"AZW3", u"DOCX", u"RTF"});
}

bool FileFormatUtil::isApplicationFormat(const QString &name)
{
    return endsWithAny(name, {u"APK", u"EXE", u"DMG", u"APP", u"IPA", u"MSI", u"APPX", u"DEB", u"RPM", u"JAR"});
}

} // namespace qv
