/*
 * Lays a snapshot of a window over it as a child widget and lets an animation lower the opacity at
 * which it is painted. The overlay deletes itself when the animation finishes or the window is
 * resized, so the caller need not keep the pointer.
 */
#include "theme/theme_cross_fade.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace qv {

ThemeCrossFade *ThemeCrossFade::begin(QWidget *window)
{
    const QList<ThemeCrossFade *> running = window->findChildren<ThemeCrossFade *>(Qt::FindDirectChildrenOnly);
    QPixmap picture = window->grab();
    // Deleted only after the grab, so the new picture includes a half-faded old one and the view
    // doesn't jump.
    qDeleteAll(running);
    return new ThemeCrossFade(window, std::move(picture));
}

ThemeCrossFade::ThemeCrossFade(QWidget *window, QPixmap picture) : QWidget(window), m_picture(std::move(picture))
{
    setObjectName(QStringLiteral("themeCrossFade"));
    // A picture only: clicks and keys reach the window underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(kDurationMs);
    m_fade->setStartValue(1.0);
    m_fade->setEndValue(0.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(m_fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
    // A window resized under the picture no longer matches it.
    window->installEventFilter(this);
    raise();
    show();
    m_fade->start();
}

qreal ThemeCrossFade::opacity() const
{
    return m_fade->currentValue().toReal();
}

void ThemeCrossFade::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The fade is linear by default: 50 ms into the 200 the picture is painted at 0.75.
    p.setOpacity(opacity());
    p.drawPixmap(0, 0, m_picture);
}

bool ThemeCrossFade::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        // Hidden now because deleteLater waits for the event loop; the event is passed on, so the
        // window still handles its resize.
        hide();
        deleteLater();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qv
