// The six file-kind tests by name: each entry of each list, case folding, plain suffixes where a
// list has no leading point, and the names that must pass nothing.
#include "file_helper/file_format_util.h"

#include <gtest/gtest.h>

#include <bitset>

namespace qv {
namespace {

// Which tests a name passes, in the order video, audio, text, image, book, application.
std::bitset<6> kinds(const QString &name)
{
    const FileFormatUtil &u = XFileHelper::fileFormatUtil();
    // Every test is run on the name, with no stop at the first hit, so a name that passes two of
    // them shows both bits.
    std::bitset<6> b;
    b[0] = u.isVideoFormat(name);
    b[1] = u.isAudioFormat(name);
    b[2] = u.isTxtFormat(name);
    b[3] = u.isImageFormat(name);
    b[4] = u.isBookFormat(name);
    b[5] = u.isApplicationFormat(name);
    return b;
}

// Each constant is the value of one bit set by kinds(), from b[0] = 1 to b[5] = 32, so the two
// orders must change together.
constexpr unsigned video = 1, audio = 2, text = 4, image = 8, book = 16, app = 32;

TEST(FileFormatUtil, EveryEntryOfEveryListInEitherCase)
{
    struct List {
        unsigned kind;
        std::vector<const char *> entries;
    } lists[] = {
        {video, {".wmv", ".asf", ".asx", ".rm",  ".rmvb", ".mpg", ".mpeg", ".mpe", ".3gp", ".mov", ".mp4",
                 ".m4v", ".avi", ".mkv", ".flv", ".f4v",  ".vob", ".ts",   ".xv",  ".rmk", ".webm"}},
        {audio, {"mp3", "wav", "aac", "flac", "ogg", "wma", "aiff", "alac", "dsd", "opus"}},
        {text, {"txt", "csv", "json", "html", "odt"}},
        {image, {"jpeg", "png", "gif", "bmp", "tiff", "webp", "svg", "ico", "jpg", "jpge"}},
        {book, {"epub", "mobi", "azw", "azw3", "docx", "rtf"}},
        {app, {"apk", "exe", "dmg", "app", "ipa", "msi", "appx", "deb", "rpm", "jar"}},
    };
    for (const List &l : lists) {
        for (const char *entry : l.entries) {
            QString e = QString::fromLatin1(entry);
            // Entries listed without a point get one here, so that "mp3" is tried as the ordinary
            // name "file.mp3".
            if (!e.startsWith(QLatin1Char('.')))
                e.prepend(QLatin1Char('.'));
            // For ".mp4" this gives "file.mp4", "FILE.MP4" and a name with a Chinese stem.
            const QString names[] = {QStringLiteral("file") + e, QStringLiteral("FILE") + e.toUpper(),
                                     QStringLiteral("电影") + e};
            // Only the bit of the entry's own list is tested; the exact set of bits is compared in
            // the next test.
            for (const QString &name : names)
                EXPECT_TRUE(kinds(name).to_ulong() & l.kind) << name.toStdString();
        }
    }
}

TEST(FileFormatUtil, SuffixRulesAndNamesThatPassNothing)
{
    // expected is the whole set of bits, so 0 means that no test passes. Only the end of the name
    // counts: "movie.mp4.part" fails, while "page.shtml" passes through "html" and "snapp" through
    // "app". Video entries include their point, so "clipts" and "mkv" fail where ".mkv" alone is
    // enough.
    struct Case {
        const char *name;
        unsigned expected;
    } cases[] = {
        {"MOVIE.MP4", video},
        {"movie.mp4", video},
        {"movie.mp4.part", 0},
        {"x.rmvb", video},
        {"x.rm", video},
        {"clip.ts", video},
        {"clipts", 0},
        {"ts", 0},
        {"", 0},
        {"a.jpge", image},
        {"Photo.Jpge", image},
        {"backup.DEB", app},
        {"archive.zip", 0},
        {"song.mp3", audio},
        {"remp3", audio}, // lists without a point are plain suffixes
        {"page.shtml", text},
        {"tool.app", app},
        {"snapp", app},
        {"notes.json", text},
        {"report.docx", book},
        {"a.AZW3", book},
        {"x.mp", 0},
        {"mkv", 0},
        {".mkv", video},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kinds(QString::fromUtf8(c.name)).to_ulong(), c.expected) << '"' << c.name << '"';
}

} // namespace
} // namespace qv
