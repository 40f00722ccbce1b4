// Catalogue importers: the .po files among the application's assets (Qt resources under
// ":/assets/locales") become the entries of the translation table.
#pragma once

#include "i18n/my_i18n.h"

#include <QStringList>

#include <stdexcept>

namespace qv {

class CatalogueError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class Importer
{
public:
    virtual ~Importer() = default;

    // Every catalogue whose asset path begins with "assets/locales", in manifest order; the
    // language is the file name up to its first "."; a later catalogue of the same language
    // replaces the earlier one as a whole.
    QCoro::Task<TranslationImport> fromAssetDirectory();
    QCoro::Task<TranslationImport> fromAssetFile(QString language, QString path);
    // The same, done at once (on any thread): throws CatalogueError when a catalogue cannot be
    // read or parsed.
    TranslationImport readAssetDirectory();
    TranslationImport readAssetFile(const QString &language, const QString &path);

protected:
    virtual QHash<QString, QString> _load(const QString &text) = 0;
    // The application's asset paths ("assets/locales/zh.po"), in a stable order.
    virtual QStringList assetManifest() const;
    // The text of one asset; throws CatalogueError when it cannot be read.
    virtual QString loadAsset(const QString &path) const;
    virtual void printLine(const QString &line) const;
};

class GettextImporter : public Importer
{
protected:
    QHash<QString, QString> _load(const QString &text) override;
};

// One entry of a gettext catalogue as the reader finds it.
struct PoEntry {
    QString context;
    bool hasId = false;
    QString msgid;
    QString msgidPlural;
    QStringList msgstr; // msgstr, or msgstr[0], msgstr[1], ...
};

// Reads a catalogue; throws CatalogueError naming the line of a syntax error.
QList<PoEntry> parsePo(const QString &text);

// The single text that stands for a plural entry (base text = the singular form).
QString pluralEntryText(const QString &one, const QString &many);

} // namespace qv
