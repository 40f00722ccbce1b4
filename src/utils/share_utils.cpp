/*
 * Builds the text that goes on the clipboard for a shared file: link, title and a translated hint,
 * joined by CRLF. The share code is added to shareCodeList before the text is copied.
 */
#include "utils/share_utils.h"

#include "build_config.h"
#include "i18n/localization.h"
#include "platform/desktop_services.h"
#include "utils/data_config.h"

#include <QUrl>

namespace qv {

void ClipboardUtil::setData(const QString &text)
{
    Platform<Clipboard>::get().setText(text);
}

QString ShareUtils::shareLink(const QString &code)
{
    // The code goes into a link path: encode it so it cannot add segments or a query.
    const QString pattern =
        Localization::i18n(QStringLiteral("https://") + QString::fromUtf8(build::kWebHost) + QStringLiteral("/s/%s"));
    // toPercentEncoding yields ASCII only, so fromLatin1 loses nothing; a code "a/b?c" is passed
    // on as "a%2Fb%3Fc".
    return Localization::fill(pattern, {QString::fromLatin1(QUrl::toPercentEncoding(code))});
}

QString ShareUtils::copyCloudFileUrl(const ShareCloudFile &share)
{
    const QString hint = Localization::fill(Localization::i18n(QStringLiteral("复制链接后打开%s App，保存当前文件")),
                                            {Localization::i18n(QStringLiteral("Quorvane"))});
    const QString text = shareLink(share.url) + QStringLiteral("\r\n") + share.title + QStringLiteral("\r\n") + hint;
    shareCodeList().append(share.url);
    ClipboardUtil::setData(text);
    return text;
}

} // namespace qv
