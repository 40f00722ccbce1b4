// The process-wide translation table: message identifier -> text per language code, with the
// base language "zh" and the current language that the root and the language settings choose.
#pragma once

#include <QCoro/QCoroTask>

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

namespace qv {

// Language code -> (message identifier -> entry text).
using TranslationImport = QMap<QString, QHash<QString, QString>>;

class Translations : public QObject
{
    Q_OBJECT
public:
    explicit Translations(QString baseLocale = QStringLiteral("zh"));

    const QString &baseLocale() const { return m_base; }
    const QString &locale() const { return m_locale; }
    // Switches the current language ("zh", "en", "en_US"); visible screens are built again.
    void setLocale(const QString &locale);

    // Each entry of the import replaces the identifier's translation in that language; every
    // other entry stays.
    void add(const TranslationImport &import);
    void clear();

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

private:
    QString m_base;
    QString m_locale;
    QHash<QString, QHash<QString, QString>> m_entries; // identifier -> locale -> text
};

class MyI18n
{
public:
    static Translations &translations();
    // Imports every catalogue under assets/locales and adds it to the table. A catalogue that
    // cannot be read fails the whole load, which then adds nothing.
    static QCoro::Task<> loadTranslations();
};

} // namespace qv
