#include "i18n/my_i18n.h"

#include "i18n/importer.h"

#include <QPromise>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>

#include <optional>

namespace qv {

namespace {
QString languageOf(const QString &locale)
{
    return locale.left(2);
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

void Translations::add(const TranslationImport &import)
{
    bool different = false;
    for (auto lang = import.cbegin(); lang != import.cend(); ++lang) {
        for (auto e = lang->cbegin(); e != lang->cend(); ++e) {
            QHash<QString, QString> &texts = m_entries[e.key()];
            auto known = texts.constFind(lang.key());
            if (known == texts.cend() || *known != e.value()) {
                texts.insert(lang.key(), e.value());
                different = true;
            }
        }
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
    const QHash<QString, QString> &texts = *entry;
    if (auto exact = texts.constFind(locale); exact != texts.cend())
        return *exact;
    if (locale != m_base && missingTranslationHandler)
        missingTranslationHandler(id, locale);
    const QString language = languageOf(locale);
    if (language != locale) {
        if (auto lang = texts.constFind(language); lang != texts.cend())
            return *lang;
    }
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        if (it.key().startsWith(language))
            return it.value();
    }
    if (auto base = texts.constFind(m_base); base != texts.cend())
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
void addCatalogues(const TranslationImport &import)
{
    for (auto lang = import.keyBegin(); lang != import.keyEnd(); ++lang)
        MyI18n::translations().markCatalogueLoaded(*lang);
    MyI18n::translations().add(import);
}
} // namespace

QCoro::Task<> MyI18n::loadTranslations()
{
    GettextImporter importer;
    const TranslationImport import = co_await importer.fromAssetDirectory();
    addCatalogues(import);
}

QCoro::Task<> MyI18n::preloadTranslations()
{
    using Read = std::optional<TranslationImport>;
    auto promise = std::make_shared<QPromise<Read>>();
    QFuture<Read> reading = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise] {
        Read read;
        try {
            GettextImporter importer;
            read = importer.readAssetDirectory();
        } catch (const std::exception &) {
            // Left to the root's load, which reads them again and reports the failure.
        }
        promise->addResult(std::move(read));
        promise->finish();
    });
    const Read read = co_await reading;
    if (!read)
        co_return;
    // A load that ran meanwhile brought the same entries: adding them again changes nothing.
    addCatalogues(*read);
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
