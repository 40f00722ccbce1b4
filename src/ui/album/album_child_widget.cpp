#include "ui/album/album_child_widget.h"

#include "file_helper/file_utils.h"
#include "framework/ui/row_text.h"
#include "utils/cloud_file_utils.h"
#include "utils/time_utils.h"
#include "widget/svg_widget.h"

#include <QHash>
#include <QPainter>
#include <QTextLayout>

namespace qv {

namespace {

const CloudFileData &fileAt(const QModelIndex &index)
{
    return static_cast<const AlbumChildListModel *>(index.model())->at(index.row());
}

// Up to two lines of text in width, the second cut with an ellipsis.
QString twoLines(const QString &text, const QFont &font, int width)
{
    return elideLines(text, font, width, 2).lines.join(QLatin1Char('\n')).trimmed();
}

} // namespace

void paintAsset(QPainter *p, const QRect &rect, const QString &asset)
{
    // The list pictures are PNGs, the icons SVGs.
    if (asset.endsWith(QStringLiteral(".svg"))) {
        const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        p->drawPixmap(rect, SvgWidget::render(asset, rect.size(), std::nullopt, dpr));
        return;
    }
    static QHash<QString, QImage> cache;
    auto it = cache.find(asset);
    if (it == cache.end())
        it = cache.insert(asset, QImage(assetResource(asset)));
    if (!it->isNull())
        p->drawImage(rect,
                     it->scaled(rect.size() * (p->device() ? p->device()->devicePixelRatioF() : 1.0),
                                Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void paintFileRow(QPainter *p, const QStyleOptionViewItem &option,
                  const std::function<void(QPainter *, const QRect &)> &picture, const QString &title,
                  const QString &subtitle, bool arrow)
{
    const QRect row = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(row, option.palette.color(QPalette::AlternateBase));
    const QRect thumb(row.left() + 12, row.top() + (row.height() - 50) / 2, 50, 50);
    picture(p, thumb);
    const int left = thumb.right() + 12;
    const int right = row.right() - (arrow ? 36 : 12);
    const int width = qMax(20, right - left);
    QFont titleFont = option.font;
    p->setFont(titleFont);
    p->setPen(option.palette.color(QPalette::Text));
    p->drawText(QRect(left, row.top() + 8, width, row.height() - 30), Qt::AlignLeft | Qt::AlignTop,
                twoLines(title, titleFont, width));
    const QFont small = scaledFont(option.font, 0.85);
    p->setFont(small);
    p->setPen(option.palette.color(QPalette::PlaceholderText));
    p->drawText(QRect(left, row.bottom() - 22, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(small).elidedText(subtitle, Qt::ElideRight, width));
    if (arrow) {
        const QPointF c(row.right() - 20, row.center().y());
        p->setPen(QPen(option.palette.color(QPalette::PlaceholderText), 1.6));
        p->drawLine(c + QPointF(-3, -6), c + QPointF(3, 0));
        p->drawLine(c + QPointF(3, 0), c + QPointF(-3, 6));
    }
    p->setPen(option.palette.color(QPalette::Midlight));
    p->drawLine(left, row.bottom(), row.right(), row.bottom());
    p->restore();
}

AlbumChildWidget::AlbumChildWidget(QObject *parent) : FixedRowDelegate(parent), m_images(new CloudFileImage(this)) { }

QString AlbumChildWidget::subtitle(const CloudFileData &file)
{
    return TimeUtils::timeToString(file.getCreateTime()) + QStringLiteral("     ")
        + FileUtils::filesize(file.getFileLength());
}

void AlbumChildWidget::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const CloudFileData &f = fileAt(index);
    const auto picture = [&](QPainter *painter, const QRect &r) {
        m_images->paint(painter, r, f, const_cast<QWidget *>(option.widget));
    };
    paintFileRow(p, option, picture, f.getFileTitle(), subtitle(f), false);
}

QString AlbumFolderChildWidget::subtitle(const CloudFileData &folder)
{
    QString text = TimeUtils::timeToString(folder.getCreateTime());
    if (folder.getFileLength() != 0)
        text += QStringLiteral("     ") + FileUtils::filesize(folder.getFileLength());
    return text;
}

void AlbumFolderChildWidget::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const CloudFileData &f = fileAt(index);
    const auto picture = [](QPainter *painter, const QRect &r) {
        paintAsset(painter, r, CloudFileUtils::defaultImageAsset(FileType::folder));
    };
    paintFileRow(p, option, picture, CloudFileUtils::mainFolderI18n(f), subtitle(f), true);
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
