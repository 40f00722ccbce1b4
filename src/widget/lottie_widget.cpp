#include "widget/lottie_widget.h"

#include "framework/clock.h"
#include "widget/svg_widget.h"

#include <QFile>
#include <QPainter>

#include <rlottie.h>

namespace qv {

LottieWidget::LottieWidget(const QString &assetPath, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFile file(assetResource(assetPath));
    if (file.open(QIODevice::ReadOnly)) {
        // No resource path: an animation of ours never reaches for files outside it.
        m_animation = rlottie::Animation::loadFromData(file.readAll().toStdString(), assetPath.toStdString(), "", false);
    }
}

LottieWidget::~LottieWidget() = default;

int LottieWidget::frameCount() const
{
    return m_animation ? int(m_animation->totalFrame()) : 0;
}

void LottieWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_animation || m_timer)
        return;
    const double fps = m_animation->frameRate() > 0 ? m_animation->frameRate() : 30.0;
    m_timer = Clock::instance().periodic(std::chrono::milliseconds(qMax(10, int(1000.0 / fps))), [this] { next(); });
}

void LottieWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.reset();
}

void LottieWidget::next()
{
    m_frame = frameCount() > 0 ? (m_frame + 1) % frameCount() : 0;
    update();
}

void LottieWidget::paintEvent(QPaintEvent *)
{
    if (!m_animation || width() <= 0 || height() <= 0)
        return;
    const qreal dpr = devicePixelRatioF();
    const QSize px = (QSizeF(size()) * dpr).toSize();
    if (m_buffer.size() != px)
        m_buffer = QImage(px, QImage::Format_ARGB32_Premultiplied);
    m_buffer.fill(Qt::transparent);
    rlottie::Surface surface(reinterpret_cast<uint32_t *>(m_buffer.bits()), size_t(px.width()), size_t(px.height()),
                             size_t(m_buffer.bytesPerLine()));
    m_animation->renderSync(size_t(m_frame), surface);
    m_buffer.setDevicePixelRatio(dpr);
    QPainter p(this);
    p.drawImage(QPoint(0, 0), m_buffer);
}

} // namespace qv
