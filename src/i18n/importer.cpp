/*
 * Turns .po texts from the Qt resources into one hash of identifier to text per language.
 * readAssetDirectory picks the catalogues from the sorted manifest, readAssetFile loads each of
 * them, and _load has parsePo split the text into entries before it flattens them. Plural entries
 * are packed into one string by pluralEntryText, which Localization::plural takes apart again. A
 * CatalogueError is not caught here, so one bad catalogue ends the whole import.
 */
#include "i18n/importer.h"

#include <QDebug>
#include <QDirIterator>
#include <QFile>

namespace qv {

// The body never suspends: the reading is done on the calling thread, and an exception reaches
// whoever awaits the task.
QCoro::Task<TranslationImport> Importer::fromAssetDirectory()
{
    co_return readAssetDirectory();
}

QCoro::Task<TranslationImport> Importer::fromAssetFile(QString language, QString path)
{
    co_return readAssetFile(language, path);
}

TranslationImport Importer::readAssetDirectory()
{
    TranslationImport result;
    for (const QString &path : assetManifest()) {
        if (!path.startsWith(QStringLiteral("assets/locales")))
            continue;
        const QString fileName = path.section(QLatin1Char('/'), -1);
        if (!fileName.endsWith(QStringLiteral(".po"))) {
            printLine(QStringLiteral("➜ Ignoring file ") + path
                      + QStringLiteral(" with unexpected file type (expected: .po)."));
            continue;
        }
        const QString language = fileName.section(QLatin1Char('.'), 0, 0);
        const TranslationImport one = readAssetFile(language, path);
        for (auto it = one.cbegin(); it != one.cend(); ++it)
            result.insert(it.key(), it.value());
    }
    return result;
}

TranslationImport Importer::readAssetFile(const QString &language, const QString &path)
{
    TranslationImport out;
    out.insert(language, _load(loadAsset(path)));
    return out;
}

QStringList Importer::assetManifest() const
{
    QStringList paths;
    QDirIterator it(QStringLiteral(":/assets"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next().mid(2); // drop ":/"
    // The sorting decides which catalogue wins for a language: assets/locales/x/en.po comes after
    // assets/locales/en.po and replaces it.
    paths.sort();
    return paths;
}

QString Importer::loadAsset(const QString &path) const
{
    QFile f(QStringLiteral(":/") + path);
    if (!f.open(QIODevice::ReadOnly))
        throw CatalogueError("cannot read asset " + path.toStdString());
    return QString::fromUtf8(f.readAll());
}

void Importer::printLine(const QString &line) const
{
    qDebug().noquote() << line;
}

// "%d file" and "%d files" give v, "%d file", v, "1", m, "%d file", v, "M", m, "%d files". The
// singular is there twice, as the base text and as the form for 1. v and m must stay equal to
// kVersion and kModifier in localization.cpp, or plural could not split the text.
QString pluralEntryText(const QString &one, const QString &many)
{
    const QChar v(0xFFFF);
    const QChar m(0xFFFE);
    return QString(v) + one + v + QLatin1Char('1') + m + one + v + QLatin1Char('M') + m + many;
}

QHash<QString, QString> GettextImporter::_load(const QString &text)
{
    // Entries grouped by context, contexts in order of first appearance; within a context a
    // repeated identifier keeps the later entry. Contexts are then flattened, so an identifier
    // in several contexts keeps the one read last.
    QList<QString> contexts;
    QHash<QString, QList<PoEntry>> byContext;
    QHash<QString, QHash<QString, qsizetype>> position; // context -> identifier -> index in its list
    for (PoEntry &e : parsePo(text)) {
        if (!byContext.contains(e.context))
            contexts << e.context;
        QList<PoEntry> &list = byContext[e.context];
        QHash<QString, qsizetype> &at = position[e.context];
        // A repeat overwrites the entry in its old place, so the indexes kept in "at" stay right.
        if (auto same = at.constFind(e.msgid); same != at.cend()) {
            list[*same] = std::move(e);
        } else {
            // The identifier is stored before the move, which may leave e.msgid empty.
            at.insert(e.msgid, list.size());
            list << std::move(e);
        }
    }
    QHash<QString, QString> out;
    for (const QString &ctx : contexts) {
        for (const PoEntry &e : byContext[ctx]) {
            if (!e.hasId || e.msgid.isEmpty())
                continue; // also the catalogue header
            // One text means a plain msgstr or a lone msgstr[0]. An empty one is left out, so that
            // a lookup can fall back instead of showing a blank.
            if (e.msgstr.size() == 1) {
                if (e.msgstr.first().isEmpty())
                    continue;
                out.insert(e.msgid, e.msgstr.first());
            } else {
                out.insert(e.msgid, pluralEntryText(e.msgstr.value(0), e.msgstr.value(1)));
            }
        }
    }
    return out;
}

namespace {

QString unquote(const QString &token, int line)
{
    const QString t = token.trimmed();
    // The length check rejects a lone quote, which both starts and ends with one.
    if (t.size() < 2 || !t.startsWith(QLatin1Char('"')) || !t.endsWith(QLatin1Char('"')))
        throw CatalogueError("catalogue line " + std::to_string(line) + ": expected a quoted text");
    QString out;
    for (qsizetype i = 1; i < t.size() - 1; ++i) {
        QChar c = t[i];
        if (c == QLatin1Char('"'))
            throw CatalogueError("catalogue line " + std::to_string(line) + ": unescaped quote");
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        // In "ab\" the backslash is the last character before the closing quote, so the next index
        // is that quote, which must not be taken as escaped text.
        if (++i >= t.size() - 1)
            throw CatalogueError("catalogue line " + std::to_string(line) + ": dangling escape");
        switch (t[i].unicode()) {
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 'a':
            out += QChar(7);
            break;
        case 'b':
            out += QChar(8);
            break;
        case 'f':
            out += QChar(12);
            break;
        case 'v':
            out += QChar(11);
            break;
        default:
            out += t[i];
            break; // \" \\ and anything else stand for themselves
        }
    }
    return out;
}

} // namespace

// Reads line by line into cur, while target points at the field the last keyword set, so that
// quoted lines below it are appended there: msgid "" followed by "ab" and "cd" gives "abcd". An
// entry ends at a blank line, at a new keyword after its msgstr, or at the end of the text.
QList<PoEntry> parsePo(const QString &text)
{
    QList<PoEntry> entries;
    PoEntry cur;
    bool open = false; // cur holds something
    bool sawStr = false; // cur has a msgstr, so a new keyword starts a new entry
    QString *target = nullptr;
    auto finish = [&] {
        if (open && (cur.hasId || !cur.msgstr.isEmpty()))
            entries << cur;
        cur = PoEntry{};
        open = sawStr = false;
        // Reset together with cur, so a quoted line after a blank one is an error and not more
        // text for the finished entry.
        target = nullptr;
    };
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        const int lineNo = n + 1;
        if (line.isEmpty()) {
            finish();
            continue;
        }
        if (line.startsWith(QLatin1Char('#')))
            continue; // comments, references, flags and obsolete entries
        if (line.startsWith(QLatin1Char('"'))) {
            if (!target)
                throw CatalogueError("catalogue line " + std::to_string(lineNo) + ": text without a keyword");
            *target += unquote(line, lineNo);
            continue;
        }
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        if (space < 0)
            throw CatalogueError("catalogue line " + std::to_string(lineNo) + ": unknown line");
        const QString keyword = line.left(space);
        const QString value = unquote(line.mid(space + 1), lineNo);
        const bool isStr = keyword.startsWith(QStringLiteral("msgstr"));
        // Lets entries follow each other without a blank line, while msgstr[1] after msgstr[0]
        // stays in the same entry.
        if (!isStr && sawStr)
            finish();
        open = true;
        if (keyword == QStringLiteral("msgctxt")) {
            cur.context = value;
            target = &cur.context;
        } else if (keyword == QStringLiteral("msgid")) {
            cur.hasId = true;
            cur.msgid = value;
            target = &cur.msgid;
        } else if (keyword == QStringLiteral("msgid_plural")) {
            cur.msgidPlural = value;
            target = &cur.msgidPlural;
        } else if (keyword == QStringLiteral("msgstr")) {
            sawStr = true;
            cur.msgstr = QStringList{value};
            target = &cur.msgstr[0];
        } else if (keyword.startsWith(QStringLiteral("msgstr[")) && keyword.endsWith(QLatin1Char(']'))) {
            bool ok = false;
            // "msgstr[1]" has 9 characters, so one is taken from position 7, which gives 1.
            const int index = keyword.mid(7, keyword.size() - 8).toInt(&ok);
            if (!ok || index < 0 || index > 16)
                throw CatalogueError("catalogue line " + std::to_string(lineNo) + ": bad plural index");
            sawStr = true;
            // Forms may come in any order: msgstr[2] first gives three texts, the first two empty.
            // target is set after this growth, which may move the texts.
            while (cur.msgstr.size() <= index)
                cur.msgstr << QString();
            cur.msgstr[index] = value;
            target = &cur.msgstr[index];
        } else {
            throw CatalogueError("catalogue line " + std::to_string(lineNo) + ": unknown keyword");
        }
    }
    // The last entry may have no blank line after it.
    finish();
    return entries;
}

} // namespace qv
