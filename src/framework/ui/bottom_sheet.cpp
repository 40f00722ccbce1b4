/*
 * A modal sheet at the bottom of a window: a grab handle over a content widget that subclasses
 * fill. openBottomSheet puts the sheet in a ModalRoute and gives the route a callback for the
 * height; the build then fills the content and has the route lay out again. Mouse events on the
 * sheet, and those of the handle seen through the event filter, share one drag state, which moves
 * the sheet through its route and on release closes it or puts it back.
 */
#include "framework/ui/bottom_sheet.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qv {

namespace {
// The grab handle: a light grey bar 33 x 4.5 with round ends; a click closes the sheet.
class GrabHandle : public QWidget
{
public:
    explicit GrabHandle(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("grabHandle"));
        setFixedHeight(10);
        setCursor(Qt::PointingHandCursor);
    }
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD0, 0xD0, 0xD0));
        p.drawRoundedRect(QRectF((width() - 33) / 2.0, (height() - 4.5) / 2.0, 33, 4.5), 10, 10);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // rect() spans the full width of the handle widget, not just the painted bar; a release
        // outside it does nothing.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap)
            onTap();
    }
};
} // namespace

BaseBottomDialog::BaseBottomDialog(QWidget *parent)
    : BaseStateWidget(parent), m_surface(palette().color(QPalette::Base))
{
    setAttribute(Qt::WA_StyledBackground, false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(5, 5, 5, 0);
    column->setSpacing(0);
    auto *handle = new GrabHandle(this);
    handle->onTap = [this] { closeRoute({}); }; // at once, without asking the router
    m_handle = handle;
    column->addWidget(m_handle);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("sheetContent"));
    column->addWidget(m_content, 1);
    m_handle->installEventFilter(this);
}

void BaseBottomDialog::setSurfaceColor(QColor c)
{
    m_surface = c;
    update();
}

int BaseBottomDialog::sheetHeight()
{
    ensureBuilt();
    WidgetRef probe(container());
    BuildContext context(this);
    // Adding 0.5 before the cut to int rounds a positive height to the nearest pixel: 220.4 gives
    // 220, 220.5 gives 221.
    return int(setHeight(context, probe) + 0.5) + context.keyboardInset();
}

void BaseBottomDialog::buildWidget(BuildContext &context, WidgetRef &ref)
{
    buildChild(context, ref);
    // New content may need another height, so the route lays out again after each build.
    if (ModalRoute *r = ModalRoute::of(this))
        r->relayout();
}

void BaseBottomDialog::pop(QWidget *)
{
    const auto canPop = container().read(canPopPageSeam);
    if (!canPop || canPop())
        closeRoute({});
}

void BaseBottomDialog::closeRoute(std::any result)
{
    if (ModalRoute *r = ModalRoute::of(this))
        r->close(std::move(result));
}

void BaseBottomDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r = rect();
    const qreal radius = 10;
    path.moveTo(r.bottomLeft());
    path.lineTo(r.left(), r.top() + radius);
    // The corner itself is the control point, so the edge bends over 10 pixels each way; the
    // bottom corners stay square.
    path.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
    path.lineTo(r.bottomRight());
    path.closeSubpath();
    p.fillPath(path, m_surface);
}

// Dragging the sheet down (on its handle or its background) past a third of its height
// dismisses it; a shorter drag lets it spring back.
void BaseBottomDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragStart = event->globalPosition().toPoint();
    event->accept();
}

void BaseBottomDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragStart)
        return;
    // An upward pull counts as 0, so the sheet does not rise above its resting place.
    m_dragOffset = std::max(0, event->globalPosition().toPoint().y() - m_dragStart->y());
    if (ModalRoute *r = ModalRoute::of(this))
        r->setSheetDragOffset(m_dragOffset);
}

void BaseBottomDialog::mouseReleaseEvent(QMouseEvent *)
{
    if (!m_dragStart)
        return;
    m_dragStart.reset();
    const int offset = std::exchange(m_dragOffset, 0);
    ModalRoute *r = ModalRoute::of(this);
    if (!r)
        return;
    // The division is whole: a sheet 220 high closes from an offset of 74 and springs back at 73.
    if (offset > height() / 3)
        r->close();
    else
        r->setSheetDragOffset(0);
}

bool BaseBottomDialog::eventFilter(QObject *watched, QEvent *event)
{
    // A drag that starts on the handle moves the sheet too.
    if (watched == m_handle) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            mousePressEvent(static_cast<QMouseEvent *>(event));
            return false;
        case QEvent::MouseMove:
            mouseMoveEvent(static_cast<QMouseEvent *>(event));
            return false;
        case QEvent::MouseButtonRelease:
            // More than 8 pixels down is a drag. The event is swallowed, or the handle would take
            // the release for a tap and close the sheet even after a drag too short to dismiss it.
            // Up to 8 pixels, the sheet goes back to its place and the release reaches the handle
            // as a tap.
            if (m_dragOffset > 8) {
                mouseReleaseEvent(static_cast<QMouseEvent *>(event));
                return true; // a drag, not a tap
            }
            m_dragStart.reset();
            if (ModalRoute *r = ModalRoute::of(this))
                r->setSheetDragOffset(0);
            m_dragOffset = 0;
            return false;
        default:
            break;
        }
    }
    return BaseStateWidget::eventFilter(watched, event);
}

ModalRoute *openBottomSheet(QWidget *context, BaseBottomDialog *dialog, std::optional<QColor> backgroundColor,
                            std::optional<double> elevation)
{
    if (backgroundColor)
        dialog->setSurfaceColor(*backgroundColor);
    // The default lift of 8 gives a blur radius of 20; a lift of 0 or less leaves the sheet
    // without a shadow.
    const double lift = elevation.value_or(8.0);
    if (lift > 0) {
        auto *shadow = new QGraphicsDropShadowEffect(dialog);
        shadow->setBlurRadius(lift * 2.5);
        shadow->setOffset(0, -1);
        shadow->setColor(QColor(0, 0, 0, 60));
        dialog->setGraphicsEffect(shadow);
    }
    ModalRoute *route = openModalRoute(context, dialog, ModalRoute::Placement::bottomSheet, QColor(0, 0, 0, 31), true);
    if (!route)
        return nullptr;
    QPointer<BaseBottomDialog> d(dialog);
    // The guarded pointer answers 0 if the route asks once the sheet is gone. The callback is set
    // before the build, because buildWidget already makes the route lay out.
    route->sheetHeight = [d] { return d ? d->sheetHeight() : 0; };
    dialog->ensureBuilt();
    route->relayout();
    return route;
}

} // namespace qv
