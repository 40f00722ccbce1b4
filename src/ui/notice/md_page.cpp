/*
 * Shows an activity's Markdown text and carries out the actions its links ask for. The view turns
 * mouse and keyboard activation into one signal, and the page's onLink decides by prefix first and
 * by query items second. The document asks the view for its pictures: assets are drawn at once,
 * web pictures get a placeholder and arrive later, and a failed one is replaced by text. A fetched
 * text goes into m_current and reaches the view in the next build, which compares it with m_shown.
 */
#include "ui/notice/md_page.h"

#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "i18n/localization.h"
#include "platform/desktop_services.h"
#include "router/app_router.h"
#include "ui/header/default_appbar.h"
#include "utils/share_utils.h"
#include "widget/image_loader.h"
#include "widget/svg_widget.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QStringDecoder>
#include <QSvgRenderer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace qv {

namespace {

// Gives -1 for a character that is no hexadecimal digit, so callers must test the sign before
// using the value.
int hexValue(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// Reads a picture size from a link: "12.6" becomes 13, while a negative number, one above 4096 or
// text that is no number gives nothing. The upper limit also bounds the boxes allocated from these
// sizes.
std::optional<int> number(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || v < 0 || v > 4096)
        return std::nullopt;
    return qRound(v);
}

// An asset's picture in its own proportions; a vector one is drawn width wide (its own size when
// width is 0).
QImage assetPicture(const QString &path, int width)
{
    if (!path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QImage picture;
        picture.load(assetResource(path));
        return picture;
    }
    QSvgRenderer svg(assetResource(path));
    if (!svg.isValid())
        return {};
    // A drawing without a usable size of its own gets a square, which also keeps the division by
    // at.width() below away from zero.
    QSize at = svg.defaultSize().isEmpty() ? QSize(SvgWidget::kDefaultSize, SvgWidget::kDefaultSize) : svg.defaultSize();
    // The height follows the width: a 40 by 20 drawing asked for at width 100 becomes 100 by 50.
    // At least one row is kept, since an image without height is null and cannot be painted on.
    if (width > 0)
        at = QSize(width, std::max(1, qRound(at.height() * double(width) / at.width())));
    QImage picture(at, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, QRectF(QPointF(0, 0), QSizeF(at)));
    return picture;
}

// The picture in a box of the size the link gave, centred: as wide as the box (what the box
// cannot hold is cut), or whole inside it.
QImage boxed(const QImage &picture, QSize box, bool toWidth)
{
    // The picture must not be null, as its width is a divisor. With toWidth a 100 by 200 picture
    // in a 50 by 30 box is scaled to 50 by 100; drawn at y = (30 - 100) / 2 = -35, it loses 35
    // rows at the top and 35 at the bottom. Without toWidth it is fitted whole, as 15 by 30.
    const QSize scaled = toWidth
        ? QSize(box.width(), std::max(1, qRound(picture.height() * double(box.width()) / picture.width())))
        : picture.size().scaled(box, Qt::KeepAspectRatio);
    QImage out(box, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2), scaled),
                picture);
    return out;
}

} // namespace

// ---- MDO ----

MDO &MDO::instance()
{
    static MDO mdo;
    return mdo;
}

// Collects the bytes first and decodes them as UTF-8 at the end, because one character may span
// several escapes: "%C3%A9" is two bytes but a single letter.
std::optional<QString> MDO::decodeComponent(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('%')) {
            bytes += QString(text[i]).toUtf8();
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2, so at i = 0 the test 2 >= 2
        // rejects it.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // "%41" gives 4 * 16 + 1 = 65, the letter A. Skipping two here and one in the loop header
        // passes the whole escape.
        bytes += char(hi * 16 + lo);
        i += 2;
    }
    // Stateless makes a sequence cut off at the end count as an error; otherwise the decoder would
    // wait for more input and report nothing.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return out;
}

std::optional<QString> MDO::cutCopy(const QString &text) const
{
    return decodeComponent(QString(text).remove(QStringLiteral("copy://")));
}

std::optional<QString> MDO::cutShare(const QString &text) const
{
    return decodeComponent(QString(text).remove(QStringLiteral("share://")));
}

// ---- images ----

MarkdownImage MarkdownImage::from(const QString &address)
{
    MarkdownImage image;
    const QUrl url(address);
    const QUrlQuery query(url);
    const QString scheme = url.scheme().toLower();
    // Absent and unreadable values are kept apart: no width means 0, the picture's own size, and
    // no height means 30, but a value that number() rejects returns the image in its initial
    // state, Kind::bad.
    const std::optional<int> width = query.hasQueryItem(QStringLiteral("width"))
        ? number(query.queryItemValue(QStringLiteral("width")))
        : std::optional<int>(0);
    const std::optional<int> height =
        number(query.hasQueryItem(QStringLiteral("height")) ? query.queryItemValue(QStringLiteral("height"))
                                                            : QStringLiteral("30"));
    if (!width || !height)
        return image;
    // The asset's path: what follows the scheme, host included ("resource://assets/a.png").
    QString path = url.host() + url.path();
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        image.kind = Kind::web;
        image.location = address;
        image.size = QSize(*width, *height);
    } else if (scheme == QLatin1String("resource")) {
        image.kind = Kind::asset;
        image.location = path;
        image.size = QSize(*width, *height);
        image.toWidth = true;
    } else {
        // Any other scheme, or none, is taken as an asset path shown in a fixed 50 by 50 box. Its
        // width and height items were checked above but do not set the size.
        image.kind = Kind::asset;
        image.location = path;
        image.size = QSize(50, 50);
    }
    // Only our own assets: no way out of the asset folder.
    if (image.kind == Kind::asset && (path.isEmpty() || path.contains(QLatin1String(".."))))
        image.kind = Kind::bad;
    return image;
}

// ---- MarkdownView ----

MarkdownView::MarkdownView(QWidget *parent) : QTextBrowser(parent)
{
    // Links are ours to follow: nothing opens by itself, no local file is read.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setFrameShape(QFrame::NoFrame);
    // A left click on a link does not get here, because mouseReleaseEvent handles it without the
    // base class; one activation therefore gives one signal.
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        // Keyboard activation: the target as written is on the cursor's format.
        const QString href = textCursor().charFormat().anchorHref();
        Q_EMIT linkTapped(href.isEmpty() ? url.toString() : href);
    });
}

void MarkdownView::setMarkdownText(const QString &text)
{
    // The GitHub dialect keeps inline HTML; images and links still go through our rules.
    document()->setMarkdown(text, QTextDocument::MarkdownDialectGitHub);
}

void MarkdownView::mouseReleaseEvent(QMouseEvent *event)
{
    const QString href = anchorAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && !href.isEmpty()) {
        Q_EMIT linkTapped(href);
        event->accept();
        return;
    }
    QTextBrowser::mouseReleaseEvent(event);
}

// The document calls this when it needs a resource. Anything but an image, such as a style sheet,
// gets an empty answer and is not read from anywhere.
QVariant MarkdownView::loadResource(int type, const QUrl &name)
{
    if (type != QTextDocument::ImageResource)
        return {};
    const QString address = name.toString();
    const MarkdownImage image = MarkdownImage::from(address);
    if (image.kind == MarkdownImage::Kind::bad) {
        // Replacing the image edits the document, which is still waiting for this answer, so the
        // edit is put off to the event loop. With the view as the timer's context, it is dropped
        // if the view is destroyed first.
        QTimer::singleShot(0, this, [this, address] { imageFailed(address); });
        return {};
    }
    if (image.kind == MarkdownImage::Kind::asset) {
        // The width is passed on so that a vector picture is drawn at the size of its box and need
        // not be enlarged as pixels.
        const QImage picture = assetPicture(image.location, image.size.width());
        if (picture.isNull()) {
            QTimer::singleShot(0, this, [this, address] { imageFailed(address); });
            return {};
        }
        // Without a width (or with no height) the picture keeps its own size.
        if (image.size.width() <= 0 || image.size.height() <= 0)
            return picture;
        return boxed(picture, image.size, image.toWidth);
    }
    // A web picture comes later; the document shows it once it is in.
    spawn([](MarkdownView *view, QString address, QSize size) -> GuardedTask<void> {
        const AdaptiveImageProvider provider(AdaptiveImageProvider::_resolve(address));
        QCoro::Task<std::optional<QImage>> loading = provider.load();
        std::optional<QImage> picture = co_await std::move(loading);
        if (!picture || picture->isNull()) {
            view->imageFailed(address);
            co_return;
        }
        // Fits a web picture inside the box without cutting: 400 by 200 in a 100 by 100 box
        // becomes 100 by 50. With no width given, it keeps its own size.
        if (size.width() > 0 && size.height() > 0)
            *picture = picture->scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Stored under the address the document asked for, the picture takes the placeholder's
        // place. Its size may differ, so the whole document is marked for a new layout.
        view->document()->addResource(QTextDocument::ImageResource, QUrl(address), *picture);
        view->document()->markContentsDirty(0, view->document()->characterCount());
    }(this, address, image.size));
    // Stands in until the load ends. Each side is at least 1, so a link without a width gets a 1
    // by 30 image instead of a null one.
    return QImage(image.size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
}

// Finds images by their address and replaces each by selecting its fragment and inserting text
// over it. An insertion invalidates the block and fragment iterators, so the search starts again
// from the top; it ends because every pass turns one image fragment into text.
void MarkdownView::imageFailed(const QString &address)
{
    // The image's alternative text in bold in its place, or "Image load error]".
    QTextCursor cursor(document());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().isImageFormat() || f.charFormat().toImageFormat().name() != address)
                continue;
            QString alt = f.charFormat().property(QTextFormat::ImageAltText).toString();
            if (alt.isEmpty())
                alt = QStringLiteral("Image load error]");
            cursor.setPosition(f.position());
            cursor.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
            QTextCharFormat bold;
            bold.setFontWeight(QFont::Bold);
            cursor.insertText(alt, bold);
            return imageFailed(address); // the document changed: look again for more
        }
    }
}

// ---- MDPage ----

MDPage::MDPage(QString text, QString title, QWidget *parent)
    : BaseStateWidget(parent), m_title(std::move(title)), m_current(std::move(text))
{
    setObjectName(QStringLiteral("MDPage"));
}

void MDPage::buildWidget(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    // The header goes into the column before the view, which places it on top.
    context.useMemo<bool>([this, column] {
        column->addWidget(defaultAppbar(this, m_title, {.isNeedBack = true}));
        return true;
    });
    m_view = context.child<MarkdownView>(QStringLiteral("markdown"), column, [this](MarkdownView *v) {
        v->setAccessibleName(m_title);
        connect(v, &MarkdownView::linkTapped, this, &MDPage::onLink);
    });
    // Setting the text replaces the whole document, so it is done only for a new text or an empty
    // document. Other rebuilds keep the pictures and replacement texts already put in.
    if (m_shown != m_current || m_view->document()->isEmpty()) {
        m_shown = m_current;
        m_view->setMarkdownText(m_current);
    }
}

void MDPage::onLink(const QString &target)
{
    if (target.isEmpty())
        return;
    if (target == QLatin1String("close")) {
        appbarPop(this);
        return;
    }
    if (target.startsWith(QLatin1String("share://"))) {
        // A target that cannot be decoded gives no text, and the tap does nothing.
        if (const auto text = MDO::instance().cutShare(target)) {
            ClipboardUtil::setData(*text);
            Platform<ShareSheet>::get().share(*text);
        }
        return;
    }
    if (target.startsWith(QLatin1String("copy://"))) {
        if (const auto text = MDO::instance().cutCopy(target)) {
            ClipboardUtil::setData(*text);
            AppUtils::toast(this, Localization::i18n(QStringLiteral("复制成功")));
        }
        return;
    }
    const QUrl url(target);
    const QUrlQuery query(url);
    // Checked before skip_interior, so a link with both items opens outside.
    if (query.hasQueryItem(QStringLiteral("skip_outer"))) {
        // Only web pages open outside: no other handler is started from a page of the service.
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            Platform<UrlOpener>::get().openUrl(url);
        return;
    }
    if (!query.hasQueryItem(QStringLiteral("skip_interior")))
        return;
    const QString how = query.queryItemValue(QStringLiteral("skip_interior"));
    if (how == QLatin1String("request")) {
        spawn(request(target));
    } else if (how == QLatin1String("skip_page")) {
        // The location arrives escaped inside the query and must be fully decoded before it is
        // pushed: "%2Fa%3Fb%3D1" becomes "/a?b=1".
        if (query.hasQueryItem(QStringLiteral("page")))
            spawn(ProviderContainer::global()
                      ->read(rootRouter)
                      ->push(query.queryItemValue(QStringLiteral("page"), QUrl::FullyDecoded)));
    }
}

// An unwired seam and a fetch without a text end the same way: a toast, with the old text left in
// place.
GuardedTask<void> MDPage::request(QString url)
{
    std::optional<QString> text;
    if (const auto fetch = container().read(fetchActivityDataSeam)) {
        QCoro::Task<std::optional<QString>> fetching = fetch(url);
        text = co_await std::move(fetching);
    }
    if (!text) {
        AppUtils::toast(this, QStringLiteral("request fail"));
        co_return;
    }
    // The view is not touched here; the build sees that m_current differs from m_shown and sets
    // the new text.
    m_current = *text;
    markNeedsBuild();
}

} // namespace qv
