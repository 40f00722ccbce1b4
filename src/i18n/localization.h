// Translation lookup. Message identifiers are the texts as the screens write them (mostly the
// Chinese wording, some short English keys); catalogues come from assets/locales.
//
//   label->setText(Localization::i18n(QStringLiteral("再按一次退出")));
//   Localization::fill(Localization::i18n(QStringLiteral("复制链接后打开%s App，保存当前文件")), {appName});
//   Localization::plural(QStringLiteral("%d files"), n);
#pragma once

#include <QString>
#include <QStringList>

namespace qv {

class Localization
{
public:
    // The translation of key in the current language, or key itself when none is known.
    static QString i18n(const QString &key);
    // The plural-aware translation for count, with every "%d" replaced by count.
    static QString plural(const QString &key, qint64 count);
    // Replaces each "%s" of text, in order, by the next value; extra "%s" stay as they are.
    static QString fill(const QString &text, const QStringList &values);
};

} // namespace qv
