// Text patterns of links, e-mail addresses and Chinese characters (all case-sensitive).
#pragma once

#include <QRegularExpression>
#include <QString>

namespace qv {

class RegExpUtil
{
public:
    // Starts with http, https, magnet, ftp or ed2k and a colon.
    static bool isCanDownloadLink(const QString &text);
    static bool checkEmail(const QString &text);
    // Holds a character of U+4E00..U+9FA5.
    static bool checkContiansCN(const QString &text);

private:
    static const QRegularExpression &_regEmail();
    static const QRegularExpression &_regCN();
};

} // namespace qv
