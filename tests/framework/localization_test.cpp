/*
 * Turns gettext text into one identifier-to-text map per language with a GettextImporter, merges
 * such maps into a Translations table, and reads the table back by locale. The importer tests feed
 * it from memory or straight from a string; the look-up, merge and plural tests fill a table by
 * hand, and the last test loads the shipped catalogues. Localization's i18n and plural take no
 * table argument and read the process-wide one, so the fixture empties that table before each
 * test, and a test that changes language sets the locale before it looks anything up.
 */
#include "i18n/importer.h"
#include "i18n/localization.h"
#include "i18n/my_i18n.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace qv {
namespace {

// Assets held in memory, in manifest order.
class MemoryImporter : public GettextImporter
{
public:
    QList<QPair<QString, QString>> assets;
    // Mutable because printLine is a const override and still has to record what it was given.
    mutable QStringList printed;

protected:
    QStringList assetManifest() const override
    {
        QStringList paths;
        for (const auto &a : assets)
            paths << a.first;
        return paths;
    }
    QString loadAsset(const QString &path) const override
    {
        // The first asset with the path wins. A path that is not in the list throws, so a wrongly
        // built path fails the test instead of reading as an empty catalogue.
        for (const auto &a : assets)
            if (a.first == path)
                return a.second;
        throw CatalogueError("missing");
    }
    void printLine(const QString &line) const override { printed << line; }
};

TranslationImport importAll(MemoryImporter &importer)
{
    // fromAssetDirectory is a coroutine; waitFor blocks until it has finished, so the tests can
    // stay ordinary functions.
    return QCoro::waitFor(importer.fromAssetDirectory());
}

// A clean table for each test; the process table is restored afterwards.
class LocalizationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MyI18n::translations().clear();
        MyI18n::translations().setLocale(QStringLiteral("zh"));
    }
    // A member, so it is built before SetUp clears the table and destroyed after the test body has
    // ended. Made inside SetUp after the clear, it would come too late to keep the earlier
    // contents.
    TranslationsOverride keepTable;
};

// Each entry stands for one reader case: a header under the empty identifier, an identifier equal
// to its text, an empty translation, "ok" a second time under a context, a plural, and a text
// spread over two quoted lines. In a raw string \n and \" stay two characters each, so it is the
// reader that has to unescape them.
const QString kZh = QStringLiteral(R"PO(# header
msgid ""
msgstr "Language: zh\n"

msgid "ok"
msgstr "确定"

msgid "只有中文"
msgstr "只有中文"

msgid "untranslated"
msgstr ""

msgctxt "menu"
msgid "ok"
msgstr "好"

msgid "%d files"
msgid_plural "%d files"
msgstr[0] "%d 个文件"
msgstr[1] "%d 个文件们"

msgid "multi"
msgstr "line one "
"line \"two\"\n"
)PO");

// The PO delimiter is needed here: the text holds (%d)" and a plain raw string would end at that
// bracket and quote.
const QString kEn = QStringLiteral(R"PO(msgid "ok"
msgstr "OK"

msgid "%d files"
msgid_plural "%d files"
msgstr[0] "one file (%d)"
msgstr[1] "%d files"
)PO");

TEST_F(LocalizationTest, ImportsCataloguesByLanguageAndSkipsWhatItShould)
{
    MemoryImporter importer;
    importer.assets = {
        {QStringLiteral("assets/locales/zh.po"), kZh},
        {QStringLiteral("assets/locales/en.po"), kEn},
        {QStringLiteral("assets/locales/readme.txt"), QStringLiteral("x")},
        {QStringLiteral("assets/localesExtra/zh.more.po"), QStringLiteral("msgid \"ok\"\nmsgstr \"行\"\n")},
        {QStringLiteral("assets/images/zh.po"), QStringLiteral("not read")}};
    const TranslationImport result = importAll(importer);
    // The language comes from the start of the file name, so "zh.more.po" lands under "zh" and
    // there are two keys, not three.
    EXPECT_EQ(result.keys(), (QStringList{QStringLiteral("en"), QStringLiteral("zh")}));
    // The later "zh.more.po" (its folder only begins with assets/locales) replaced the first zh map whole.
    EXPECT_EQ(result[QStringLiteral("zh")].size(), 1);
    EXPECT_EQ(result[QStringLiteral("zh")].value(QStringLiteral("ok")), QStringLiteral("行"));
    // Exactly one line is expected: the .txt file inside the folder is reported, while
    // assets/images/zh.po is passed over in silence.
    EXPECT_EQ(importer.printed,
              QStringList{QStringLiteral(
                  "➜ Ignoring file assets/locales/readme.txt with unexpected file type (expected: .po).")});
}

TEST_F(LocalizationTest, ReaderKeepsLastContextSkipsEmptyAndBuildsPluralText)
{
    // The using-declaration makes _load public in this struct, so one catalogue can be read
    // without a manifest or a coroutine.
    struct Open : GettextImporter {
        using GettextImporter::_load;
    } reader;
    const auto map = reader._load(kZh);
    EXPECT_EQ(map.value(QStringLiteral("ok")), QStringLiteral("好")); // the "menu" context was read last
    // An empty msgstr leaves no key at all, so a look-up sees the identifier as missing rather
    // than translated to nothing.
    EXPECT_FALSE(map.contains(QStringLiteral("untranslated")));
    EXPECT_FALSE(map.contains(QString()));
    // The quoted pieces are joined with nothing between them; the space before "line" is the one
    // that ends the first piece.
    EXPECT_EQ(map.value(QStringLiteral("multi")), QStringLiteral("line one line \"two\"\n"));
    // Both plural forms are kept as a single string under the msgid, so plurals fit in the same
    // string map as plain texts.
    EXPECT_EQ(map.value(QStringLiteral("%d files")),
              pluralEntryText(QStringLiteral("%d 个文件"), QStringLiteral("%d 个文件们")));
    EXPECT_THROW(reader._load(QStringLiteral("msgid \"a\"\nmsgstr oops\n")), CatalogueError);
}

TEST_F(LocalizationTest, LookupFallsBackByLocaleThenBaseThenIdentifier)
{
    Translations &t = MyI18n::translations();
    // "只有中文" maps to the shorter "中" so that the Chinese text can be told from the identifier
    // itself, and French exists only as fr_CA so that fr_FR has no exact or two-letter entry to
    // find.
    t.add({{QStringLiteral("zh"),
            {{QStringLiteral("ok"), QStringLiteral("确定")}, {QStringLiteral("只有中文"), QStringLiteral("中")}}},
           {QStringLiteral("en"), {{QStringLiteral("ok"), QStringLiteral("OK")}}},
           {QStringLiteral("fr_CA"), {{QStringLiteral("ok"), QStringLiteral("D'accord")}}}});
    QStringList missing;
    t.missingTranslationHandler = [&](const QString &id, const QString &loc) {
        missing << id + QLatin1Char('@') + loc;
    };
    struct Case {
        const char *locale;
        const char *id;
        QString expected;
    };
    const Case cases[] = {
        {"zh", "ok", QStringLiteral("确定")},
        {"en", "ok", QStringLiteral("OK")},
        {"en_US", "ok", QStringLiteral("OK")}, // region -> two-letter language
        {"fr_FR", "ok", QStringLiteral("D'accord")}, // any locale with the same two letters
        {"en", "只有中文", QStringLiteral("中")}, // no English entry: the Chinese text
        {"de", "unknown id", QStringLiteral("unknown id")},
    };
    for (const Case &c : cases) {
        t.setLocale(QString::fromUtf8(c.locale));
        EXPECT_EQ(Localization::i18n(QString::fromUtf8(c.id)), c.expected) << c.locale << " " << c.id;
    }
    // The handler holds a reference to the local list, and the table outlives this function, so it
    // is taken off before the list goes away.
    t.missingTranslationHandler = nullptr;
    // A look-up is reported for the exact locale asked for, even when a fallback then supplies the
    // text: en_US got "OK" from en and is still listed.
    EXPECT_TRUE(missing.contains(QStringLiteral("ok@en_US")));
    EXPECT_FALSE(missing.contains(QStringLiteral("ok@zh")));
}

// Imports after the first join the table entry by entry: each replaces its identifier's text in
// its language and keeps the rest; changed() only when something is new or different.
TEST_F(LocalizationTest, LaterImportsMergeByIdentifierAndLanguage)
{
    Translations t;
    int changes = 0;
    QObject::connect(&t, &Translations::changed, [&] { ++changes; });
    const QString zh = QStringLiteral("zh"), en = QStringLiteral("en"), ok = QStringLiteral("ok");
    // Two languages in one import give one changed() signal, not one for each language.
    t.add({{zh, {{ok, QStringLiteral("确定")}}}, {en, {{ok, QStringLiteral("OK")}}}});
    EXPECT_EQ(changes, 1);
    struct Case {
        const char *what;
        TranslationImport import;
        bool changes;
        const char *locale;
        QString id;
        QString expected;
    };
    // The cases share one table and run in order, so each sees what the earlier ones left. The
    // last adds "no" to zh only and asks for it in en, which gives the Chinese text by fallback.
    const Case cases[] = {
        {"the same entries", {{en, {{ok, QStringLiteral("OK")}}}}, false, "en", ok, QStringLiteral("OK")},
        {"a text replaced", {{en, {{ok, QStringLiteral("Okay")}}}}, true, "en", ok, QStringLiteral("Okay")},
        {"the other language kept", {}, false, "zh", ok, QStringLiteral("确定")},
        {"a new language",
         {{QStringLiteral("fr"), {{ok, QStringLiteral("D'accord")}}}},
         true,
         "fr_CA",
         ok,
         QStringLiteral("D'accord")},
        {"a new identifier",
         {{zh, {{QStringLiteral("no"), QStringLiteral("否")}}}},
         true,
         "en",
         QStringLiteral("no"),
         QStringLiteral("否")},
    };
    for (const Case &c : cases) {
        changes = 0;
        t.add(c.import);
        EXPECT_EQ(changes, c.changes ? 1 : 0) << c.what;
        EXPECT_EQ(t.lookup(c.id, QString::fromUtf8(c.locale)), c.expected) << c.what;
    }
    // The replacement from the second case has survived the imports after it, including those for
    // other languages.
    EXPECT_EQ(t.lookup(ok, en), QStringLiteral("Okay"));
}

TEST_F(LocalizationTest, PluralChoosesOneOrManyAndFillsTheCount)
{
    MyI18n::translations().add({{QStringLiteral("en"),
                                 {{QStringLiteral("%d files"),
                                   pluralEntryText(QStringLiteral("one file (%d)"), QStringLiteral("%d files"))}}}});
    MyI18n::translations().setLocale(QStringLiteral("en"));
    EXPECT_EQ(Localization::plural(QStringLiteral("%d files"), 1), QStringLiteral("one file (1)"));
    EXPECT_EQ(Localization::plural(QStringLiteral("%d files"), 3), QStringLiteral("3 files"));
    EXPECT_EQ(Localization::plural(QStringLiteral("%d files"), 0), QStringLiteral("0 files"));
    // This identifier is not in the table, so it serves as the text itself and still gets its
    // count filled in.
    EXPECT_EQ(Localization::plural(QStringLiteral("%d plain"), 2), QStringLiteral("2 plain"));
}

TEST_F(LocalizationTest, FillReplacesPlaceholdersInOrder)
{
    EXPECT_EQ(
        Localization::fill(QStringLiteral("打开%s App，保存%s"), {QStringLiteral("Quorvane"), QStringLiteral("文件")}),
        QStringLiteral("打开Quorvane App，保存文件"));
    EXPECT_EQ(Localization::fill(QStringLiteral("%s and %s"), {QStringLiteral("a")}), QStringLiteral("a and %s"));
    // Inserted text is not scanned again: an argument that contains %s is kept as it is and does
    // not use up further arguments.
    EXPECT_EQ(Localization::fill(QStringLiteral("%s"), {QStringLiteral("%s%s")}), QStringLiteral("%s%s"));
}

TEST_F(LocalizationTest, ShippedCataloguesLoadFromResourcesAndReloadingChangesNothing)
{
    // SetUp has emptied the table, so the texts checked below can only come from this load.
    QCoro::waitFor(MyI18n::loadTranslations());
    MyI18n::translations().setLocale(QStringLiteral("en"));
    EXPECT_EQ(Localization::i18n(QStringLiteral("ok")), QStringLiteral("OK"));
    EXPECT_EQ(Localization::i18n(QStringLiteral("上传中")), QStringLiteral("Uploading"));
    MyI18n::translations().setLocale(QStringLiteral("zh"));
    EXPECT_EQ(Localization::i18n(QStringLiteral("cancel")), QStringLiteral("取消"));
    QCoro::waitFor(MyI18n::loadTranslations());
    EXPECT_EQ(Localization::i18n(QStringLiteral("cancel")), QStringLiteral("取消"));
}

} // namespace
} // namespace qv
