#include "i18n/my_i18n.h"

#include "base/work_pool.h"
#include "i18n/importer.h"

#include <qcoro/qcorofuture.h>

#include <QPromise>

#include <algorithm>
#include <optional>

namespace qv {

namespace {
QString languageOf(const QString &locale)
{
    return locale.left(2);
}

// The text for a language code among an identifier's texts, or null.
QString *textIn(Translations::Texts &texts, const QString &code)
{
    for (Translations::Text &t : texts)
        if (t.locale == code)
            return &t.text;
    return nullptr;
}

const QString *textIn(const Translations::Texts &texts, const QString &code)
{
    return textIn(const_cast<Translations::Texts &>(texts), code);
}

// Sets the text for a language code; whether that changed anything.
bool setText(Translations::Texts &texts, const QString &code, const QString &text)
{
    if (QString *known = textIn(texts, code)) {
        if (*known == text)
            return false;
        *known = text;
        return true;
    }
    texts.append(Translations::Text{code, text});
    return true;
}
} // namespace

Translations::Translations(QString baseLocale) : m_base(baseLocale), m_locale(std::move(baseLocale)) { }

void Translations::setLocale(const QString &locale)
{
    if (locale == m_locale)
        return;
    m_locale = locale;
    Q_EMIT localeChanged(m_locale);
    Q_EMIT changed();
}

Translations::Table Translations::tableOf(const TranslationImport &import)
{
    Table table;
    for (auto lang = import.cbegin(); lang != import.cend(); ++lang) {
        table.reserve(std::max(table.size(), lang->size())); // the languages share most identifiers
        for (auto e = lang->cbegin(); e != lang->cend(); ++e)
            setText(table[e.key()], lang.key(), e.value());
    }
    return table;
}

void Translations::add(const TranslationImport &import)
{
    addEntries(tableOf(import));
}

void Translations::addEntries(Table entries)
{
    if (entries.isEmpty())
        return;
    if (m_entries.isEmpty()) {
        m_entries = std::move(entries);
        Q_EMIT changed();
        return;
    }
    bool different = false;
    for (auto e = entries.cbegin(); e != entries.cend(); ++e) {
        Texts &texts = m_entries[e.key()];
        for (const Text &incoming : *e)
            different |= setText(texts, incoming.locale, incoming.text);
    }
    if (different)
        Q_EMIT changed();
}

void Translations::clear()
{
    m_entries.clear();
    m_catalogueLanguages.clear();
    Q_EMIT changed();
}

bool Translations::catalogueLoaded(const QString &language) const
{
    return m_catalogueLanguages.contains(language);
}

void Translations::markCatalogueLoaded(const QString &language)
{
    m_catalogueLanguages.insert(language);
}

QString Translations::lookup(const QString &id) const
{
    return lookup(id, m_locale);
}

QString Translations::lookup(const QString &id, const QString &locale) const
{
    auto entry = m_entries.constFind(id);
    if (entry == m_entries.cend()) {
        if (missingKeyHandler)
            missingKeyHandler(id);
        return id;
    }
    const Texts &texts = *entry;
    if (const QString *exact = textIn(texts, locale))
        return *exact;
    if (locale != m_base && missingTranslationHandler)
        missingTranslationHandler(id, locale);
    const QString language = languageOf(locale);
    if (language != locale) {
        if (const QString *lang = textIn(texts, language))
            return *lang;
    }
    for (const Text &t : texts) {
        if (t.locale.startsWith(language))
            return t.text;
    }
    if (const QString *base = textIn(texts, m_base))
        return *base;
    return id;
}

Translations &MyI18n::translations()
{
    static Translations table;
    return table;
}

namespace {
// Every language the catalogues bring counts as loaded, and their entries join the table.
void addCatalogues(const QStringList &languages, Translations::Table entries)
{
    Translations &table = MyI18n::translations();
    for (const QString &language : languages)
        table.markCatalogueLoaded(language);
    table.addEntries(std::move(entries));
}

// The end of the start-up's preload while it reads; no future before or after.
QFuture<void> &preloading()
{
    static QFuture<void> running;
    return running;
}
} // namespace

QCoro::Task<> MyI18n::loadTranslations()
{
    GettextImporter importer;
    const TranslationImport import = co_await importer.fromAssetDirectory();
    addCatalogues(import.keys(), Translations::tableOf(import));
}

QCoro::Task<> MyI18n::preloadTranslations()
{
    // The languages read and their entries as the table holds them, both made on the worker: the
    // UI thread only takes them over.
    struct Catalogues {
        QStringList languages;
        Translations::Table entries;
    };
    using Read = std::optional<Catalogues>;
    QPromise<void> ended;
    ended.start();
    preloading() = ended.future();
    QFuture<Read> reading = onWorkPool([] {
        Read read;
        try {
            GettextImporter importer;
            const TranslationImport import = importer.readAssetDirectory();
            read = Catalogues{import.keys(), Translations::tableOf(import)};
        } catch (const std::exception &) {
            // Left to the root's load, which reads them again and reports the failure.
        }
        return read;
    });
    Read read = co_await reading;
    if (read)
        addCatalogues(read->languages, std::move(read->entries));
    preloading() = QFuture<void>();
    ended.finish();
}

namespace {
class BuiltInCatalogues : public CatalogueSource
{
public:
    QCoro::Task<> load() override { return MyI18n::loadTranslations(); }
};
} // namespace

template <> std::shared_ptr<CatalogueSource> makeDefaultPlatform<CatalogueSource>()
{
    return std::make_shared<BuiltInCatalogues>();
}

QCoro::Task<> MyI18n::loadTranslationsFor(QString locale)
{
    Translations &table = translations();
    const QString language = languageOf(locale);
    if (table.catalogueLoaded(language))
        co_return;
    // The root asks while the start-up's preload may still be reading on a worker: it waits for
    // that read, which brings every built-in language, instead of making the same one again on
    // the UI thread before the first frame. A language it did not bring is loaded as before.
    if (QFuture<void> running = preloading(); running.isValid()) {
        auto ended = qCoro(running); // named: no temporaries inside the co_await (GCC 12)
        co_await ended.waitForFinished();
        if (table.catalogueLoaded(language))
            co_return;
    }
    // Marked before the load, so that a second switch while it runs starts no other.
    table.markCatalogueLoaded(language);
    // Held until the load ends: a test may put another source in meanwhile.
    const std::shared_ptr<CatalogueSource> source = Platform<CatalogueSource>::shared();
    QCoro::Task<> load = source->load();
    co_await std::move(load);
}

TranslationsOverride::TranslationsOverride()
{
    const Translations &t = MyI18n::translations();
    m_locale = t.m_locale;
    m_entries = t.m_entries;
    m_catalogueLanguages = t.m_catalogueLanguages;
    m_missingKey = t.missingKeyHandler;
    m_missingTranslation = t.missingTranslationHandler;
}

TranslationsOverride::~TranslationsOverride()
{
    Translations &t = MyI18n::translations();
    t.m_entries = std::move(m_entries);
    t.m_catalogueLanguages = std::move(m_catalogueLanguages);
    t.missingKeyHandler = std::move(m_missingKey);
    t.missingTranslationHandler = std::move(m_missingTranslation);
    if (t.m_locale != m_locale)
        t.setLocale(m_locale);
    else
        Q_EMIT t.changed();
}

} // namespace qv
