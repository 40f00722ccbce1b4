// How long a link can be. Real links — an http address, a magnet with its trackers, an ed2k or
// ftp link — stay within a few KiB; a longer text that starts like one is no link. It is refused
// before any work that grows with its size runs on the UI loop (laying it out in a field,
// matching it, putting it into a location), and it is never written whole to the log.
//
//   if (isOverlongLink(text)) { AppUtils::toast(context, i18n("输入的链接错误")); return; }
#pragma once

#include <QString>

namespace qv {

// UTF-16 code units.
inline constexpr qsizetype kMaxLinkLength = 8 * 1024;

inline bool isOverlongLink(const QString &text)
{
    return text.size() > kMaxLinkLength;
}

// At most the first 200 characters of text and its length, for the debug console.
inline QString textForLog(const QString &text)
{
    constexpr qsizetype kShown = 200;
    if (text.size() <= kShown)
        return text;
    return text.left(kShown) + QStringLiteral("… (%1 characters)").arg(text.size());
}

} // namespace qv
