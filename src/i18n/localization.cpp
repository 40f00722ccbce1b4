/*
 * Looks up texts in the shared translation table and fills in counts and values. plural also
 * unpacks the marked strings that pluralEntryText builds.
 */
#include "i18n/localization.h"

#include "i18n/my_i18n.h"

namespace qv {

namespace {
const QChar kVersion(0xFFFF);
const QChar kModifier(0xFFFE);
} // namespace

QString Localization::i18n(const QString &key)
{
    return MyI18n::translations().lookup(key);
}

QString Localization::plural(const QString &key, qint64 count)
{
    const QString text = MyI18n::translations().lookup(key);
    QString chosen = text;
    if (text.startsWith(kVersion)) {
        // U+FFFF base (U+FFFF modifier U+FFFE text)*
        const QStringList parts = text.mid(1).split(kVersion);
        chosen = parts.value(0);
        // A count of 1 takes the form marked "1"; 0, 2 and -1 take "M". When the wanted form is
        // missing, the base text in parts[0] stays.
        const QString wanted = count == 1 ? QStringLiteral("1") : QStringLiteral("M");
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const qsizetype sep = parts[i].indexOf(kModifier);
            if (sep >= 0 && parts[i].left(sep) == wanted) {
                chosen = parts[i].mid(sep + 1);
                break;
            }
        }
    }
    return chosen.replace(QStringLiteral("%d"), QString::number(count));
}

// The search goes on behind each inserted value's place, so a "%s" inside a value is not filled.
// "%s of %s" with the one value "a" gives "a of %s".
QString Localization::fill(const QString &text, const QStringList &values)
{
    QString out;
    out.reserve(text.size());
    qsizetype next = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(QStringLiteral("%s"), from);
        if (at < 0 || next >= values.size()) {
            out += QStringView(text).mid(from);
            return out;
        }
        out += QStringView(text).mid(from, at - from);
        out += values[next++];
        from = at + 2;
    }
}

} // namespace qv
