/*
 * Translates single settings values between the store's variant and the few types a key-value
 * preferences object can hold. init fetches the handle and has to run first: until then a load
 * answers the caller's default and a save writes nothing, both with a diagnostic. Failures inside
 * a load are thrown as a local struct and caught in the same function, so one place prints them
 * and falls back. A save starts the write and hands its task to a detached coroutine, which
 * reports a failed write after the caller has gone on.
 */
#include "theme/services/theme_service_prefs.h"

#include "databases/settings.h"
#include "framework/async.h"
#include "platform/preferences.h"

#include <QDebug>

namespace qv {

namespace {

// Thrown and caught within loadValue; it carries the text for the diagnostic and does not reach
// the caller.
struct LoadFailure {
    QString message;
};

void printLoadFailure(const QString &message, const QString &key, const ThemeValue &def)
{
    qDebug().noquote() << "SharedPrefs load ERROR";
    qDebug().noquote() << QStringLiteral(" Error message ...... : ") + message;
    qDebug().noquote() << QStringLiteral(" Store key .......... : ") + key;
    qDebug().noquote() << QStringLiteral(" defaultValue ....... : ") + def.text;
}

void printSaveFailure(const QString &message, const QString &key, const ThemeValue &value)
{
    qDebug().noquote() << "SharedPrefs save ERROR";
    qDebug().noquote() << QStringLiteral(" Error message ...... : ") + message;
    qDebug().noquote() << QStringLiteral(" Store key .......... : ") + key;
    qDebug().noquote() << QStringLiteral(" Save value ......... : ") + value.text;
}

// Takes its arguments by value because the coroutine can outlive saveValue: references to key or
// value would dangle once the write suspends.
QCoro::Task<void> reportFailedWrite(QCoro::Task<bool> write, QString key, ThemeValue value)
{
    // Named, not inside the condition: GCC 12 mishandles a co_await there.
    const bool written = co_await std::move(write);
    if (!written)
        printSaveFailure(QStringLiteral("the preferences file could not be written"), key, value);
}

// Names the stored form, not the setting's kind: integers, colours and enumerations all lie in the
// preferences as an integer and share the default case.
const char *storageName(ThemeValueKind::Kind kind)
{
    switch (kind) {
    case ThemeValueKind::boolean:
        return "bool";
    case ThemeValueKind::real:
        return "double";
    case ThemeValueKind::text:
        return "String";
    default:
        return "int";
    }
}

} // namespace

ThemeServicePrefs::ThemeServicePrefs(std::function<Preferences *()> source) : m_source(std::move(source))
{
    if (!m_source)
        m_source = [] { return Settings::isInitialized() ? &Settings::preferences() : nullptr; };
}

QCoro::Task<void> ThemeServicePrefs::init()
{
    if (m_prefs) {
        qDebug().noquote() << "ThemeServicePrefs.init: called again; the first preferences stay";
        co_return;
    }
    // A null answer leaves m_prefs null, so a later init asks the source again; only a handle
    // really obtained makes the next call a repeat.
    m_prefs = m_source();
    if (!m_prefs)
        qDebug().noquote() << "ThemeServicePrefs.init: the preferences are not open";
}

ThemeValue ThemeServicePrefs::loadValue(const ThemeValueKind &kind, const QString &key, const ThemeValue &def)
{
    try {
        if (!m_prefs)
            throw LoadFailure{QStringLiteral("the preferences are not initialised")};
        // A missing key is no failure, so the default comes back without a diagnostic.
        if (!m_prefs->contains(key))
            return def;
        // A value of another type reads as absent; the key being there tells it from a missing one.
        auto wrongType = [&] {
            return LoadFailure{QStringLiteral("the value stored is not a ") + QLatin1String(storageName(kind.kind))};
        };
        switch (kind.kind) {
        case ThemeValueKind::boolean: {
            const auto v = m_prefs->getBool(key);
            if (!v)
                throw wrongType();
            // The text stays blank in loaded values: fromValue reads only the variant.
            return {*v, {}};
        }
        case ThemeValueKind::integer: {
            const auto v = m_prefs->getInt(key);
            if (!v)
                throw wrongType();
            if (kind.nullable && *v < 0)
                return {};
            return {*v, {}};
        }
        case ThemeValueKind::real: {
            const auto v = m_prefs->getReal(key);
            if (!v)
                throw wrongType();
            if (kind.nullable && *v < 0) // NaN is not below zero: it comes back as stored
                return {};
            return {*v, {}};
        }
        case ThemeValueKind::text: {
            const auto v = m_prefs->getString(key);
            if (!v)
                throw wrongType();
            if (kind.nullable && *v == QLatin1String(kNull))
                return {};
            return {*v, {}};
        }
        case ThemeValueKind::colour: {
            const auto v = m_prefs->getInt(key);
            if (!v)
                throw wrongType();
            // fromValue narrows to 32 bits, so a larger number has to be stopped here: 0x1FFFFFFFF
            // would otherwise turn into 0xFFFFFFFF, a valid colour.
            if (*v > qint64(0xFFFFFFFF))
                return def;
            if (*v < 0) {
                if (kind.nullable)
                    return {};
                throw LoadFailure{QStringLiteral("a negative colour value: ") + QString::number(*v)};
            }
            return {*v, {}};
        }
        case ThemeValueKind::enumeration: {
            const auto v = m_prefs->getInt(key);
            if (!v)
                throw wrongType();
            if (*v < 0)
                return kind.nullable ? ThemeValue{} : def;
            // fromValue casts the index without a range test, so it has to be below the count:
            // with 3 enumerators 0 to 2 pass and 3 gives the default.
            if (*v >= kind.enumCount)
                return def;
            return {*v, {}};
        }
        case ThemeValueKind::unknown:
            break;
        }
        return def;
    } catch (const LoadFailure &failure) {
        printLoadFailure(failure.message, key, def);
        return def;
    }
}

void ThemeServicePrefs::saveValue(const ThemeValueKind &kind, const QString &key, const ThemeValue &value)
{
    if (!m_prefs) {
        printSaveFailure(QStringLiteral("the preferences are not initialised"), key, value);
        return;
    }
    // The lambda runs at once, so capturing by reference holds; it picks the setter and passes on
    // its task. std::get would throw on a variant that does not match the kind, which save rules
    // out by deriving both from the same type.
    QCoro::Task<bool> write = [&]() -> QCoro::Task<bool> {
        switch (kind.kind) {
        case ThemeValueKind::boolean:
            return m_prefs->setBool(key, value.empty() ? false : std::get<bool>(value.value));
        case ThemeValueKind::integer:
        case ThemeValueKind::colour:
        case ThemeValueKind::enumeration:
            return m_prefs->setInt(key, value.empty() ? -1 : std::get<qint64>(value.value));
        case ThemeValueKind::real:
            return m_prefs->setReal(key, value.empty() ? -1.0 : std::get<double>(value.value));
        case ThemeValueKind::text:
        case ThemeValueKind::unknown: // never here: save() drops kinds it does not know
            break;
        }
        // An empty value holds no string, so the marker is written. A nullable text that is itself
        // the marker therefore reads back as empty.
        const QString *text = std::get_if<QString>(&value.value);
        return m_prefs->setString(key, text ? *text : QString::fromLatin1(kNull));
    }();
    spawn(reportFailedWrite(std::move(write), key, value));
}

} // namespace qv
