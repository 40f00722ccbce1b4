#include "framework/ui/custom_header.h"

#include <QGraphicsOpacityEffect>
#include <QStackedLayout>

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
    m_plaza->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 500; color: #222;"));
    auto *opacity = new QGraphicsOpacityEffect(m_plaza);
    opacity->setOpacity(0);
    m_plaza->setGraphicsEffect(opacity);
    m_fade = new QPropertyAnimation(opacity, "opacity", this);
    m_fade->setDuration(1000);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    stack->addWidget(m_base);
    stack->addWidget(m_plaza);
    m_base->hide();
    m_plaza->hide();
}

QString CustomHeader::plazaText() const
{
    return m_plaza->text();
}

void CustomHeader::onState(IndicatorMode mode, double offset, RefreshResult result)
{
    if (mode == IndicatorMode::ready && m_callback)
        m_callback(offset);
    Shown next;
    if (maxPullOffset > 80 || mode == IndicatorMode::done)
        next = Shown::nothing;
    else if (std::abs(offset) <= 80)
        next = Shown::classic;
    else
        next = Shown::plaza;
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
