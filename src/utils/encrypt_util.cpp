/*
 * Looks for the identifier in the preference, then in the secure store, and makes a new one only
 * when both are empty. Whichever place supplies it, the other is filled from it.
 */
#include "utils/encrypt_util.h"

#include "databases/settings.h"
#include "framework/async.h"
#include "platform/secure_store.h"

#include <QRandomGenerator>

namespace qv {

QString EncryptUtil::_createGuid()
{
    static const char digits[] = "0123456789ABCDEF";
    QString guid;
    for (int i = 0; i < 12; ++i)
        guid += QLatin1Char(digits[QRandomGenerator::global()->bounded(16)]);
    guid += QLatin1String(kGuidSuffix);
    // getGUID reads the preference back right after this, so the setter must make the new value
    // readable before its write has finished.
    spawn(Settings::downloadEngineGuid(guid));
    return guid;
}

QCoro::Task<QString> EncryptUtil::getGUID()
{
    if (const QString stored = Settings::downloadEngineGuid(); !stored.isEmpty())
        co_return stored;
    SecureStore &store = Settings::secureStore();
    const QString key = QString::fromLatin1(SecureStore::kDeviceIdKey);
    const std::optional<QString> kept = co_await store.read(key);
    if (!kept || kept->isEmpty()) {
        const QString made = _createGuid();
        // Awaited, unlike the preference write, so the identifier is returned only after this
        // write has completed.
        co_await store.write(key, made);
    } else {
        spawn(Settings::downloadEngineGuid(*kept));
    }
    co_return Settings::downloadEngineGuid();
}

} // namespace qv
