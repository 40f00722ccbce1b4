#include "framework/ui/modal_route.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace qv {

ModalRoute::ModalRoute(QWidget *window, QWidget *content, Placement placement, QColor barrier, bool barrierDismissible)
    : OverlayLayer(window, true), m_content(content), m_placement(placement), m_barrier(barrier),
      m_barrierDismissible(barrierDismissible)
{
    setObjectName(QStringLiteral("modalRoute"));
    setAttribute(Qt::WA_StyledBackground, false);
    content->setParent(this);
    content->installEventFilter(this);
    content->show();
    relayout();
}

bool ModalRoute::eventFilter(QObject *watched, QEvent *event)
{
    // The content's layout settled (after a build, new texts): place it again by its new size.
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &ModalRoute::relayout, Qt::QueuedConnection);
    // The mouse's back button means what Escape means, wherever on the window it is pressed.
    const QEvent::Type t = event->type();
    if ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick)
        && static_cast<QMouseEvent *>(event)->button() == Qt::BackButton && isVisible()) {
        auto *target = qobject_cast<QWidget *>(watched);
        if (target && target->window() == window() && OverlayLayer::topModal(window()) == this) {
            if (t == QEvent::MouseButtonPress)
                escapePressed();
            return true;
        }
    }
    return OverlayLayer::eventFilter(watched, event);
}

ModalRoute::~ModalRoute()
{
    // A route torn down with its window still answers its opener.
    if (!m_finished) {
        m_finished = true;
        Q_EMIT finished(std::any());
    }
}

void ModalRoute::close(std::any result)
{
    if (m_finished)
        return;
    m_finished = true;
    hide();
    Q_EMIT finished(std::move(result));
    // An awaiting caller takes the result through a call queued on this route: the deletion is
    // queued behind it, so a flush of deferred deletions (nested loops, test waits) cannot drop it.
    QMetaObject::invokeMethod(this, &QObject::deleteLater, Qt::QueuedConnection);
}

void ModalRoute::relayout()
{
    if (!m_content)
        return;
    const QRect r = rect();
    if (m_placement == Placement::bottomSheet) {
        const int w = std::min(r.width(), kMaxSheetWidth);
        const int h = std::clamp(sheetHeight ? sheetHeight() : m_content->sizeHint().height(), 0, r.height());
        m_content->setGeometry((r.width() - w) / 2, r.height() - h + std::max(0, m_dragOffset), w, h);
    } else if (m_placement == Placement::fill) {
        m_content->setGeometry(r);
    } else {
        QSize s = m_content->sizeHint().expandedTo(m_content->minimumSizeHint());
        s = s.boundedTo(r.size() - QSize(48, 48));
        m_content->setGeometry(QRect(QPoint((r.width() - s.width()) / 2, (r.height() - s.height()) / 2), s));
    }
}

void ModalRoute::setSheetDragOffset(int dy)
{
    m_dragOffset = dy;
    relayout();
}

ModalRoute *ModalRoute::of(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (auto *r = qobject_cast<ModalRoute *>(p))
            return r;
    }
    return nullptr;
}

ModalRoute *ModalRoute::top(QWidget *window)
{
    return qobject_cast<ModalRoute *>(OverlayLayer::topModal(window));
}

void ModalRoute::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_barrier);
}

void ModalRoute::mousePressEvent(QMouseEvent *event)
{
    // Only presses on the barrier reach the route itself.
    if (m_barrierDismissible && event->button() == Qt::LeftButton)
        dismiss();
    event->accept();
}

void ModalRoute::resizeEvent(QResizeEvent *event)
{
    OverlayLayer::resizeEvent(event);
    relayout();
}

void ModalRoute::escapePressed()
{
    if (escapeDismissible())
        dismiss();
}

ModalRoute *openModalRoute(QWidget *context, QWidget *content, ModalRoute::Placement placement, QColor barrier,
                           bool barrierDismissible)
{
    QWidget *window = hostWindowFor(context);
    if (!window) {
        delete content;
        return nullptr;
    }
    auto *route = new ModalRoute(window, content, placement, barrier, barrierDismissible);
    route->show();
    route->raise();
    route->relayout();
    content->setFocus();
    return route;
}

void popRoute(QWidget *w, std::any result)
{
    if (ModalRoute *r = ModalRoute::of(w))
        r->close(std::move(result));
}

} // namespace qv
