/*
 * Shows the user's share links as a list and opens the operation sheet of the row clicked. The
 * delegate reads its link straight from the list model and lays out each row from the right edge
 * inwards: the password box takes its space first, the title and expiry get the rest. A click
 * copies the link into a coroutine that waits for the sheet and reloads the list when the link was
 * cancelled.
 */
#include "ui/share/my_share_page.h"

#include "framework/async.h"
#include "framework/ui/pull_to_refresh.h"
#include "framework/ui/row_text.h"
#include "framework/ui/theme_look.h"
#include "i18n/localization.h"
#include "theme/theme_util.h"
#include "ui/album/album_child_widget.h"
#include "ui/header/default_appbar.h"
#include "ui/share/share_cloud_file_list.h"
#include "ui/share/share_dialogs.h"
#include "utils/time_utils.h"
#include "widget/placeholder_widgets.h"

#include <QFrame>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qv {

namespace {

// The cast is unchecked: the index must be valid and belong to a ShareLinkListModel. The reference
// points into the model, so copy the link if it has to outlast a reload.
const ShareCloudFile &linkAt(const QModelIndex &index)
{
    return static_cast<const ShareLinkListModel *>(index.model())->at(index.row());
}

// The largest font from base down to size 10 that fits text in two lines of width.
QFont fittingFont(const QString &text, QFont font, int width)
{
    // A QFont holds its size in pixels or in points and reports -1 for the other, so the shrinking
    // has to stay in the unit the font came with.
    const bool pixels = font.pixelSize() > 0;
    for (;;) {
        // The height of 10000 leaves room for wrapped lines, so the result tells how tall the
        // whole text would be. Size 13 is tried, then 12, 11 and 10; the font of size 10 is
        // returned even if the text still needs three lines, and paint elides the rest.
        const QRect need = QFontMetrics(font).boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text);
        const double size = pixels ? font.pixelSize() : font.pointSizeF();
        if (need.height() <= QFontMetrics(font).lineSpacing() * 2 || size <= 10)
            return font;
        if (pixels)
            font.setPixelSize(std::max(10, font.pixelSize() - 1));
        else
            font.setPointSizeF(std::max(10.0, font.pointSizeF() - 1));
    }
}

} // namespace

// ---- row ------------------------------------------------------------------------------------

QString ShareCloudFileWidget::expiryText(qint64 shareTime)
{
    return Localization::i18n(QStringLiteral("到期")) + QLatin1Char(':') + TimeUtils::timeToYYYYMMDD(shareTime);
}

// Pen, brush, font and render hint are changed along the way; the save and restore around them
// keep one row's settings out of the next.
void ShareCloudFileWidget::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ShareCloudFile &s = linkAt(index);
    const QRect row = option.rect;
    const auto *view = qobject_cast<const QWidget *>(option.widget);
    // Without a view the row is drawn as in a light theme, which decides whether the password box
    // gets its fill.
    const bool dark = view && ThemeDataExt::isDarkTheme(view);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(row, ThemeLook::focusRowFill(option.palette));

    // Share icon in the primary colour: three joined dots, 20 by 20.
    const QColor primary = option.palette.color(QPalette::Highlight);
    // Centred in height: in a row 72 high the icon starts (72 - 20) / 2 = 26 below the top.
    const QRectF icon(row.left() + 16, row.top() + (row.height() - 20) / 2.0, 20, 20);
    p->setPen(QPen(primary, 1.6));
    const QPointF a(icon.right() - 3, icon.top() + 3), b(icon.left() + 3, icon.center().y()),
        c(icon.right() - 3, icon.bottom() - 3);
    p->drawLine(a, b);
    p->drawLine(b, c);
    p->setBrush(primary);
    for (const QPointF &pt : {a, b, c})
        p->drawEllipse(pt, 2.6, 2.6);
    // The dots needed a filled brush; shapes drawn later should not inherit it.
    p->setBrush(Qt::NoBrush);

    const int left = int(icon.right()) + 14;
    const QString password = boundedText(s.password, 64);
    QFont bold = option.font;
    bold.setBold(true);
    // The password is measured in the bold font it is drawn with, plus 8 pixels on either side. No
    // password gives width 0, and then the gap of 12 beside the box is dropped too.
    const int boxWidth = password.isEmpty() ? 0 : QFontMetrics(bold).horizontalAdvance(password) + 16;
    const int right = row.right() - 16 - (boxWidth ? boxWidth + 12 : 0);
    // For a row from x 0 to 399, left is 16 + 20 + 14 = 50. Without a password right is 383 and
    // the text gets 333; a password 40 wide makes a box of 56, right becomes 315 and the text gets
    // 265. The minimum of 40 keeps the width positive in a very narrow list.
    const int width = qMax(40, right - left);

    // Only what two lines can show is measured, at whichever size.
    const QString title = boundedText(s.title, shownLength(width, 2));
    const QFont titleFont = fittingFont(title, option.font, width);
    p->setFont(titleFont);
    p->setPen(option.palette.color(QPalette::Text));
    const QRect titleRect(left, row.top() + 8, width, QFontMetrics(titleFont).lineSpacing() * 2);
    // Both lines share one elision budget, 333 * 2 - 8 = 658 pixels in the example above, and
    // drawText then wraps the shortened text.
    const QString shown = elideText(title, QFontMetrics(titleFont), width * 2 - 8);
    p->drawText(titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, shown);

    const QFont small = scaledFont(option.font, 0.85);
    p->setFont(small);
    p->setPen(option.palette.color(QPalette::PlaceholderText));
    p->drawText(QRect(left, row.bottom() - 24, width, 20), Qt::AlignLeft | Qt::AlignVCenter, expiryText(s.shareTime));

    if (!password.isEmpty()) {
        const QRect box(row.right() - 16 - boxWidth, row.center().y() - 12, boxWidth, 24);
        if (!dark) {
            QPainterPath path;
            path.addRoundedRect(box, 4, 4);
            p->fillPath(path, QColor(0xFFE3F2FD));
        }
        p->setFont(bold);
        p->setPen(option.palette.color(QPalette::Text));
        p->drawText(box, Qt::AlignCenter, password);
    }

    p->setPen(option.palette.color(QPalette::Midlight));
    p->drawLine(left, row.bottom(), row.right(), row.bottom());
    p->restore();
}

// ---- screen ---------------------------------------------------------------------------------

MySharePage::MySharePage(QWidget *parent, ProviderContainer *container)
    : HolderListPage(shareCloudFileStateProvider, QStringLiteral("我的分享"), parent, container)
{
    setAccessibleName(Localization::i18n(QStringLiteral("我的分享")));
}

// The list goes out twice, as the plain widget returned and through pull. The first lambda
// supplies the url as the row's key, the second its title.
QWidget *MySharePage::makeList(PullToRefreshList *&pull)
{
    auto *l = pull = makeModelList<ShareCloudFileWidget>([](const ShareCloudFile &s) { return s.url; },
                                                         [](const ShareCloudFile &s) { return s.title; },
                                                         Localization::i18n(QStringLiteral("我的分享")));
    l->view()->setMouseTracking(true);
    connect(l->view(), &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            spawn(openRow(linkAt(index)));
    });
    return l;
}

GuardedTask<> MySharePage::openRow(ShareCloudFile share)
{
    const std::optional<bool> cancelled = co_await showBottomShareOperationDialog(this, std::move(share));
    // A sheet closed without a result gives no value and counts as not cancelled, so the list is
    // left alone.
    if (cancelled.value_or(false))
        reload();
}

} // namespace qv
