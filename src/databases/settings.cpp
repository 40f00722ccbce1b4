/*
 * Holds the process-wide preferences and the session token behind static functions. openAppData()
 * opens the preferences file, installs it in the single instance and, unless a stored flag says
 * the keyring has no token, starts a background read of it. tokenRead() waits for that read, and a
 * token set in the meantime wins over its answer. Getters read through prefs(), which throws until
 * the store is open, and supply a default where a key is absent. shutdown() empties the instance
 * but keeps the object, so the store can be opened again.
 */
#include "databases/settings.h"

#include "framework/async.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QCoreApplication>
#include <QSet>

#include <coroutine>
#include <utility>
#include <vector>

#include <stdexcept>

namespace qv {

namespace {

// Preference keys, as the files of earlier versions have them.
const QString kI18nString = QStringLiteral("i18nStringKey");
// These texts are what is looked up in the file. Changing one makes its getter miss the stored
// value and fall back to the default.
const QString kDefaultFileSavePath = QStringLiteral("default_file_save_path_key");
const QString kAllowMobileNetwork = QStringLiteral("allow_mobile_network_key");
const QString kSimultaneousMaxDownload = QStringLiteral("simultaneous_max_download_Key");
const QString kEngineSession = QStringLiteral("engine_session_key");
const QString kDownloadEngineGuid = QStringLiteral("download_engine_guid_key");
const QString kDns = QStringLiteral("dnsKey");
const QString kFileSort = QStringLiteral("file_sort");
const QString kDefaultItemShowType = QStringLiteral("default_item_show_type_key");
const QString kSelectFolderId = QStringLiteral("needMoveFolderIdKey");
const QString kDeleteCloudFileAndDeleteLocalFile = QStringLiteral("deleteCloudFileAndDeleteLocalFileKey");
const QString kUseOtherPlayer = QStringLiteral("use_other_player_key");
const QString kPlayerLoopMode = QStringLiteral("player_loop_mode_key");
const QString kAutoClearPlayerCache = QStringLiteral("auto_clear_player_cache_key");
const QString kWakelockEnabled = QStringLiteral("wakelocak_enable_key");
const QString kAllowBackgroundDownload = QStringLiteral("allowBackgroundDownloadKey");
const QString kAllowUploadOpenLog = QStringLiteral("allow_upload_open_log_key");
const QString kIsAgreePrivateAgreement = QStringLiteral("is_agree_private_agreement_key");
const QString kIsFirstEnterApplication = QStringLiteral("is_first_enter_application_key");
const QString kShowCloudDownloadFolderDetailsIcon = QStringLiteral("isShowCloudDownloadFolderDetailsIconKey");
const QString kUnexpectedStopDownloadCloudFile = QStringLiteral("unexpectedStopDownloadCloudFileKey");
const QString kSearchHistory = QStringLiteral("searchHistoryKey");
const QString kAccounts = QStringLiteral("accounts_key");
// The album or file id is appended in decimal, so album 7 is stored under "albumRecommed#7".
const QString kAlbumRecommendPrefix = QStringLiteral("albumRecommed#");
const QString kVideoSubtitlePrefix = QStringLiteral("videoSubtitleForFileIndexKey");

// The secure-storage entry of the session token.
const QString kTokenEntry = QStringLiteral("session_token");
// Whether the keyring holds a session token, as this program last left it. Not a secret: it
// spares a signed-out start the keyring and the libraries the keyring loads. It turns true before
// a token is written and false only once the keyring holds none, so false never hides a stored
// token; a file without it (or with true) has the keyring asked.
const QString kTokenInKeyring = QStringLiteral("token_in_keyring_key");

// The list with text first and no repeats, the stored order kept otherwise.
QStringList withNewestFirst(const QStringList &stored, const QString &text)
{
    QStringList out{text};
    QSet<QString> seen{text};
    for (const QString &entry : stored) {
        if (!seen.contains(entry)) {
            seen.insert(entry);
            out.append(entry);
        }
    }
    return out;
}

// Writes the token, or removes the entry when value is empty, and keeps the kTokenInKeyring flag
// in step. The result is that of the keyring operation; the flag writes are started and not
// awaited.
QCoro::Task<bool> storeToken(std::shared_ptr<SecureStore> store, QString value)
{
    if (!value.isEmpty()) {
        // If the program stops between this and the write, the flag says true without a token,
        // which costs the next start one needless question to the keyring.
        spawn(Settings::preferences().setBool(kTokenInKeyring, true));
        co_return co_await store->write(kTokenEntry, value);
    }
    // A failed removal leaves the flag true, so the next start still asks the keyring.
    const bool removed = co_await store->remove(kTokenEntry);
    // Not when a token was set while the keyring removed the old one: that one is being written.
    if (removed && Settings::isInitialized() && Settings::token().isEmpty())
        spawn(Settings::preferences().setBool(kTokenInKeyring, false));
    co_return removed;
}

} // namespace

// Created on demand and kept after shutdown(), so a non-null pointer does not mean that the store
// is open.
std::unique_ptr<Settings> Settings::_instance;

// Defined here because the header only declares Preferences, and destroying the unique_ptr to it
// needs the complete type.
Settings::~Settings() = default;

// The check on m_preferences covers both a store that was never opened and one that was shut down,
// since an instance without preferences exists in either case.
Settings &Settings::instance()
{
    if (!_instance)
        _instance.reset(new Settings);
    if (!_instance->m_preferences)
        throw std::logic_error("Settings used before Settings::initAppData completed");
    return *_instance;
}

Preferences &Settings::prefs()
{
    return *instance().m_preferences;
}

// The reference is valid only until shutdown(), which destroys the object behind it.
Preferences &Settings::preferences()
{
    return prefs();
}

// The token read that openAppData starts: who waits for it, and whether a token set meanwhile
// makes its answer stale.
struct Settings::TokenRead {
    // Stays true afterwards, so a later tokenRead() on the same object passes without suspending.
    bool done = false;
    bool superseded = false; // a token was set before the keyring answered
    std::vector<std::coroutine_handle<>> waiters;

    // Suspends a coroutine until finish() runs. It holds a plain pointer, so whoever awaits it
    // must keep the TokenRead alive, as tokenRead() does with its own shared_ptr.
    struct Awaiter {
        TokenRead *read;
        bool await_ready() const noexcept { return read->done; }
        void await_suspend(std::coroutine_handle<> handle) { read->waiters.push_back(handle); }
        void await_resume() const noexcept { }
    };

    // Wakes every waiter by a queued call on the application object, which must exist by then. The
    // list is swapped out first, so each handle is resumed once.
    void finish()
    {
        done = true;
        // From the loop, not from inside the coroutine that finished the read.
        for (std::coroutine_handle<> waiter : std::exchange(waiters, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
};

// Asks the keyring for the token and stores the answer, provided this read is still the current
// one. The comparison with m_tokenRead fails after shutdown() or a new openAppData(), and the
// answer is then dropped.
QCoro::Task<void> Settings::readToken(std::shared_ptr<SecureStore> store, std::optional<bool> inKeyring,
                                      std::shared_ptr<TokenRead> read)
{
    QString tokenEntry = kTokenEntry;
    const std::optional<QString> token = co_await store->read(std::move(tokenEntry));
    // Not once the store was shut down or opened again, nor over a token set meanwhile.
    if (_instance && _instance->m_tokenRead == read && !read->superseded) {
        // Only a keyring that answered tells whether it holds one.
        const bool held = token && !token->isEmpty();
        // An unset inKeyring differs from both true and false, so a file without the flag gets one
        // here. When the flag is true and a token was found, nothing is written.
        if (store->lasting() && inKeyring != held)
            spawn(_instance->m_preferences->setBool(kTokenInKeyring, held));
        // A read without an answer gives an empty token, the same as a keyring that holds none.
        _instance->m_token = token.value_or(QString());
    }
    // Runs even when the answer was dropped; otherwise coroutines waiting in tokenRead() would
    // never resume.
    read->finish();
}

// When the store is already open the first step returns at once, but the second still waits for a
// token read that is under way.
QCoro::Task<void> Settings::initAppData()
{
    co_await openAppData();
    co_await tokenRead();
}

QCoro::Task<void> Settings::initAppData(QString preferencesFile, std::shared_ptr<SecureStore> secureStore)
{
    co_await openAppData(std::move(preferencesFile), std::move(secureStore));
    co_await tokenRead();
}

QCoro::Task<void> Settings::openAppData()
{
    if (isInitialized())
        co_return;
    // Named, not temporaries in the co_await: GCC 12 mishandles the lifetime of those.
    QString file = Preferences::defaultFilePath();
    std::shared_ptr<SecureStore> store = KeyringSecureStore::createDefault();
    co_await openAppData(std::move(file), std::move(store));
}

// Opens the file first and touches the instance only afterwards, so the members change together
// with no suspension between them. The token and read state of an earlier store are cleared before
// the new preferences are installed.
QCoro::Task<void> Settings::openAppData(QString preferencesFile, std::shared_ptr<SecureStore> secureStore)
{
    if (isInitialized())
        co_return;
    std::unique_ptr<Preferences> preferences = co_await Preferences::open(std::move(preferencesFile));
    const std::optional<bool> inKeyring = preferences->getBool(kTokenInKeyring);
    // After a shutdown() the old object is still there and is filled again.
    if (!_instance)
        _instance.reset(new Settings);
    _instance->m_token.clear();
    _instance->m_tokenRead.reset();
    _instance->m_unexpectedStop.reset(); // of the store before
    // Copied and not moved, because the token read below needs the store as well.
    _instance->m_secureStore = secureStore;
    _instance->m_preferences = std::move(preferences); // from here on the store is usable
    // Only a stored false skips the keyring. An absent flag compares unequal to false, so the
    // keyring is asked then too.
    if (inKeyring == false)
        co_return;
    auto read = std::make_shared<TokenRead>();
    // Set before the read starts, because readToken() accepts an answer only while m_tokenRead is
    // its own object. A store that answered at once would otherwise be ignored.
    _instance->m_tokenRead = read;
    spawn(readToken(std::move(secureStore), inKeyring, std::move(read)));
}

// An absent flag gives false here, although openAppData() asks the keyring in that case.
bool Settings::tokenExpected()
{
    return prefs().getBool(kTokenInKeyring) == true;
}

// m_tokenRead stays set after the read has finished, so a late call finds done true and returns
// without waiting. If shutdown() comes during the wait, the read still calls finish() and the
// waiter resumes.
QCoro::Task<void> Settings::tokenRead()
{
    if (!_instance || !_instance->m_tokenRead)
        co_return;
    const std::shared_ptr<TokenRead> read = _instance->m_tokenRead; // alive while this waits
    // Named, not a temporary in the co_await: GCC 12 destroys those twice.
    TokenRead::Awaiter awaiter{read.get()};
    co_await awaiter;
}

// Tests m_preferences as well, because the instance outlives shutdown().
bool Settings::isInitialized()
{
    return _instance && _instance->m_preferences;
}

// Blocks the calling thread while writes are pending, and does nothing when the store is not open.
void Settings::flush()
{
    if (isInitialized())
        _instance->m_preferences->waitForWrites();
}

// m_unexpectedStop is left alone here; openAppData() clears it before the next store is used.
void Settings::shutdown()
{
    if (!_instance)
        return;
    _instance->m_preferences.reset(); // waits for its writes
    _instance->m_secureStore.reset();
    _instance->m_token.clear();
    _instance->m_tokenRead.reset(); // a read still under way keeps nothing
}

SecureStore &Settings::secureStore()
{
    return *instance().m_secureStore;
}

// Empty can mean signed out or that the keyring has not answered yet; await tokenRead() to tell
// the two apart.
QString Settings::token()
{
    return instance().m_token;
}

// A plain function that returns the task of storeToken(), so the new token is visible to token()
// before the keyring has been written.
QCoro::Task<bool> Settings::token(QString value)
{
    Settings &self = instance(); // throws here, not inside the task
    // Must come before storeToken(), which looks at token() after a removal to see whether it is
    // still empty.
    self.m_token = value;
    if (self.m_tokenRead)
        self.m_tokenRead->superseded = true; // the keyring's answer is older than this token
    return storeToken(self.m_secureStore, value);
}

// Returned as an optional, so the caller can tell a language text never set from a stored one.
std::optional<QString> Settings::i18nString()
{
    return prefs().getString(kI18nString);
}

// Like the other setters, this is not a coroutine itself: prefs() throws at the call when the
// store is not open, not when the task is awaited.
QCoro::Task<bool> Settings::i18nString(QString value)
{
    return prefs().setString(kI18nString, value);
}

QString Settings::defaultFileSavePath()
{
    return prefs().getString(kDefaultFileSavePath).value_or(QString());
}

QCoro::Task<bool> Settings::defaultFileSavePath(QString value)
{
    return prefs().setString(kDefaultFileSavePath, value);
}

bool Settings::allowMobileNetwork()
{
    return prefs().getBool(kAllowMobileNetwork).value_or(false);
}

QCoro::Task<bool> Settings::allowMobileNetwork(bool value)
{
    return prefs().setBool(kAllowMobileNetwork, value);
}

// 5 applies until a value is stored. Neither this nor the setter limits the range.
qint64 Settings::simultaneousMaxDownload()
{
    return prefs().getInt(kSimultaneousMaxDownload).value_or(5);
}

QCoro::Task<bool> Settings::simultaneousMaxDownload(qint64 value)
{
    return prefs().setInt(kSimultaneousMaxDownload, value);
}

qint64 Settings::downloadEngineSession()
{
    return prefs().getInt(kEngineSession).value_or(0);
}

QCoro::Task<bool> Settings::downloadEngineSession(qint64 value)
{
    return prefs().setInt(kEngineSession, value);
}

QString Settings::downloadEngineGuid()
{
    return prefs().getString(kDownloadEngineGuid).value_or(QString());
}

QCoro::Task<bool> Settings::downloadEngineGuid(QString value)
{
    return prefs().setString(kDownloadEngineGuid, value);
}

QString Settings::dns()
{
    return prefs().getString(kDns).value_or(QString());
}

QCoro::Task<bool> Settings::dns(QString value)
{
    return prefs().setString(kDns, value);
}

qint64 Settings::fileSort()
{
    return prefs().getInt(kFileSort).value_or(0);
}

QCoro::Task<bool> Settings::fileSort(qint64 value)
{
    return prefs().setInt(kFileSort, value);
}

qint64 Settings::defaultItemShowType()
{
    return prefs().getInt(kDefaultItemShowType).value_or(0);
}

QCoro::Task<bool> Settings::defaultItemShowType(qint64 value)
{
    return prefs().setInt(kDefaultItemShowType, value);
}

// Takes no value and can only turn the setting on.
QCoro::Task<bool> Settings::deleteCloudFileAndDeleteLocalFile()
{
    return prefs().setBool(kDeleteCloudFileAndDeleteLocalFile, true);
}

qint64 Settings::selectFolderId()
{
    return prefs().getInt(kSelectFolderId).value_or(0);
}

// No folder is stored as 0, which is also what the getter gives for an absent key, so the two
// cases read the same.
QCoro::Task<bool> Settings::selectFolderId(std::optional<qint64> value)
{
    return prefs().setInt(kSelectFolderId, value.value_or(0));
}

bool Settings::useOtherPlayer()
{
    return prefs().getBool(kUseOtherPlayer).value_or(false);
}

qint64 Settings::playerLoopMode()
{
    return prefs().getInt(kPlayerLoopMode).value_or(0);
}

QCoro::Task<bool> Settings::playerLoopMode(qint64 value)
{
    return prefs().setInt(kPlayerLoopMode, value);
}

bool Settings::useAutoClearPlayVideoCache()
{
    return prefs().getBool(kAutoClearPlayerCache).value_or(false);
}

// On unless the user has stored false, unlike most switches here, which start off.
bool Settings::wakelockEnabled()
{
    return prefs().getBool(kWakelockEnabled).value_or(true);
}

QCoro::Task<bool> Settings::wakelockEnabled(bool value)
{
    return prefs().setBool(kWakelockEnabled, value);
}

bool Settings::allowBackgroundDownload()
{
    return prefs().getBool(kAllowBackgroundDownload).value_or(false);
}

QCoro::Task<bool> Settings::allowBackgroundDownload(bool value)
{
    return prefs().setBool(kAllowBackgroundDownload, value);
}

bool Settings::allowUploadOpenLog()
{
    return prefs().getBool(kAllowUploadOpenLog).value_or(false);
}

QCoro::Task<bool> Settings::allowUploadOpenLog(bool value)
{
    return prefs().setBool(kAllowUploadOpenLog, value);
}

bool Settings::isAgreePrivateAgreement()
{
    return prefs().getBool(kIsAgreePrivateAgreement).value_or(false);
}

QCoro::Task<bool> Settings::isAgreePrivateAgreement(bool value)
{
    return prefs().setBool(kIsAgreePrivateAgreement, value);
}

// True as long as the key is absent, so a new preferences file counts as a first start.
bool Settings::isFirstEnterApplication()
{
    return prefs().getBool(kIsFirstEnterApplication).value_or(true);
}

bool Settings::isShowCloudDownloadFolderDetailsIcon()
{
    return prefs().getBool(kShowCloudDownloadFolderDetailsIcon).value_or(false);
}

QStringList Settings::unexpectedStopDownloadCloudFile()
{
    return prefs().getStringList(kUnexpectedStopDownloadCloudFile).value_or(QStringList());
}

// Replaces the set together with the list, so isUnexpectedStopDownload() follows the new list at
// once instead of answering from the old one.
QCoro::Task<bool> Settings::unexpectedStopDownloadCloudFile(QStringList value)
{
    instance().m_unexpectedStop = QSet<QString>(value.cbegin(), value.cend());
    return prefs().setStringList(kUnexpectedStopDownloadCloudFile, value);
}

// Builds the set from the stored list at the first question after opening. An empty list still
// yields a set, so the preferences are not read again. Entries are matched as decimal text: 42
// matches "42" but not "042".
bool Settings::isUnexpectedStopDownload(qint64 fileId)
{
    Settings &self = instance();
    if (!self.m_unexpectedStop) {
        const QStringList stored = unexpectedStopDownloadCloudFile();
        self.m_unexpectedStop = QSet<QString>(stored.cbegin(), stored.cend());
    }
    return self.m_unexpectedStop->contains(QString::number(fileId));
}

QStringList Settings::searchHistory()
{
    return prefs().getStringList(kSearchHistory).value_or(QStringList());
}

QCoro::Task<bool> Settings::searchHistory(QStringList value)
{
    return prefs().setStringList(kSearchHistory, value);
}

// Reads the list, reorders it in memory and stores it whole. Searching again for an old text moves
// it to the front.
QCoro::Task<bool> Settings::addSearchHistory(QString text)
{
    return prefs().setStringList(kSearchHistory, withNewestFirst(searchHistory(), text));
}

QStringList Settings::accounts()
{
    return prefs().getStringList(kAccounts).value_or(QStringList());
}

QCoro::Task<bool> Settings::accounts(QStringList value)
{
    return prefs().setStringList(kAccounts, value);
}

// The list is written back even when the account was already in it, so the caller gets the
// completion of a write either way.
QCoro::Task<bool> Settings::addAccount(QString account)
{
    QStringList list = accounts();
    if (!list.contains(account))
        list.append(account);
    return prefs().setStringList(kAccounts, list);
}

// An account that is not in the list leaves it unchanged, and the list is still written.
QCoro::Task<bool> Settings::removeAccount(QString account)
{
    QStringList list = accounts();
    list.removeOne(account);
    return prefs().setStringList(kAccounts, list);
}

bool Settings::getAblumRecommend(qint64 albumId)
{
    return prefs().getBool(kAlbumRecommendPrefix + QString::number(albumId)).value_or(false);
}

// Can only mark an album; one that was never marked reads as false.
QCoro::Task<bool> Settings::setAblumRecommend(qint64 albumId)
{
    return prefs().setBool(kAlbumRecommendPrefix + QString::number(albumId), true);
}

// Gives no value when nothing is stored for the file, which keeps that case apart from a stored
// empty text.
std::optional<QString> Settings::getVideoSubtitleFormFileIndex(qint64 fileId)
{
    return prefs().getString(kVideoSubtitlePrefix + QString::number(fileId));
}

} // namespace qv
