/*
 * Turns a share link or share code found on the clipboard into an opened share. listenerClipboard
 * reads the text and offers it to the watchers, hanlderShareClipboard filters it and extracts code
 * and password, and shareCloudFileOperation asks the service and then shows the share card or a
 * password prompt. m_checking spans that whole run, dialogs included, while m_refused remembers
 * texts the service turned down. The check holds its widget as a QPointer and tests it again after
 * waits, because the page can go away meanwhile.
 */
#include "ui/home/share_clipboard.h"

#include "build_config.h"
#include "enmus/enums.h"
#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/dialogs.h"
#include "framework/ui/modal_route.h"
#include "framework/ui/row_text.h"
#include "i18n/localization.h"
#include "platform/desktop_services.h"
#include "router/app_router.h"
#include "services/cloud_disk_service.h"
#include "utils/data_config.h"
#include "utils/link_limits.h"
#include "utils/share_utils.h"
#include "theme/theme_apply.h"
#include "widget/common_widgets.h"
#include "widget/svg_widget.h"

#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

// Takes the first match in the text; without one the result is a null string, which callers detect
// with isEmpty.
QString firstMatch(const QRegularExpression &re, const QString &text, int group = 0)
{
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(group) : QString();
}

// Every run of the check, however it ends, frees the next one.
struct Running {
    bool &flag;
    ~Running() { flag = false; }
};

} // namespace

QString ShareClipboard::shareAddress()
{
    return QStringLiteral("https://") + QString::fromUtf8(build::kWebHost) + QStringLiteral("/s/");
}

QString ShareClipboard::getShareLink(const QString &text)
{
    // The host's dots are literal dots, not "any character".
    static const QRegularExpression re(QRegularExpression::escape(shareAddress()) + QStringLiteral("[A-Za-z0-9_-]+"));
    return firstMatch(re, text);
}

QString ShareClipboard::getShareLink2(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("QV_[A-Za-z0-9_-]+"));
    return firstMatch(re, text);
}

// Exactly four characters are captured and nothing is required after them: "口令:ab12cd" gives
// "ab12", while "口令:ab1" gives an empty string.
QString ShareClipboard::getPassword(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("口令:([A-Za-z0-9_-]{4})"));
    return firstMatch(re, text, 1);
}

// The two forms yield different codes: a link ending in /s/Ab-9 gives "Ab-9", the part after its
// last slash, while "QV_Ab9" is returned whole, prefix included. A link wins when the text holds
// both; an address with no code after it falls through to the QV_ form.
QString ShareClipboard::shareCode(const QString &text)
{
    if (text.contains(shareAddress())) {
        const QString link = getShareLink(text);
        if (!link.isEmpty())
            return link.mid(link.lastIndexOf(QLatin1Char('/')) + 1);
    }
    // "QV_" followed by no code character is no code.
    return getShareLink2(text);
}

QCoro::Task<void> ShareClipboard::listenerClipboard(QPointer<QWidget> context)
{
    const QString text = Platform<Clipboard>::get().text();
    if (text.isEmpty() || !context)
        co_return;
    const auto router = ProviderContainer::global()->read(rootRouter);
    // On a location containing addCloudDownload the watchers are passed over, yet the share check
    // below still runs. Elsewhere the first watcher whose handler returns true ends the loop, so
    // their order decides which one takes the text.
    if (!router->location().contains(QLatin1String("addCloudDownload")))
        for (const auto &watcher : clipboardInterceptors)
            if (watcher && watcher->handler(context, text))
                break;
    // A handler may have closed the page, hence the second test of context.
    if (context)
        co_await hanlderShareClipboard(context, text);
}

QCoro::Task<void> ShareClipboard::hanlderShareClipboard(QPointer<QWidget> context, QString text)
{
    // A share text is short: a longer one is not searched through on every check.
    if (isOverlongLink(text))
        co_return;
    if (!text.contains(shareAddress()) && !text.contains(QLatin1String("QV_")))
        co_return;
    // One check at a time: two rebuilds must not open the same share twice.
    if (m_checking || m_refused.contains(text))
        co_return;
    const QString code = shareCode(text);
    if (code.isEmpty() || shareCodeList().contains(code))
        co_return;
    // No co_await lies between the m_checking test and this line, so a second check on the same
    // thread cannot slip in. Running clears the flag when the coroutine frame is destroyed, after
    // an exception as well.
    m_checking = true;
    Running running{m_checking};
    const QString password = getPassword(text);
    co_await shareCloudFileOperation(context, code, password);
}

// One pass per password: 200 opens the share, 2401 asks for a password and calls this method again
// with the entry. The repeat goes around hanlderShareClipboard, whose m_checking is still set and
// would turn it away.
QCoro::Task<void> ShareClipboard::shareCloudFileOperation(QPointer<QWidget> context, QString code, QString password)
{
    const QString text = Platform<Clipboard>::get().text();
    Json body = Json::object();
    body["operationType"] = 3;
    body["data"] = code.toStdString();
    body["other"] = Json::object();
    body["other"]["password"] = password.toStdString();
    const auto service = ProviderContainer::global()->read(cloudDiskServiceProvider);
    BaseResp<ShareCloudFile> reply;
    try {
        QCoro::Task<BaseResp<ShareCloudFile>> request = service->shareCloudFileOperation(std::move(body));
        reply = co_await std::move(request);
    } catch (const std::exception &e) {
        // No reply: the clipboard keeps the text for the next check.
        qDebug() << "shareCloudFileOperation" << e.what();
        co_return;
    }
    if (reply.code != 200 && reply.code != 2401) {
        // The user's text stays on the clipboard and is not sent again in this process.
        m_refused.removeAll(text);
        // With the removal above, a repeated text moves to the newest end instead of being listed
        // twice. Past kRefusedKept entries the oldest one is dropped.
        m_refused.append(text);
        if (m_refused.size() > kRefusedKept)
            m_refused.removeFirst();
        co_return;
    }
    // Cleared for 200 and 2401 alike, before a dialog opens, so the next check does not offer this
    // share again even if the user cancels.
    ClipboardUtil::setData(QString());
    if (reply.code == 200) {
        if (reply.data && context) {
            // showShare, like prompt further down, takes the place of the built-in dialog when it
            // is set.
            auto show = showShare ? showShare : showCenterShareFileDialog;
            QCoro::Task<void> shown = show(context, *reply.data);
            co_await std::move(shown);
        }
        co_return;
    }
    if (!context)
        co_return;
    TextInputOptions options;
    options.title = QStringLiteral("需要分享密码才能查看当前内容");
    options.message = reply.msg;
    options.barrierDismissible = false;
    options.textFields = {DialogTextField{Localization::i18n(QStringLiteral("分享密码")), QString(), false, 4}};
    auto ask = prompt ? prompt : showTextInputDialog;
    QCoro::Task<std::optional<QStringList>> asking = ask(context, std::move(options));
    const std::optional<QStringList> entered = co_await std::move(asking);
    if (!entered || entered->isEmpty() || !context)
        co_return;
    // Another 2401 leads back to the prompt, now with the new reply's message; cancelling the
    // prompt ends the repetition.
    co_await shareCloudFileOperation(context, code, entered->first());
}

namespace {

// The share card: corners of radius 10, a band tinted with the primary colour across its top.
class ShareCard : public QWidget
{
public:
    using QWidget::QWidget;
    QWidget *band = nullptr;

protected:
    // The path from paintCard serves as clip, so the tint follows the rounded top corners. The
    // band is a direct child, so its geometry is already in this widget's coordinates; alpha 40 of
    // 255 makes the tint about 16 % opaque.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QPainterPath card = paintCard(p, QRectF(rect()), palette().color(QPalette::Window));
        if (band) {
            QColor shade = palette().color(QPalette::Highlight);
            shade.setAlpha(40);
            p.setClipPath(card);
            p.fillRect(band->geometry(), shade);
        }
    }
};

} // namespace

// The coroutine waits for the dialog's result, which keeps the caller's m_checking set while the
// card is open. share is taken by value, so the coroutine has its own copy across that wait.
QCoro::Task<void> showCenterShareFileDialog(QWidget *context, ShareCloudFile share)
{
    auto *dialog = new ShareCard;
    dialog->setObjectName(QStringLiteral("shareFileDialog"));
    dialog->setAttribute(Qt::WA_TranslucentBackground); // the corners show what lies behind
    dialog->setFixedWidth(340);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 20);
    // A tinted band with the share's icon and the close mark at its top right.
    auto *band = new QWidget(dialog);
    band->setObjectName(QStringLiteral("band"));
    band->setMinimumWidth(340); // the route centres the card by its size hint
    dialog->band = band;
    auto *bandLayout = new QGridLayout(band);
    bandLayout->setContentsMargins(8, 8, 8, 16);
    auto *close = new QToolButton(band);
    close->setAutoRaise(true);
    setThemedIcon(close, QStringLiteral("assets/svg/close.svg"), QSize(18, 18));
    setForegroundFrom(close, QPalette::PlaceholderText); // grey, in either theme
    close->setAccessibleName(Localization::i18n(QStringLiteral("关闭")));
    const bool folder = share.fileType == int(FileType::folder);
    auto *icon =
        new SvgWidget(folder ? QStringLiteral("assets/svg/File_1.svg") : QStringLiteral("assets/svg/File_2.svg"),
                      QSize(66, 66), std::nullopt, band);
    bandLayout->addWidget(close, 0, 0, Qt::AlignRight | Qt::AlignTop);
    bandLayout->addWidget(icon, 1, 0, Qt::AlignHCenter);
    column->addWidget(band);
    auto *who = new QLabel(dialog);
    // The nickname is part of this text; as plain text, any markup in it is shown literally
    // instead of being rendered.
    who->setTextFormat(Qt::PlainText);
    who->setAlignment(Qt::AlignCenter);
    QFont bold = who->font();
    bold.setBold(true);
    const QString whoText =
        Localization::fill(Localization::i18n(QStringLiteral("查看%s分享的文件")), {share.nickname});
    // One line: the font shrunk down to 12 (at the window's text scale) to fit, then cut.
    constexpr int kWhoWidth = 300;
    // The width of 300 leaves 20 on each side of the 340 card. The lower limit follows the text
    // scale: at 1.25 it is 15, and max keeps it from rounding to 0.
    const QFont fitted =
        shrunkToFit(bold, whoText, kWhoWidth, std::max(1, qRound(12 * ThemeApply::textScale())));
    who->setFont(fitted);
    who->setText(elideText(whoText, QFontMetrics(fitted), kWhoWidth));
    // The label may have been cut, so the tooltip carries the full text.
    who->setToolTip(AppUtils::plainToolTip(whoText));
    column->addWidget(who);
    column->addWidget(new CustomDivider(0.2, dialog));
    auto *title = new ElidedLinesLabel(2, dialog);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(bold);
    title->setForegroundRole(QPalette::PlaceholderText);
    title->setContentsMargins(20, 0, 20, 0);
    title->setFullText(share.title);
    column->addWidget(title);
    auto *go = new QPushButton(Localization::i18n(QStringLiteral("去查看")), dialog);
    go->setObjectName(QStringLiteral("okButton"));
    go->setAccessibleName(go->text());
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(20, 0, 20, 0);
    buttonRow->addWidget(go);
    column->addLayout(buttonRow);
    QObject::connect(close, &QToolButton::clicked, dialog, [dialog] { popRoute(dialog); });
    // The push is spawned because a click handler cannot wait for the page. The lambda's own copy
    // of share goes with it, and the dialog's route is popped after the push has been started.
    QObject::connect(go, &QPushButton::clicked, dialog, [dialog, share] {
        spawn(ProviderContainer::global()->read(rootRouter)->push(QStringLiteral("/myShareInfo"), share));
        popRoute(dialog);
    });
    QCoro::Task<std::optional<bool>> shown = showCenterDialog<bool>(context, dialog, false);
    co_await std::move(shown);
}

} // namespace qv
