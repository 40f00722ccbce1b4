// The settings store over a temporary preferences file and an in-memory keyring.
#include "databases/settings.h"
#include "platform/secure_store.h"

#include "await_task.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <qcoro/qcorotimer.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <map>

using namespace qv;

namespace {

// Runs each test on its own temporary folder and keyring. Settings itself is static, so it is shut
// down both before and after a test. The keyring object belongs to the fixture and outlives a
// restart, as a real keyring outlives the program.
class SettingsStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Settings::shutdown();
        store = std::make_shared<MemorySecureStore>();
        start();
    }
    void TearDown() override { Settings::shutdown(); }

    QString path() const { return dir.filePath(QStringLiteral("preferences.json")); }
    void start() { test::awaitTask(Settings::initAppData(path(), store)); }
    // Keeps the file and the keyring but drops what Settings holds in memory, so a value seen
    // afterwards was read back from one of those two.
    void restart()
    {
        Settings::shutdown();
        start();
    }
    void writeRaw(const QByteArray &content)
    {
        // The file is replaced while Settings is down: a running instance could still write its
        // own values over the new content, and it is the next start that reads the file.
        Settings::shutdown();
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        // Closing writes out what QFile still buffers; start would otherwise read an incomplete
        // file.
        f.close();
        start();
    }
    nlohmann::json fileContent() const
    {
        // Many tests do not await their setters, so pending writes are finished before the file is
        // read. A file that cannot be opened counts as an empty object, which spares the callers a
        // parse error.
        Settings::flush();
        QFile f(path());
        if (!f.open(QIODevice::ReadOnly))
            return nlohmann::json::object();
        return nlohmann::json::parse(f.readAll().toStdString());
    }

    QTemporaryDir dir;
    std::shared_ptr<MemorySecureStore> store;
};

QStringList L(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *s : items)
        out.append(QString::fromUtf8(s));
    return out;
}

} // namespace

TEST_F(SettingsStore, DefaultsWithNothingStored)
{
    EXPECT_EQ(Settings::token(), QString());
    EXPECT_FALSE(Settings::i18nString().has_value());
    EXPECT_EQ(Settings::defaultFileSavePath(), QString());
    EXPECT_FALSE(Settings::allowMobileNetwork());
    EXPECT_EQ(Settings::simultaneousMaxDownload(), 5);
    EXPECT_EQ(Settings::downloadEngineSession(), 0);
    EXPECT_EQ(Settings::downloadEngineGuid(), QString());
    EXPECT_EQ(Settings::dns(), QString());
    EXPECT_EQ(Settings::fileSort(), 0);
    EXPECT_EQ(Settings::defaultItemShowType(), 0);
    EXPECT_EQ(Settings::selectFolderId(), 0);
    EXPECT_FALSE(Settings::useOtherPlayer());
    EXPECT_EQ(Settings::playerLoopMode(), 0);
    EXPECT_FALSE(Settings::useAutoClearPlayVideoCache());
    // On by default, like isFirstEnterApplication below; the other switches checked here start as
    // off.
    EXPECT_TRUE(Settings::wakelockEnabled());
    EXPECT_FALSE(Settings::allowBackgroundDownload());
    EXPECT_FALSE(Settings::allowUploadOpenLog());
    EXPECT_FALSE(Settings::isAgreePrivateAgreement());
    EXPECT_TRUE(Settings::isFirstEnterApplication());
    EXPECT_FALSE(Settings::isShowCloudDownloadFolderDetailsIcon());
    EXPECT_TRUE(Settings::unexpectedStopDownloadCloudFile().isEmpty());
    EXPECT_TRUE(Settings::searchHistory().isEmpty());
    EXPECT_TRUE(Settings::accounts().isEmpty());
    EXPECT_FALSE(Settings::getAblumRecommend(1));
    EXPECT_FALSE(Settings::getVideoSubtitleFormFileIndex(1).has_value());
    // Reading writes nothing; the start notes that the keyring holds no token.
    EXPECT_EQ(fileContent(), (nlohmann::json{{"token_in_keyring_key", false}}));
}

TEST_F(SettingsStore, UseBeforeInitFailsLoudly)
{
    Settings::shutdown();
    EXPECT_FALSE(Settings::isInitialized());
    EXPECT_THROW(Settings::token(), std::logic_error);
    // The setter's task is not awaited here, so the exception has to leave the call itself. Were
    // it kept inside the task, a caller that ignores the result would not notice it.
    EXPECT_THROW(Settings::token(QStringLiteral("t")), std::logic_error);
    EXPECT_THROW(Settings::simultaneousMaxDownload(), std::logic_error);
    EXPECT_THROW(Settings::dns(QStringLiteral("1.2.3.4")), std::logic_error);
    EXPECT_THROW(Settings::addSearchHistory(QStringLiteral("a")), std::logic_error);
    EXPECT_THROW(Settings::secureStore(), std::logic_error);
    EXPECT_THROW(Settings::i18nString(), std::logic_error);
    // The error names the start-up step that was missed.
    EXPECT_THAT([] { Settings::i18nString(); },
                ::testing::ThrowsMessage<std::logic_error>(::testing::HasSubstr("initAppData")));
}

// An added text moves to the front and its older copies go: "a" added to b, a, c gives a, b, c. An
// empty text is an entry like the others.
TEST_F(SettingsStore, SearchHistoryNewestFirstWithoutRepeats)
{
    const struct {
        QStringList stored;
        const char *added;
        QStringList expected;
    } cases[] = {
        {L({"b", "a", "c"}), "a", L({"a", "b", "c"})},
        {{}, "a", L({"a"})},
        {L({"a"}), "a", L({"a"})},
        {L({"b", "c", "b", "a", "c"}), "a", L({"a", "b", "c"})}, // a hand-edited list loses its repeats
        {L({"b"}), "", L({"", "b"})},
    };
    for (const auto &c : cases) {
        // Replaces the whole list, so no case depends on the one before it.
        test::awaitTask(Settings::searchHistory(c.stored));
        Settings::addSearchHistory(QString::fromUtf8(c.added)); // not awaited: memory has it at once
        EXPECT_EQ(Settings::searchHistory(), c.expected) << c.added;
    }
    restart();
    // This is the result of the last case, whose add was not awaited: finding it after the restart
    // shows that shutting down does not lose a pending write.
    EXPECT_EQ(Settings::searchHistory(), L({"", "b"}));
}

// Unlike the search history, an account already in the list keeps its place: adding x to x, y
// changes nothing, and a new one goes to the end. Removing an account that is not there changes
// nothing either.
TEST_F(SettingsStore, AccountsOldestFirst)
{
    const struct {
        QStringList stored;
        bool add;
        const char *account;
        QStringList expected;
    } cases[] = {
        {L({"y"}), true, "x", L({"y", "x"})},
        {L({"x", "y"}), true, "x", L({"x", "y"})},
        {{}, true, "x", L({"x"})},
        {L({"x", "y"}), false, "z", L({"x", "y"})},
        {L({"x", "y", "x"}), false, "x", L({"y", "x"})}, // only the first one goes
        {L({"x"}), false, "x", {}},
    };
    for (const auto &c : cases) {
        test::awaitTask(Settings::accounts(c.stored));
        if (c.add)
            Settings::addAccount(QString::fromUtf8(c.account));
        else
            Settings::removeAccount(QString::fromUtf8(c.account));
        EXPECT_EQ(Settings::accounts(), c.expected) << c.account;
    }
}

TEST_F(SettingsStore, AlbumAndVideoEntriesUseTheIdentifierInTheKey)
{
    EXPECT_FALSE(Settings::getAblumRecommend(5));
    EXPECT_TRUE(test::awaitTask(Settings::setAblumRecommend(5)));
    EXPECT_TRUE(Settings::getAblumRecommend(5));
    EXPECT_FALSE(Settings::getAblumRecommend(6));
    // 55 begins with the digits of 5, so this would fail if keys were matched by their beginning
    // instead of as a whole. The same goes for 4 against 42 and 43 below.
    EXPECT_FALSE(Settings::getAblumRecommend(55));
    EXPECT_EQ(fileContent().at("albumRecommed#5"), true);

    // The file is written by hand here, and entry 43 holds a number: it must read as absent, not
    // as the text "7".
    writeRaw(R"({"videoSubtitleForFileIndexKey42": "sub.srt", "videoSubtitleForFileIndexKey43": 7})");
    EXPECT_EQ(Settings::getVideoSubtitleFormFileIndex(42), QStringLiteral("sub.srt"));
    EXPECT_FALSE(Settings::getVideoSubtitleFormFileIndex(43).has_value());
    EXPECT_FALSE(Settings::getVideoSubtitleFormFileIndex(4).has_value());
}

// Handles are unsigned but stored as signed: the largest one becomes -1 and 1 << 63 becomes the
// smallest qint64. Casting back gives the same bits.
TEST_F(SettingsStore, EngineSessionKeepsAll64Bits)
{
    // Each value catches a different loss. (1 << 63) + 12345 is stored as -9223372036854763463,
    // which a double cannot hold exactly, and 1 << 32 would turn into 0 if cut to 32 bits.
    const quint64 handles[] = {quint64(1) << 63, (quint64(1) << 63) + 12345, std::numeric_limits<quint64>::max(),
                               quint64(1) << 32};
    for (quint64 handle : handles) {
        test::awaitTask(Settings::downloadEngineSession(static_cast<qint64>(handle)));
        // Without the restart the handle would come from memory and say nothing about the file.
        restart();
        EXPECT_EQ(static_cast<quint64>(Settings::downloadEngineSession()), handle);
    }
}

TEST_F(SettingsStore, TokenLivesInSecureStorageOnly)
{
    const QString secret = QStringLiteral("tok-7f3a9c-secret");
    EXPECT_TRUE(test::awaitTask(Settings::token(secret)));
    EXPECT_EQ(Settings::token(), secret);
    EXPECT_EQ(store->value(QStringLiteral("session_token")), secret);
    // An ordinary setting is written after the token, so that the search below looks at a file
    // saved while a token was set.
    test::awaitTask(Settings::i18nString(QStringLiteral("en")));
    Settings::flush();
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains(secret.toUtf8()));

    restart();
    EXPECT_EQ(Settings::token(), secret); // read back from the keyring at start

    // An empty token means signed out. The entry is then removed from the keyring rather than kept
    // as an empty text, which the last check of this test tells apart.
    Settings::token(QString()); // memory changes at once, even unawaited
    EXPECT_EQ(Settings::token(), QString());
    restart();
    EXPECT_EQ(Settings::token(), QString());
    EXPECT_FALSE(store->value(QStringLiteral("session_token")).has_value());
}

// A keyring that counts reads, may have fallen back to memory (answers == false: it reads as
// empty), and reports removals on a later turn of the loop, as the desktop's keyring does.
class KeyringFake : public MemorySecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // Counted before looking at answers, so a read that finds no working keyring is counted as
        // an attempt too.
        ++reads;
        if (!answers)
            co_return std::nullopt;
        co_return co_await MemorySecureStore::read(std::move(key));
    }
    QCoro::Task<bool> remove(QString key) override
    {
        // The value is gone at once, but the caller hears of it only after a turn of the event
        // loop. A new token can be set in between, and pendingRemovals is above zero for that
        // time.
        co_await MemorySecureStore::remove(std::move(key));
        ++pendingRemovals;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        --pendingRemovals;
        co_return true;
    }
    // False once the keyring has fallen back to memory, where an empty read does not prove that no
    // token is stored.
    bool lasting() const override { return answers; }
    int reads = 0;
    int pendingRemovals = 0;
    bool answers = true;
};

class SettingsKeyringMarker : public ::testing::Test
{
protected:
    void TearDown() override { Settings::shutdown(); }
    QString file() const { return dir.filePath(QStringLiteral("preferences.json")); }
    void start()
    {
        Settings::shutdown();
        test::awaitTask(Settings::initAppData(file(), store));
    }
    nlohmann::json content() const
    {
        // Removals come first and the flush second, because a removal that finishes may still
        // change the marker. The blocking wait is ended by the timer that the pending removal
        // sleeps on.
        while (store->pendingRemovals > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        Settings::flush();
        QFile f(file());
        if (!f.open(QIODevice::ReadOnly))
            return nlohmann::json::object();
        return nlohmann::json::parse(f.readAll().toStdString());
    }
    // A file without the marker gives a null value, which is what the cases below write as none.
    nlohmann::json marker() const { return content().value("token_in_keyring_key", nlohmann::json()); }

    QTemporaryDir dir;
    std::shared_ptr<KeyringFake> store = std::make_shared<KeyringFake>();
};

// What the start asks the keyring, by the marker the file holds and what the keyring answers: a
// file without the marker or with a stale one still has the keyring read, so a stored token is
// always found; only a marker this program cleared spares the read.
TEST_F(SettingsKeyringMarker, TheKeyringIsAskedUnlessTheMarkerSaysItHoldsNoToken)
{
    // In a case's marker field null leaves the key out of the file; in its after field it means
    // that the start must not have added the key.
    const nlohmann::json none; // no marker in the file
    const struct {
        const char *name;
        nlohmann::json marker;
        const char *stored; // the token the keyring holds, "" for none
        bool answers;
        int reads;
        const char *token;
        nlohmann::json after;
    } cases[] = {
        {"an older file, signed in", none, "tok", true, 1, "tok", true},
        {"an older file, signed out", none, "", true, 1, "", false},
        {"signed in", true, "tok", true, 1, "tok", true},
        {"a stale marker", true, "", true, 1, "", false},
        {"signed out", false, "", true, 0, "", false},
        {"no keyring, older file", none, "tok", false, 1, "", none},
        {"no keyring, signed in", true, "tok", false, 1, "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the previous case's instance before its file is replaced, so that it cannot write
        // to the new one.
        Settings::shutdown();
        nlohmann::json written = {{"i18nStringKey", "en"}};
        if (!c.marker.is_null())
            written["token_in_keyring_key"] = c.marker;
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(written.dump()));
        f.close();
        // A new fake for each case, so reads starts from zero and no token is carried over.
        store = std::make_shared<KeyringFake>();
        if (*c.stored)
            test::awaitTask(store->write(QStringLiteral("session_token"), QString::fromUtf8(c.stored)));
        store->answers = c.answers;

        start();
        EXPECT_EQ(store->reads, c.reads);
        EXPECT_EQ(Settings::token(), QString::fromUtf8(c.token));
        // Without an answering keyring the marker stays as it was: absent for the older file, true
        // for the signed-in one. Clearing it there would keep the next start from asking for a
        // token that may well exist.
        EXPECT_EQ(marker(), c.after);
        // Updating the marker must leave the other settings in the file as they are.
        EXPECT_EQ(content().value("i18nStringKey", ""), "en");
    }
}

// Signing in and out keeps the marker with the keyring across restarts, also when a token is set
// again while the keyring is still removing the old one.
TEST_F(SettingsKeyringMarker, SigningInAndOutKeepsTheMarkerWithTheKeyring)
{
    start();
    test::awaitTask(Settings::token(QStringLiteral("tok")));
    EXPECT_EQ(marker(), true);
    start();
    EXPECT_EQ(Settings::token(), QStringLiteral("tok"));

    test::awaitTask(Settings::token(QString()));
    EXPECT_EQ(marker(), false);
    start();
    // The two reads are those of the first start, which found no marker, and of the second, which
    // found true. The third found false and added none.
    EXPECT_EQ(store->reads, 2) << "signed out: the keyring is not asked";
    EXPECT_EQ(Settings::token(), QString());

    // Out and straight back in, neither awaited.
    Settings::token(QStringLiteral("tok"));
    // This removal is reported only on a later turn of the loop, when "again" is already set. Its
    // end must not clear the marker, or the next start would skip the keyring and lose the new
    // token.
    Settings::token(QString());
    Settings::token(QStringLiteral("again"));
    // Reading the marker waits for the pending removal, so a late clearing would show here.
    EXPECT_EQ(marker(), true);
    start();
    EXPECT_EQ(Settings::token(), QStringLiteral("again"));
}

// Values are not converted: the text "false" leaves the wake lock at its default of true, 1.5 is
// not rounded to a session number, and true is not taken as folder 1.
TEST_F(SettingsStore, WrongKindsInAHandEditedFileReadAsDefaults)
{
    writeRaw(R"({"i18nStringKey": 5, "simultaneous_max_download_Key": "ten", "wakelocak_enable_key": "false",
                 "accounts_key": "x", "searchHistoryKey": [1, 2], "engine_session_key": 1.5,
                 "needMoveFolderIdKey": true, "albumRecommed#3": 1, "is_first_enter_application_key": false})");
    EXPECT_FALSE(Settings::i18nString().has_value());
    EXPECT_EQ(Settings::simultaneousMaxDownload(), 5);
    EXPECT_TRUE(Settings::wakelockEnabled());
    EXPECT_TRUE(Settings::accounts().isEmpty());
    // A list holding anything but texts is absent as a whole; its entries are not turned into
    // text.
    EXPECT_TRUE(Settings::searchHistory().isEmpty());
    EXPECT_EQ(Settings::downloadEngineSession(), 0);
    EXPECT_EQ(Settings::selectFolderId(), 0);
    EXPECT_FALSE(Settings::getAblumRecommend(3));
    EXPECT_FALSE(Settings::isFirstEnterApplication()); // the right kind is read
    // Adding to a list of the wrong kind starts from the default.
    Settings::addAccount(QStringLiteral("a"));
    // The stored text "x" is not taken over as a first entry, so the new account stands alone.
    EXPECT_EQ(Settings::accounts(), L({"a"}));
}

TEST_F(SettingsStore, FileHoldsExactlyTheKeysWrittenWithTheirKinds)
{
    using K = nlohmann::json::value_t;
    // None of these setters is awaited; fileContent flushes them all before it reads. The token
    // itself goes to the keyring and leaves just the boolean token_in_keyring_key in the file.
    Settings::token(QStringLiteral("never-in-the-file"));
    Settings::i18nString(QStringLiteral("zh"));
    Settings::defaultFileSavePath(QStringLiteral("/home/u/Downloads"));
    Settings::allowMobileNetwork(true);
    Settings::simultaneousMaxDownload(3);
    Settings::downloadEngineSession(-2);
    Settings::downloadEngineGuid(QStringLiteral("0123456789ABzzzz"));
    Settings::dns(QStringLiteral("127.0.0.1"));
    Settings::fileSort(2);
    Settings::defaultItemShowType(1);
    // No folder is stored as the integer 0, not by leaving the key out, as the check near the end
    // confirms.
    Settings::selectFolderId(std::nullopt);
    Settings::playerLoopMode(1);
    Settings::wakelockEnabled(false);
    Settings::allowBackgroundDownload(true);
    Settings::allowUploadOpenLog(true);
    Settings::isAgreePrivateAgreement(true);
    Settings::unexpectedStopDownloadCloudFile(L({"f1"}));
    Settings::addSearchHistory(QStringLiteral("q"));
    Settings::addAccount(QStringLiteral("me@example.com"));
    Settings::setAblumRecommend(12);

    const nlohmann::json file = fileContent();
    // Non-negative integers come back from the parser as unsigned; both are integers.
    auto kind = [](const nlohmann::json &v) { return v.is_number_unsigned() ? K::number_integer : v.type(); };
    const std::map<std::string, K> expected = {
        {"i18nStringKey", K::string},
        {"default_file_save_path_key", K::string},
        {"allow_mobile_network_key", K::boolean},
        {"simultaneous_max_download_Key", K::number_integer},
        {"engine_session_key", K::number_integer},
        {"download_engine_guid_key", K::string},
        {"dnsKey", K::string},
        {"file_sort", K::number_integer},
        {"default_item_show_type_key", K::number_integer},
        {"needMoveFolderIdKey", K::number_integer},
        {"player_loop_mode_key", K::number_integer},
        {"wakelocak_enable_key", K::boolean},
        {"allowBackgroundDownloadKey", K::boolean},
        {"allow_upload_open_log_key", K::boolean},
        {"is_agree_private_agreement_key", K::boolean},
        {"unexpectedStopDownloadCloudFileKey", K::array},
        {"searchHistoryKey", K::array},
        {"accounts_key", K::array},
        {"albumRecommed#12", K::boolean},
        {"token_in_keyring_key", K::boolean},
    };
    std::map<std::string, K> actual;
    for (auto it = file.begin(); it != file.end(); ++it)
        actual[it.key()] = kind(it.value());
    // Both maps must match key for key, so a setting that was not set here, such as
    // useOtherPlayer, must not turn up in the file, and a renamed key fails as well.
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(file.at("needMoveFolderIdKey"), 0);
    EXPECT_EQ(file.at("engine_session_key"), -2);
    // Searches the whole text of the file, so the token would be found under whatever key it
    // stood.
    EXPECT_EQ(file.dump().find("never-in-the-file"), std::string::npos);
}
