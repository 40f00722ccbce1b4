#include "file_helper/file_format_util.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

namespace qv {

namespace {
constexpr char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// Compared without case and without copies: long listings test every name. The suffixes are
// ASCII, so an ASCII tail is compared here from its last character on (most names differ there);
// a tail with other characters takes Qt's case folding.
bool endsWithAny(const QString &name, const std::u16string_view *first, const std::u16string_view *last)
{
    const QStringView view(name);
    for (; first != last; ++first) {
        const std::u16string_view s = *first;
        const qsizetype n = qsizetype(s.size());
        if (view.size() < n)
            continue;
        const QChar *tail = view.data() + (view.size() - n);
        bool same = true;
        bool ascii = true;
        for (qsizetype i = n - 1; i >= 0; --i) {
            const char16_t c = tail[i].unicode();
            if (c >= 0x80) {
                ascii = false;
                break;
            }
            if (asciiLower(c) != asciiLower(s[std::size_t(i)])) {
                same = false;
                break;
            }
        }
        if (ascii ? same : view.endsWith(QStringView(s.data(), n), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool endsWithAny(const QString &name, std::initializer_list<std::u16string_view> suffixes)
{
    return endsWithAny(name, suffixes.begin(), suffixes.end());
}

// An ASCII extension of at most 7 characters, lower-cased and packed into one number (0 for none).
constexpr quint64 packedExtension(std::u16string_view ext)
{
    if (ext.empty() || ext.size() > 7)
        return 0;
    quint64 key = 0;
    for (const char16_t c : ext) {
        if (c >= 0x80 || c == 0)
            return 0;
        key = (key << 8) | quint64(asciiLower(c));
    }
    return key;
}

constexpr std::u16string_view kVideo[] = {u".wmv", u".asf", u".asx", u".rm",  u".rmvb", u".mpg", u".mpeg",
                                          u".mpe", u".3gp", u".mov", u".mp4", u".m4v",  u".avi", u".mkv",
                                          u".flv", u".f4v", u".vob", u".ts",  u".xv",   u".rmk", u".webm"};

// Every video suffix is a point and a short extension: the name's text after its last point is
// packed once and looked up, instead of comparing 21 suffixes. A longer or non-ASCII extension
// takes the suffix comparison (Qt's case folding matches some non-ASCII letters).
bool endsWithVideoSuffix(const QString &name)
{
    static const std::array<quint64, std::size(kVideo)> keys = [] {
        std::array<quint64, std::size(kVideo)> k{};
        for (std::size_t i = 0; i < std::size(kVideo); ++i)
            k[i] = packedExtension(kVideo[i].substr(1));
        return k;
    }();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const std::u16string_view ext(reinterpret_cast<const char16_t *>(name.constData()) + dot + 1,
                                  std::size_t(name.size() - dot - 1));
    const quint64 key = packedExtension(ext);
    if (key == 0 && !ext.empty() && ext.size() <= 7)
        return endsWithAny(name, std::begin(kVideo), std::end(kVideo));
    return key != 0 && std::find(keys.begin(), keys.end(), key) != keys.end();
}
} // namespace

bool FileFormatUtil::isVideoFormat(const QString &name)
{
    return endsWithVideoSuffix(name);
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
