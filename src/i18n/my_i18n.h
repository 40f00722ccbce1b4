// The process-wide translation table: message identifier -> text per language code, with the
// base language "zh" and the current language that the root and the language settings choose.
#pragma once

#include "base/platform_slot.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVarLengthArray>

#include <functional>
#include <memory>

namespace qv {

// Language code -> (message identifier -> entry text).
using TranslationImport = QMap<QString, QHash<QString, QString>>;

class Translations : public QObject
{
    Q_OBJECT
public:
    explicit Translations(QString baseLocale = QStringLiteral("zh"));

    // An identifier's texts, one per language code, in the order they came. Most identifiers have
    // two (the catalogues' languages), kept inline: a table of a few hundred identifiers is one
    // hash, not one hash per identifier.
    struct Text {
        QString locale;
        QString text;
    };
    using Texts = QVarLengthArray<Text, 2>;
    using Table = QHash<QString, Texts>;
    // The entries an import brings, as the table holds them. Safe on any thread: a worker builds
    // it, so that adding it to an empty table takes it over whole.
    static Table tableOf(const TranslationImport &import);

    const QString &baseLocale() const { return m_base; }
    const QString &locale() const { return m_locale; }
    // Switches the current language ("zh", "en", "en_US"); visible screens are built again.
    void setLocale(const QString &locale);

    // Each entry of the import replaces the identifier's translation in that language; every
    // other entry stays. Tells changed() only when an entry is new or different, so loading the
    // same catalogues again rebuilds nothing.
    void add(const TranslationImport &import);
    void addEntries(Table entries);
    // Forgets the entries and which catalogues were loaded.
    void clear();

    // Whether a catalogue load brought the language ("zh", "en") or one was started for it.
    bool catalogueLoaded(const QString &language) const;
    void markCatalogueLoaded(const QString &language);

    // The text for the current language by the fallback order: exact locale, its two-letter
    // language, any locale with the same two letters, the base language, the identifier.
    QString lookup(const QString &id) const;
    QString lookup(const QString &id, const QString &locale) const;

    // Told about an identifier without any entry, and about a missing translation.
    std::function<void(const QString &id)> missingKeyHandler;
    std::function<void(const QString &id, const QString &locale)> missingTranslationHandler;

Q_SIGNALS:
    // The language or the entries changed.
    void changed();
    // The current language changed (before changed()).
    void localeChanged(const QString &locale);

private:
    friend class TranslationsOverride;
    QString m_base;
    QString m_locale;
    Table m_entries; // identifier -> its texts
    QSet<QString> m_catalogueLanguages;
};

class MyI18n
{
public:
    static Translations &translations();
    // Imports every catalogue under assets/locales and adds it to the table. A catalogue that
    // cannot be read fails the whole load, which then adds nothing.
    static QCoro::Task<> loadTranslations();

    // Loads the catalogues from Platform<CatalogueSource> unless a load for this language
    // already ran: at most one load per language. A load brings every catalogue, so the
    // languages it brought count as loaded too; a failed load is not tried again for the same
    // language.
    static QCoro::Task<> loadTranslationsFor(QString locale);
    // Reads the built-in catalogues on a worker and, back on this thread, adds them to the table
    // (every language they bring counts as loaded). Start-up runs it while the steps before the
    // root go on, so that the root's loadTranslationsFor finds them loaded instead of reading
    // them before its first frame; a load that comes while it reads waits for it. A failed read
    // adds nothing: the root's load then reads them itself and reports the failure.
    static QCoro::Task<> preloadTranslations();
};

// Where loadTranslationsFor takes the catalogues from: the ones built into the program
// (MyI18n::loadTranslations) unless a test puts another source in.
class CatalogueSource
{
public:
    virtual ~CatalogueSource() = default;
    // Adds the catalogues to MyI18n::translations(); fails when they cannot be read.
    virtual QCoro::Task<> load() = 0;
};

template <> std::shared_ptr<CatalogueSource> makeDefaultPlatform<CatalogueSource>();

// Keeps the process table as it is (entries, language, loaded catalogues, handlers) and puts it
// back when the object goes, so a test that changes the table cannot leak into the next one.
class TranslationsOverride
{
public:
    TranslationsOverride();
    ~TranslationsOverride();
    TranslationsOverride(const TranslationsOverride &) = delete;
    TranslationsOverride &operator=(const TranslationsOverride &) = delete;

private:
    QString m_locale;
    Translations::Table m_entries;
    QSet<QString> m_catalogueLanguages;
    std::function<void(const QString &)> m_missingKey;
    std::function<void(const QString &, const QString &)> m_missingTranslation;
};

} // namespace qv
