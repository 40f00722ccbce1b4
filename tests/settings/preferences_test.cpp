// The typed preferences file: kinds survive a reload, a value of another kind reads as absent,
// damaged files are set aside, and a completed write is on disk.
#include "platform/preferences.h"

#include "await_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include <sys/stat.h>

using namespace qv;

namespace {

class PreferencesFile : public ::testing::Test
{
protected:
    QString path() const { return dir.filePath(QStringLiteral("config/preferences.json")); }
    void writeRaw(const QByteArray &content) const
    {
        QDir().mkpath(dir.filePath(QStringLiteral("config")));
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray readRaw() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList setAsideFiles() const
    {
        return QDir(dir.filePath(QStringLiteral("config")))
            .entryList({QStringLiteral("preferences.json.damaged-*")}, QDir::Files);
    }
    std::unique_ptr<Preferences> reopen() const { return test::awaitTask(Preferences::open(path())); }

    QTemporaryDir dir;
};

QString key(const char *k)
{
    return QString::fromLatin1(k);
}

} // namespace

TEST_F(PreferencesFile, EveryKindSurvivesAReload)
{
    const qint64 int64Cases[] = {
        0, -1, 5, qint64(1) << 40, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    const double realCases[] = {0.1,
                                -1.0,
                                2.0,
                                -0.0,
                                1e300,
                                5e-324,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
    {
        Preferences p(path());
        for (qint64 v : int64Cases)
            p.setInt(QStringLiteral("int%1").arg(v), v);
        int i = 0;
        for (double v : realCases)
            p.setReal(QStringLiteral("real%1").arg(i++), v);
        p.setReal(key("nan"), std::nan(""));
        p.setString(key("text"), QString::fromUtf8("下载 \"quoted\" \\ \u0001"));
        p.setString(key("empty"), QString());
        p.setBool(key("no"), false);
        p.setStringList(key("list"), {QStringLiteral("b"), QString::fromUtf8("中"), QString()});
        p.setStringList(key("emptyList"), {});
        // Readable at once, before the write is on disk.
        EXPECT_EQ(p.getInt(key("int5")), 5);
    } // the destructor waits for the writes

    auto p = reopen();
    for (qint64 v : int64Cases)
        EXPECT_EQ(p->getInt(QStringLiteral("int%1").arg(v)), v);
    int i = 0;
    for (double v : realCases) {
        const auto got = p->getReal(QStringLiteral("real%1").arg(i++));
        ASSERT_TRUE(got.has_value()) << v;
        EXPECT_EQ(*got, v);
        EXPECT_EQ(std::signbit(*got), std::signbit(v));
    }
    ASSERT_TRUE(p->getReal(key("nan")).has_value());
    EXPECT_TRUE(std::isnan(*p->getReal(key("nan"))));
    EXPECT_EQ(p->getString(key("text")), QString::fromUtf8("下载 \"quoted\" \\ \u0001"));
    EXPECT_EQ(p->getString(key("empty")), QString());
    EXPECT_EQ(p->getBool(key("no")), false);
    EXPECT_EQ(p->getStringList(key("list")), (QStringList{QStringLiteral("b"), QString::fromUtf8("中"), QString()}));
    EXPECT_EQ(p->getStringList(key("emptyList")), QStringList());
    EXPECT_FALSE(p->contains(key("missing")));
}

TEST_F(PreferencesFile, AValueOfAnotherKindReadsAsAbsent)
{
    writeRaw(R"({"text": "5", "int": 5, "real": 5.0, "bool": true, "list": ["a"],
                 "mixedList": ["a", 1], "hugeUnsigned": 18446744073709551615, "null": null,
                 "object": {"a": 1}, "badReal": {"real": "sometimes"}})");
    auto p = reopen();
    const struct {
        const char *key;
        bool text, integer, real, boolean, list;
    } cases[] = {
        {"text", true, false, false, false, false},          {"int", false, true, false, false, false},
        {"real", false, false, true, false, false},          {"bool", false, false, false, true, false},
        {"list", false, false, false, false, true},          {"mixedList", false, false, false, false, false},
        {"hugeUnsigned", false, false, false, false, false}, {"null", false, false, false, false, false},
        {"object", false, false, false, false, false},       {"badReal", false, false, false, false, false},
    };
    for (const auto &c : cases) {
        const QString k = key(c.key);
        EXPECT_EQ(p->getString(k).has_value(), c.text) << c.key;
        EXPECT_EQ(p->getInt(k).has_value(), c.integer) << c.key;
        EXPECT_EQ(p->getReal(k).has_value(), c.real) << c.key;
        EXPECT_EQ(p->getBool(k).has_value(), c.boolean) << c.key;
        EXPECT_EQ(p->getStringList(k).has_value(), c.list) << c.key;
    }
}

TEST_F(PreferencesFile, DamagedFileIsSetAsideAndDefaultsApply)
{
    const QByteArray deep = QByteArray(200000, '[') + QByteArray(200000, ']');
    const QByteArray cases[] = {
        QByteArray("{\"i18nStringKey\": \"en\", \"accounts_key\": [\"a\""), // cut short mid-write
        QByteArray(),
        QByteArray("[1, 2]"),
        QByteArray("null"),
        QByteArray("\xff\xfe garbage"),
        QByteArray("{\"a\": ") + deep + "}",
    };
    for (const QByteArray &content : cases) {
        for (const QString &f : setAsideFiles())
            QFile::remove(dir.filePath(QStringLiteral("config/") + f));
        writeRaw(content);
        auto p = reopen();
        EXPECT_TRUE(p->keys().isEmpty()) << content.left(40).toStdString();
        EXPECT_FALSE(QFile::exists(path()));
        const QStringList aside = setAsideFiles();
        ASSERT_EQ(aside.size(), 1);
        QFile kept(dir.filePath(QStringLiteral("config/") + aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), content); // the user's file is kept, not overwritten

        EXPECT_TRUE(test::awaitTask(p->setBool(key("written"), true)));
        EXPECT_EQ(reopen()->getBool(key("written")), true);
    }
}

TEST_F(PreferencesFile, OverlongListReadsAsAbsent)
{
    nlohmann::json j;
    j["long"] = nlohmann::json::array();
    for (qsizetype i = 0; i <= Preferences::kMaxListLength; ++i)
        j["long"].push_back("x");
    j["ok"] = std::vector<std::string>(1000, "y");
    writeRaw(QByteArray::fromStdString(j.dump()));
    auto p = reopen();
    EXPECT_FALSE(p->getStringList(key("long")).has_value());
    EXPECT_EQ(p->getStringList(key("ok"))->size(), 1000);
}

TEST_F(PreferencesFile, CompletedWriteIsOnDiskAndLastWriteWins)
{
    Preferences p(path());
    for (int i = 0; i < 50; ++i)
        p.setInt(key("counter"), i);
    EXPECT_TRUE(test::awaitTask(p.setString(key("last"), QStringLiteral("done"))));
    // Awaited: the file already holds it, and every earlier write.
    const auto onDisk = nlohmann::json::parse(readRaw().toStdString());
    EXPECT_EQ(onDisk.at("last"), "done");
    EXPECT_EQ(onDisk.at("counter"), 49);

    p.setInt(key("counter"), 50);
    p.waitForWrites();
    EXPECT_EQ(nlohmann::json::parse(readRaw().toStdString()).at("counter"), 50);
}

// Start-up starts reading the file before the loop runs: the next open of that file takes that
// read, once; another file, or the same file opened again, is read anew.
TEST_F(PreferencesFile, AReadStartedAheadServesTheNextOpenOfThatFileOnly)
{
    const QString other = dir.filePath(QStringLiteral("config/other.json"));
    writeRaw(R"({"v": "ahead"})");
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"v": "other"})");
    }
    Preferences::prefetch(path());
    EXPECT_EQ(test::awaitTask(Preferences::open(other))->getString(key("v")), QStringLiteral("other"))
        << "a read ahead of another file is no answer";
    EXPECT_EQ(reopen()->getString(key("v")), QStringLiteral("ahead"));
    writeRaw(R"({"v": "later"})");
    EXPECT_EQ(reopen()->getString(key("v")), QStringLiteral("later")) << "the read ahead serves once";
}

// It holds account names and the search history: readable by its owner only, also when an
// earlier file was looser.
TEST_F(PreferencesFile, FileIsReadableByItsOwnerOnly)
{
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing);
        QFile::remove(path());
        if (existing) {
            writeRaw("{}");
            ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
        }
        Preferences p(path());
        EXPECT_TRUE(test::awaitTask(p.setString(key("k"), QStringLiteral("v"))));
        struct stat st {
        };
        ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST_F(PreferencesFile, FailedWriteIsReportedAndMemoryKeepsTheValue)
{
    // A folder stands where the file should be: the atomic replace cannot succeed.
    QDir().mkpath(path());
    Preferences p(path());
    EXPECT_FALSE(test::awaitTask(p.setString(key("k"), QStringLiteral("v"))));
    EXPECT_EQ(p.getString(key("k")), QStringLiteral("v"));
}

// Setting the value a key holds writes nothing while the file holds every value; after a failed
// write it tries again, and never claims a success the file lacks.
TEST_F(PreferencesFile, TheKeptValueIsNotWrittenAgainUnlessTheFileLacksIt)
{
    Preferences p(path());
    ASSERT_TRUE(test::awaitTask(p.setInt(key("session"), 7)));
    // A mark the store does not know of: gone once the store writes the file again.
    auto marked = nlohmann::json::parse(readRaw().toStdString());
    marked["mark"] = true;
    writeRaw(QByteArray::fromStdString(marked.dump()));

    EXPECT_TRUE(test::awaitTask(p.setInt(key("session"), 7)));
    EXPECT_TRUE(nlohmann::json::parse(readRaw().toStdString()).contains("mark"));
    EXPECT_TRUE(test::awaitTask(p.setInt(key("session"), 8)));
    EXPECT_FALSE(nlohmann::json::parse(readRaw().toStdString()).contains("mark"));

    // A folder stands where the file should be: every write fails, the same value included.
    QTemporaryDir other;
    const QString blocked = other.filePath(QStringLiteral("preferences.json"));
    QDir().mkpath(blocked);
    Preferences failing(blocked);
    EXPECT_FALSE(test::awaitTask(failing.setString(key("k"), QStringLiteral("v"))));
    EXPECT_FALSE(test::awaitTask(failing.setString(key("k"), QStringLiteral("v"))));
}
