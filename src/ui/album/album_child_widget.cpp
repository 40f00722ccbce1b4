/*
 * Paints the file and folder rows of a list in one common layout. AlbumChildRows looks at the
 * record's kind and hands the row to one of its two child delegates, which turns the record into
 * strings and a picture callback and passes them to paintFileRow. File rows get their picture from
 * CloudFileImage, while folder rows draw a fixed asset through paintAsset.
 */
#include "ui/album/album_child_widget.h"

#include "file_helper/file_utils.h"
#include "framework/ui/row_text.h"
#include "framework/ui/theme_look.h"
#include "utils/cloud_file_utils.h"
#include "utils/time_utils.h"
#include "widget/svg_widget.h"

#include <QHash>
#include <QPainter>
#include <QTextLayout>

namespace qv {

namespace {

// The cast is unchecked: the index must be valid and come straight from an AlbumChildListModel, so
// a proxy model between list and view would break it.
const CloudFileData &fileAt(const QModelIndex &index)
{
    return static_cast<const AlbumChildListModel *>(index.model())->at(index.row());
}

// Up to two lines of text in width, the second cut with an ellipsis.
QString twoLines(const QString &text, const QFont &font, int width)
{
    return elideLines(RowTextCache::oneLine(text), font, width, 2).lines.join(QLatin1Char('\n')).trimmed();
}

} // namespace

void paintAsset(QPainter *p, const QRect &rect, const QString &asset)
{
    // The list pictures are PNGs, the icons SVGs.
    if (asset.endsWith(QStringLiteral(".svg"))) {
        // The icon is rendered for the device's pixel ratio, so it stays sharp on a scaled
        // display.
        const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        p->drawPixmap(rect, SvgWidget::render(asset, rect.size(), std::nullopt, dpr));
        return;
    }
    // Each picture is read once per asset path and kept at full size for the whole run. A failed
    // load is kept as a null image too, so it is not tried again and paints nothing. There is no
    // lock, so painting must stay on one thread.
    static QHash<QString, QImage> cache;
    auto it = cache.find(asset);
    if (it == cache.end())
        it = cache.insert(asset, QImage(assetResource(asset)));
    // Scaling goes to device pixels: a 50 pixel square at a ratio of 2 uses a 100 pixel image.
    if (!it->isNull())
        p->drawImage(rect,
                     it->scaled(rect.size() * (p->device() ? p->device()->devicePixelRatioF() : 1.0),
                                Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void paintFileRow(QPainter *p, const QStyleOptionViewItem &option,
                  const std::function<void(QPainter *, const QRect &)> &picture, const QString &title,
                  const QString &date, const QString &size, bool arrow)
{
    const QRect row = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(row, ThemeLook::focusRowFill(option.palette));
    // In a 70 pixel row this leaves 10 pixels above and below the picture.
    const QRect thumb(row.left() + 12, row.top() + (row.height() - 50) / 2, 50, 50);
    picture(p, thumb);
    const int left = thumb.right() + 12;
    const int right = row.right() - (arrow ? 36 : 12);
    // For a row from 0 to 399 the text starts at 61 + 12 = 73 and is 387 - 73 = 314 wide, or 290
    // with an arrow. The minimum of 20 keeps the width positive in a very narrow list.
    const int width = qMax(20, right - left);
    // The file name in the file-name style on up to two lines, the date and size 5 below it.
    const QFont titleFont = Styles::cloudFileTitleStyle(option.widget);
    const QFontMetrics titleMetrics(titleFont);
    const QString shownTitle = twoLines(title, titleFont, width);
    // An empty title still takes one line, so the date does not move up.
    const int titleLines = std::max(1, int(shownTitle.count(QLatin1Char('\n'))) + 1);
    const QFont small = smallerFont(option.font);
    const QFontMetrics smallMetrics(small);
    const int block = titleLines * titleMetrics.lineSpacing() + 5 + smallMetrics.height();
    // Title and date are centred as one block: with a line spacing of 18 and small text 14 high,
    // two title lines make 36 + 5 + 14 = 55, which starts 7 pixels down in a 70 pixel row. With
    // large fonts the block starts at 4 and may run past the bottom, but not above the row.
    const int top = row.top() + std::max(4, (row.height() - block) / 2);
    p->setFont(titleFont);
    p->setPen(option.palette.color(QPalette::Text));
    p->drawText(QRect(left, top, width, titleLines * titleMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignTop,
                shownTitle);
    const QRect sub(left, top + titleLines * titleMetrics.lineSpacing() + 5, width, smallMetrics.height());
    p->setFont(small);
    const QString shownDate = elideText(date, smallMetrics, width);
    p->drawText(sub, Qt::AlignLeft | Qt::AlignVCenter, shownDate);
    if (!size.isEmpty()) {
        // Measured from the shortened date, so the size follows the text actually drawn.
        const int sizeLeft = sub.left() + smallMetrics.horizontalAdvance(shownDate) + 5;
        p->setPen(option.palette.color(QPalette::PlaceholderText));
        p->drawText(QRect(sizeLeft, sub.top(), std::max(0, sub.right() - sizeLeft), sub.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, size);
    }
    if (arrow) {
        // The arrow is two strokes, 6 wide and 12 high, inside the 36 pixels kept free of text
        // above.
        const QPointF c(row.right() - 20, row.center().y());
        p->setPen(QPen(option.palette.color(QPalette::PlaceholderText), 1.6));
        p->drawLine(c + QPointF(-3, -6), c + QPointF(3, 0));
        p->drawLine(c + QPointF(3, 0), c + QPointF(-3, 6));
    }
    p->setPen(option.palette.color(QPalette::Midlight));
    // The line starts under the text, not the picture, and lies on the row's own last pixel line,
    // so the next row does not paint over it.
    p->drawLine(left, row.bottom(), row.right(), row.bottom());
    p->restore();
}

AlbumChildWidget::AlbumChildWidget(QObject *parent) : FixedRowDelegate(parent), m_images(new CloudFileImage(this)) { }

void AlbumChildWidget::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const CloudFileData &f = fileAt(index);
    // Capturing by reference is enough because paintFileRow calls the picture function before it
    // returns.
    const auto picture = [&](QPainter *painter, const QRect &r) {
        m_images->paint(painter, r, f, const_cast<QWidget *>(option.widget));
    };
    paintFileRow(p, option, picture, f.getFileTitle(), TimeUtils::timeToString(f.getCreateTime()),
                 FileUtils::filesize(f.getFileLength()), false);
}

void AlbumFolderChildWidget::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const CloudFileData &f = fileAt(index);
    const auto picture = [](QPainter *painter, const QRect &r) {
        paintAsset(painter, r, CloudFileUtils::defaultImageAsset(FileType::folder));
    };
    // The size only when the folder's length is not 0.
    paintFileRow(p, option, picture, CloudFileUtils::mainFolderI18n(f), TimeUtils::timeToString(f.getCreateTime()),
                 f.getFileLength() != 0 ? FileUtils::filesize(f.getFileLength()) : QString(), true);
}

AlbumChildRows::AlbumChildRows(QObject *parent)
    : FixedRowDelegate(parent), m_file(new AlbumChildWidget(this)), m_folder(new AlbumFolderChildWidget(this))
{
}

void AlbumChildRows::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (fileAt(index).fileType() == FileType::folder)
        m_folder->paint(p, option, index);
    else
        m_file->paint(p, option, index);
}

} // namespace qv
