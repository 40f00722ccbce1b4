/*
 * Checks the conversions between enum values, names and indexes, the titles of file operations in
 * two languages, and the file kind derived from a name. The titles come partly from the
 * translation table, which is shared state: that test clears and reloads it and switches its
 * locale while holding a TranslationsOverride. The other two tests work on plain values and need
 * no preparation.
 */
#include "enmus/enums.h"
#include "file_helper/file_utils.h"
#include "i18n/my_i18n.h"

#include <QCoro/QCoroTask>

#include <string_view>

#include <gtest/gtest.h>

using namespace qv;

TEST(Enums, IndexesNamesAndUnnamedIndexes)
{
    EXPECT_EQ(enumText(FileType::video), QStringLiteral("FileType.video"));
    EXPECT_EQ(enumText(Condition::delete_), QStringLiteral("Condition.delete"));
    // A value without a name is shown by its number instead of failing.
    EXPECT_EQ(enumText(SearchType(2)), QStringLiteral("SearchType.2"));
    EXPECT_EQ(enumAt<FileType>(8), FileType::folder);
    EXPECT_EQ(enumAt<FileLevel>(3), FileLevel::mainCloudDownloadFolder);
    EXPECT_EQ(enumAt<FileSort>(2), FileSort::length);
    // SelectionOperation has a gap at 7, so enumAt gives no value there and does not slide on to
    // pause at 8. Negative indexes give no value either.
    EXPECT_FALSE(enumAt<SelectionOperation>(7).has_value());
    EXPECT_EQ(enumAt<SelectionOperation>(8), SelectionOperation::pause);
    EXPECT_FALSE(enumAt<FileType>(-1).has_value());
    EXPECT_EQ(indexOf(UserOperation::clearAllUploadHistory), 9);
    EXPECT_EQ(indexOf(FamilyDiskOperation::exit), 8);
}

TEST(Enums, OperationTitlesInBothLanguages)
{
    TranslationsOverride keepTable;
    MyI18n::translations().clear();
    // Loading is a coroutine and the titles are looked up right after it, so the test blocks until
    // the table is filled.
    QCoro::waitFor(MyI18n::loadTranslations());
    struct Case {
        FileOperation operation;
        const char *zh;
        const char *en;
    };
    const Case cases[] = {
        {FileOperation::normal, "", ""},
        {FileOperation::upload, "上传中", "Uploading"},
        {FileOperation::download, "下载中", "Downloading"},
        {FileOperation::pause, "已暂停", "Paused"},
        {FileOperation::fail, "失败", "Failed"},
        {FileOperation::queue, "排队中", "Queued"},
        {FileOperation::drity, "垃圾回收站", "垃圾回收站"}, // fixed texts, the same in every language
        {FileOperation::compute, "处理中", "处理中"},
    };
    for (const char *language : {"zh", "en"}) {
        // toTitle takes the locale in force at the call, so one loaded table serves both passes.
        MyI18n::translations().setLocale(QString::fromLatin1(language));
        const bool zh = std::string_view(language) == "zh";
        for (const Case &c : cases)
            EXPECT_EQ(OperationName::toTitle(c.operation), QString::fromUtf8(zh ? c.zh : c.en))
                << language << " " << indexOf(c.operation);
    }
}

TEST(FileUtils, FileKindByName)
{
    struct Case {
        const char *name;
        FileType type;
    };
    // Case matters for some kinds only: "a.MP4" is a video, but "a.PDF" and "a.XML" end up as
    // other. "a.docx" counts as a book although "a.doc" is a doc, and "ymp3" is music because that
    // suffix needs no point.
    const Case cases[] = {
        {"a.MP4", FileType::video},
        {"a.doc", FileType::doc},
        {"a.PDF", FileType::other},
        {"a.pdf", FileType::pdf},
        {"a.docx", FileType::book},
        {"a.json", FileType::txt},
        {"a.xml", FileType::xml},
        {"a.XML", FileType::other},
        {"song.Flac", FileType::music},
        {"x.jpg", FileType::image},
        {"setup.exe", FileType::application},
        {"noext", FileType::other},
        {"a.ts", FileType::video},
        {"ymp3", FileType::music},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileUtils::getFileType(QString::fromUtf8(c.name)), c.type) << c.name;
}
