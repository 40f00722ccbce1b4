// The process-wide settings: one typed entry per preference key, and the session token, which
// lives in secure storage and never in the preferences file. Every getter answers synchronously
// from memory; every setter updates memory at once and returns the completion of its write,
// which callers may await or ignore. Nothing may be used before initAppData has completed.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace qv {

class Preferences;
class SecureStore;

class Settings
{
public:
    // Opens the preferences file of this user and the desktop's keyring, and reads the session
    // token into memory; the keyring is not asked when this program last left it without a
    // token. Does nothing when already initialised.
    static QCoro::Task<void> initAppData();
    // The same over the given preferences file and secure store (tests, other profiles).
    static QCoro::Task<void> initAppData(QString preferencesFile, std::shared_ptr<SecureStore> secureStore);
    // initAppData in two steps, for start-up to go on with work that needs no token while the
    // keyring answers: this opens the store, which is usable once it completes, and starts
    // reading the token; token() is empty until tokenRead() has completed.
    static QCoro::Task<void> openAppData();
    static QCoro::Task<void> openAppData(QString preferencesFile, std::shared_ptr<SecureStore> secureStore);
    // Completes once the token read started by openAppData has answered; at once when none runs.
    static QCoro::Task<void> tokenRead();
    // Whether this program last left a session token in the keyring (a hint, not the token).
    static bool tokenExpected();
    static bool isInitialized();
    // Waits until every preference write started so far is on disk; for the moment of quitting.
    static void flush();
    // Flushes and forgets the store; any use after it fails until initAppData runs again.
    static void shutdown();

    // The one preferences instance of the process; the theme settings live in it as well.
    static Preferences &preferences();

    // The secure store holding the token; also holds the engine's device identifier.
    static SecureStore &secureStore();

    static QString token();
    static QCoro::Task<bool> token(QString value); // an empty token deletes the entry

    static std::optional<QString> i18nString();
    static QCoro::Task<bool> i18nString(QString value);

    static QString defaultFileSavePath();
    static QCoro::Task<bool> defaultFileSavePath(QString value);

    static bool allowMobileNetwork();
    static QCoro::Task<bool> allowMobileNetwork(bool value);

    static qint64 simultaneousMaxDownload();
    static QCoro::Task<bool> simultaneousMaxDownload(qint64 value);

    // The engine's unsigned 64-bit session handle, its bits held as a signed integer.
    static qint64 downloadEngineSession();
    static QCoro::Task<bool> downloadEngineSession(qint64 value);

    static QString downloadEngineGuid();
    static QCoro::Task<bool> downloadEngineGuid(QString value);

    static QString dns();
    static QCoro::Task<bool> dns(QString value);

    static qint64 fileSort();
    static QCoro::Task<bool> fileSort(qint64 value);

    static qint64 defaultItemShowType();
    static QCoro::Task<bool> defaultItemShowType(qint64 value);

    // Stores true under "deleteCloudFileAndDeleteLocalFileKey" (the confirm dialog does at opening).
    static QCoro::Task<bool> deleteCloudFileAndDeleteLocalFile();

    static qint64 selectFolderId();
    static QCoro::Task<bool> selectFolderId(std::optional<qint64> value); // no folder stores 0

    static bool useOtherPlayer();

    static qint64 playerLoopMode();
    static QCoro::Task<bool> playerLoopMode(qint64 value);

    static bool useAutoClearPlayVideoCache();

    static bool wakelockEnabled();
    static QCoro::Task<bool> wakelockEnabled(bool value);

    static bool allowBackgroundDownload();
    static QCoro::Task<bool> allowBackgroundDownload(bool value);

    static bool allowUploadOpenLog();
    static QCoro::Task<bool> allowUploadOpenLog(bool value);

    static bool isAgreePrivateAgreement();
    static QCoro::Task<bool> isAgreePrivateAgreement(bool value);

    static bool isFirstEnterApplication();

    static bool isShowCloudDownloadFolderDetailsIcon();

    static QStringList unexpectedStopDownloadCloudFile();
    static QCoro::Task<bool> unexpectedStopDownloadCloudFile(QStringList value);
    // Whether fileId is in that list; answered from a set kept beside the preferences (download
    // rows ask at every paint), made again when the list is set.
    static bool isUnexpectedStopDownload(qint64 fileId);

    // Newest first.
    static QStringList searchHistory();
    static QCoro::Task<bool> searchHistory(QStringList value);
    // Puts text first and drops every other copy of it and every repeat.
    static QCoro::Task<bool> addSearchHistory(QString text);

    // Oldest first.
    static QStringList accounts();
    static QCoro::Task<bool> accounts(QStringList value);
    // Appends account unless it is already there.
    static QCoro::Task<bool> addAccount(QString account);
    // Drops the first entry equal to account.
    static QCoro::Task<bool> removeAccount(QString account);

    static bool getAblumRecommend(qint64 albumId);
    static QCoro::Task<bool> setAblumRecommend(qint64 albumId);

    static std::optional<QString> getVideoSubtitleFormFileIndex(qint64 fileId);

private:
    Settings() = default;
    ~Settings();
    friend struct std::default_delete<Settings>;
    static Settings &instance(); // the initialised store, or a logic_error
    static Preferences &prefs();

    static std::unique_ptr<Settings> _instance;

    struct TokenRead;
    static QCoro::Task<void> readToken(std::shared_ptr<SecureStore> store, std::optional<bool> inKeyring,
                                       std::shared_ptr<TokenRead> read);

    std::unique_ptr<Preferences> m_preferences;
    std::shared_ptr<SecureStore> m_secureStore;
    QString m_token;
    std::optional<QSet<QString>> m_unexpectedStop; // made on first use
    std::shared_ptr<TokenRead> m_tokenRead; // while the keyring is being asked for the token
};

} // namespace qv
