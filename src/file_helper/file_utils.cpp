#include "file_helper/file_utils.h"

#include "file_helper/file_format_util.h"

namespace qv {

namespace {

// value / unit rounded to the nearest, halves upward, in steps of 1/scale. Done on integers:
// printf-style formatting rounds halves to even and would write 1.125 KB as "1.12".
unsigned __int128 roundedQuotient(unsigned __int128 value, unsigned __int128 unit, unsigned scale)
{
    return (value * scale * 2 + unit) / (unit * 2);
}

QString withDecimals(unsigned __int128 hundredths)
{
    const auto whole = quint64(hundredths / 100);
    const auto frac = unsigned(hundredths % 100);
    return QString::number(whole) + u'.' + QString::number(frac).rightJustified(2, u'0');
}

} // namespace

QString FileUtils::filesize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    struct Range {
        const char16_t *wholeUnit;
        const char16_t *partUnit;
    };
    // KB, MB, GB, TB, PB: the spacing of each as the screens have always shown it.
    static constexpr Range ranges[] = {
        {u"KB", u"KB"}, {u" MB", u"MB"}, {u"GB", u"GB"}, {u"TB", u" TB"}, {u" PB", u" PB"}};
    const auto b = static_cast<unsigned __int128>(bytes);
    const bool whole = bytes % 1024 == 0;
    unsigned __int128 unit = 1024;
    for (int i = 0; i < 5; ++i, unit *= 1024) {
        if (b >= unit * 1024 && i < 4)
            continue;
        if (b >= unit * 1024) // beyond the petabytes: always two decimals
            return withDecimals(roundedQuotient(b, unit, 100)) + QStringView(ranges[i].partUnit);
        if (whole)
            return QString::number(quint64(roundedQuotient(b, unit, 1))) + QStringView(ranges[i].wholeUnit);
        return withDecimals(roundedQuotient(b, unit, 100)) + QStringView(ranges[i].partUnit);
    }
    return {}; // not reached
}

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
    if (name.endsWith(QStringLiteral(".xml")))
        return FileType::xml;
    if (name.endsWith(QStringLiteral(".doc")))
        return FileType::doc;
    return FileType::other;
}

QCoro::Task<bool> FileUtils::storageAvailMemIsCanDownloadFile()
{
    co_return true;
}

} // namespace qv
