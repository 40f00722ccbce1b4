/*
 * Shows a picture that arrives asynchronously. The Ximage constructor sets a placeholder and
 * starts load, which ends either in an image faded in over it or in a default widget placed
 * inside; both ways emit settled(). Failed addresses go into invalidUrl, so a later Ximage with
 * the same address skips loading. AssetImage is the plain case, one asset stretched over the
 * widget at each paint.
 */
#include "widget/ximage.h"

#include "framework/async.h"
#include "utils/cloud_file_utils.h"
#include "widget/cloud_file_image.h"
#include "widget/image_loader.h"
#include "widget/svg_widget.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qv {

AssetImage::AssetImage(QString assetPath, QSize size, QWidget *parent) : QWidget(parent), m_path(std::move(assetPath))
{
    setFixedSize(size);
}

void AssetImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(rect(), QPixmap(assetResource(m_path)));
}

QString Ximage::placeholder(FileType type)
{
    switch (type) {
    case FileType::image:
        return QStringLiteral("assets/imagesa/wenjianleixing-suolvetu-tupianwenjian.png");
    case FileType::video:
        return QStringLiteral("assets/imagesa/wenjianleixing-suolvetu-shipinwenjian.png");
    case FileType::music:
        return QStringLiteral("assets/imagesa/wenjianleixing-suolvetu-shengyinwenjian.png");
    case FileType::pdf:
        return QStringLiteral("assets/imagesa/wenjianleixing-suolvetu-PDFwendang.png");
    case FileType::doc:
    case FileType::xml:
        return QStringLiteral("assets/imagesa/wenjianleixing-biaozhuntu-Wordwendang.png");
    case FileType::txt:
    case FileType::book:
        return QStringLiteral("assets/imagesa/wenjianleixing-suolvetu-jishiben.png");
    case FileType::folder:
    case FileType::homeDisk:
        return QStringLiteral("assets/imagesa/wenjianleixing-suolvetu-wenjianjia.png");
    case FileType::application:
        return QStringLiteral("assets/images/exe.png");
    // Leads to the unknown-file picture below. Without a default label the compiler can warn when
    // a new kind is not handled.
    case FileType::other:
        break;
    }
    return QStringLiteral("assets/imagesa/wenjianleixing-suolvetu-weizhiwenjian.png");
}

Ximage::Ximage(QString address, double width, double height, BoxFit fit, double radius, FileType fileType,
               QWidget *parent)
    : QWidget(parent), m_address(std::move(address)), m_fit(fit), m_radius(radius), m_fileType(fileType)
{
    setFixedSize(qRound(width), qRound(height));
    setAccessibleName(QFileInfo(m_address).fileName());
    if (invalidUrl.contains(m_address)) {
        // Here settled() is emitted inside the constructor, before a caller can connect; shown()
        // already gives fallback when it returns.
        showFallback();
        return;
    }
    m_placeholder = QPixmap(assetResource(placeholder(fileType)));
    spawn(load());
}

GuardedTask<> Ximage::load()
{
    // A local of the coroutine, so the provider stays alive in its frame while the load is
    // awaited.
    const AdaptiveImageProvider provider(AdaptiveImageProvider::_resolve(m_address));
    auto task = provider.load();
    const std::optional<QImage> image = co_await std::move(task);
    if (!image) {
        invalidUrl.insert(m_address);
        showFallback();
        co_return;
    }
    m_image = *image;
    m_shown = Shown::image;
    // Fades linearly: after 50 of the 200 ms m_fade is 0.25, so the placeholder is painted at 0.75
    // and the image at 0.25. The animation deletes itself when it stops, so m_animation must not
    // be used after that.
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(200);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_fade = v.toDouble();
        update();
    });
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
    // Emitted as the fade begins, not when it ends.
    Q_EMIT settled();
}

void Ximage::showFallback()
{
    m_shown = Shown::fallback;
    m_placeholder = QPixmap();
    // A widget takes only one layout, so this may run once per object. That holds because the
    // constructor returns after its own call and never starts load.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_fallback = CloudFileImage::getDefaultImage(m_fileType, size(), this);
    column->addWidget(m_fallback, 0, Qt::AlignCenter);
    m_fallback->show();
    update();
    Q_EMIT settled();
}

namespace {

QRectF fitted(QSizeF image, const QRectF &box, BoxFit fit)
{
    if (fit == BoxFit::fill || image.isEmpty())
        return box;
    // A 400x200 image in a 100x100 box becomes 200x100 with cover, placed at x = -50 so that the
    // clip cuts 50 from each side. With contain it becomes 100x50, placed at y = 25.
    const QSizeF s =
        image.scaled(box.size(), fit == BoxFit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return QRectF(box.center() - QPointF(s.width() / 2, s.height() / 2), s);
}

} // namespace

void Ximage::paintEvent(QPaintEvent *)
{
    // The default widget is a child and paints itself.
    if (m_shown == Shown::fallback)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    p.setClipPath(clip);
    if (m_fade < 1.0 && !m_placeholder.isNull()) {
        p.setOpacity(1.0 - m_fade);
        // The placeholder is fitted whole whatever m_fit says, so cover does not crop it.
        p.drawPixmap(fitted(m_placeholder.size(), rect(), BoxFit::contain), m_placeholder, m_placeholder.rect());
    }
    if (!m_image.isNull()) {
        p.setOpacity(m_fade);
        p.drawImage(fitted(m_image.size(), rect(), m_fit), m_image);
    }
}

} // namespace qv
