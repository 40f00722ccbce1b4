#include "i18n/my_i18n.h"

#include "i18n/importer.h"

namespace qv {

namespace {
QString languageOf(const QString &locale)
{
    return locale.left(2);
}
} // namespace

Translations::Translations(QString baseLocale) : m_base(baseLocale), m_locale(std::move(baseLocale)) {}

void Translations::setLocale(const QString &locale)
{
    if (locale == m_locale)
        return;
    m_locale = locale;
    Q_EMIT changed();
}

void Translations::add(const TranslationImport &import)
{
    for (auto lang = import.cbegin(); lang != import.cend(); ++lang) {
        for (auto e = lang->cbegin(); e != lang->cend(); ++e)
            m_entries[e.key()][lang.key()] = e.value();
    }
    Q_EMIT changed();
}

void Translations::clear()
{
    m_entries.clear();
    Q_EMIT changed();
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

QCoro::Task<> MyI18n::loadTranslations()
{
    GettextImporter importer;
    const TranslationImport import = co_await importer.fromAssetDirectory();
    translations().add(import);
}

} // namespace qv
