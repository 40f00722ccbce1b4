#include "utils/reg_exp_util.h"

namespace qv {

bool RegExpUtil::isCanDownloadLink(const QString &text)
{
    // Only the head decides; ".*" would walk the rest of the first line of a long text.
    static const QRegularExpression link(QStringLiteral("^(http|https|magnet|ftp|ed2k):"));
    return link.match(text).hasMatch();
}

const QRegularExpression &RegExpUtil::_regEmail()
{
    // What mail systems take: a local part of the characters an address may hold unquoted, in
    // dot-separated runs (no leading, trailing or doubled dot), so "first.last" and "name+tag"
    // pass; a domain of at least two dot-separated labels, as before.
    static const QRegularExpression re(
        QStringLiteral("^[a-zA-Z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[a-zA-Z0-9!#$%&'*+/=?^_`{|}~-]+)*"
                       "@[a-zA-Z0-9_-]+(\\.[a-zA-Z0-9_-]+)+$"));
    return re;
}

const QRegularExpression &RegExpUtil::_regCN()
{
    static const QRegularExpression re(QStringLiteral("[\\x{4e00}-\\x{9fa5}]"));
    return re;
}

bool RegExpUtil::checkEmail(const QString &text)
{
    // "$" would also accept a final line break; the whole text must be the address. Mail
    // systems refuse a local part over 64 characters and an address over 254.
    if (text.size() > 254 || text.indexOf(QLatin1Char('@')) > 64)
        return false;
    const auto m = _regEmail().match(text);
    return m.hasMatch() && m.capturedLength(0) == text.size();
}

bool RegExpUtil::checkContiansCN(const QString &text)
{
    return _regCN().match(text).hasMatch();
}

} // namespace qv
