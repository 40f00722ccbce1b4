/*
 * A pull-down header that stacks a classic indicator and a text label and shows one of them or
 * neither. Each onState call picks which from the pull offset, the mode and the shared
 * maxPullOffset, and starts the label's fade when the label comes into view. The fade and palette
 * changes both set the label's colour through showPlazaAt.
 */
#include "framework/ui/custom_header.h"

#include "framework/ui/theme_look.h"

#include <QEvent>
#include <QStackedLayout>

#include <algorithm>
#include <cmath>

namespace qv {

IndicatorSettings baseHeaderSettings()
{
    return RefreshDefaults::header();
}

CustomHeader::CustomHeader(std::function<void(double)> callback, QWidget *parent)
    : RefreshIndicator(parent), m_callback(std::move(callback))
{
    setObjectName(QStringLiteral("customHeader"));
    auto *stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackAll);
    m_base = new ClassicIndicator(baseHeaderSettings(), RefreshDefaults::texts(), false, this);
    m_plaza = new QLabel(QStringLiteral("松开进入分享广场"), this); // shown as written, not translated
    m_plaza->setObjectName(QStringLiteral("plazaText"));
    m_plaza->setAlignment(Qt::AlignCenter);
    m_plaza->setFont(ThemeLook::mediumTitle(m_plaza->font()));
    // Fades in by the alpha of its text colour (the theme's), not by an effect over the label.
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(1000);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { showPlazaAt(v.toDouble()); });
    showPlazaAt(0);
    stack->addWidget(m_base);
    stack->addWidget(m_plaza);
    // Hidden only after being added, since the stacked layout shows its current widget.
    m_base->hide();
    m_plaza->hide();
}

void CustomHeader::showPlazaAt(double opacity)
{
    // The colour is read from the header, not from the label, whose alpha is already scaled: read
    // back from there, an alpha of 0 would stay 0.
    QColor c = palette().color(QPalette::WindowText);
    c.setAlphaF(float(c.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    QPalette pal = m_plaza->palette();
    pal.setColor(QPalette::WindowText, c);
    m_plaza->setPalette(pal);
}

void CustomHeader::changeEvent(QEvent *event)
{
    RefreshIndicator::changeEvent(event);
    // A theme switch: the text takes the new colour at the alpha of the fade.
    if (event->type() == QEvent::PaletteChange)
        showPlazaAt(m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().toDouble() : 1.0);
    else if (event->type() == QEvent::FontChange)
        m_plaza->setFont(ThemeLook::mediumTitle(font()));
}

QString CustomHeader::plazaText() const
{
    return m_plaza->text();
}

void CustomHeader::onState(IndicatorMode mode, double offset, RefreshResult result)
{
    // The callback runs first, so a maxPullOffset it changes already counts in the choice below.
    if (mode == IndicatorMode::ready && m_callback)
        m_callback(offset);
    Shown next;
    if (maxPullOffset > 80 || mode == IndicatorMode::done)
        next = Shown::nothing;
    else if (std::abs(offset) <= 80)
        next = Shown::classic;
    else
        next = Shown::plaza;
    // Only the step into plaza starts the fade; pulling on from 81 to 120 would otherwise restart
    // it at each call.
    if (next == Shown::plaza && m_shown != Shown::plaza) {
        m_fade->stop();
        m_fade->start();
    }
    m_shown = next;
    m_base->setVisible(next == Shown::classic);
    m_plaza->setVisible(next == Shown::plaza);
    if (next == Shown::classic)
        m_base->onState(mode, offset, result);
}

} // namespace qv
