/*
 * Puts a list under a header that grows as it is pulled down, and over a footer that shows while
 * more rows load. Wheel and mouse events on the rows, a placeholder or the leading widget become a
 * pull offset; the offset makes the header drag or armed, and release() turns an armed pull into a
 * refresh. A load starts when the scroll bar reaches its end, on scrolling further there, or, if
 * switched on, while the last row is in view. The owner's callbacks do the work, and its end must
 * be reported through finishRefresh() or finishLoad(), directly or by the controller.
 */
#include "framework/ui/pull_to_refresh.h"

#include "framework/ui/tinted_svg.h"
#include "framework/ui/uniform_list_view.h"
#include "i18n/localization.h"

#include <QChildEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace qv {

using namespace std::chrono_literals;

namespace {
// A wheel notch pulls this far; a touchpad gives pixels.
constexpr double kNotchPixels = 28;
// Mouse wheels have no end-of-gesture: the pull is let go after this pause.
constexpr auto kWheelIdle = 220ms;
// The header's offset is capped here however long the pull goes on.
constexpr double kMaxPull = 220;
// Pixels a press must travel down before it counts as a pull; anything less stays a click on the
// row.
constexpr int kDragThreshold = 6;
constexpr int kIconSize = 18;

// The pull slows as it grows, like a rubber band.
double resisted(double offset, double dy)
{
    // Pushing back is not slowed: from 150, a dy of -10 gives 140. The offset never falls below 0.
    if (dy <= 0)
        return std::max(0.0, offset + dy);
    // The factor falls in a straight line: a dy of 10 adds 10 at offset 0, but 5 at offset 150.
    const double factor = std::max(0.25, 1.0 - offset / 300.0);
    return std::min(kMaxPull, offset + dy * factor);
}
} // namespace

// Returned by reference, so the application can change the defaults. An indicator takes its
// settings and texts by value, so a change reaches the lists made after it, not those already
// there.
IndicatorSettings &RefreshDefaults::header()
{
    static IndicatorSettings s{70, true, 1000ms};
    return s;
}

IndicatorSettings &RefreshDefaults::footer()
{
    static IndicatorSettings s{70, true, 0ms};
    return s;
}

ClassicTexts &RefreshDefaults::texts()
{
    static ClassicTexts t;
    return t;
}

ClassicIndicator::ClassicIndicator(IndicatorSettings settings, ClassicTexts texts, bool footer, QWidget *parent)
    : RefreshIndicator(parent), m_settings(settings), m_texts(std::move(texts)), m_footer(footer)
{
    setObjectName(footer ? QStringLiteral("classicFooter") : QStringLiteral("classicHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    m_icon = new QLabel(this);
    // Colours from the palette roles, so a change of light/dark recolours the texts at once.
    auto sized = [](QLabel *label, int pixels, QPalette::ColorRole role) {
        QFont f = label->font();
        f.setPixelSize(pixels);
        label->setFont(f);
        label->setForegroundRole(role);
    };
    m_icon->setObjectName(QStringLiteral("indicatorIcon"));
    m_icon->setFixedSize(kIconSize, kIconSize);
    m_icon->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(m_icon);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("indicatorText"));
    sized(m_text, 13, QPalette::WindowText);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("indicatorMessage"));
    sized(m_message, 11, QPalette::PlaceholderText);
    column->addWidget(m_text, 0, Qt::AlignHCenter);
    column->addWidget(m_message, 0, Qt::AlignHCenter);
    row->addLayout(column);
    row->addStretch();
    // The line with the time of the last update is the header's alone.
    m_message->setVisible(!footer);
    drawIcon();
}

// The texts are kept as keys and translated on each call. The mode is a local copy, so turning it
// into processed for "no more" leaves the list's own mode as it was.
void ClassicIndicator::onState(IndicatorMode mode, double, RefreshResult result)
{
    QString key;
    QString icon; // an asset under assets/svg
    if (result == RefreshResult::noMore && mode != IndicatorMode::processing)
        mode = IndicatorMode::processed; // the "no more" line stays until the footer is reset
    switch (mode) {
    case IndicatorMode::inactive:
    case IndicatorMode::drag:
        key = m_texts.dragText;
        icon = m_footer ? QStringLiteral("assets/svg/arrow_up.svg") : QStringLiteral("assets/svg/arrow_down.svg");
        break;
    case IndicatorMode::armed:
        key = m_texts.armedText;
        icon = m_footer ? QStringLiteral("assets/svg/arrow_down.svg") : QStringLiteral("assets/svg/arrow_up.svg");
        break;
    case IndicatorMode::ready:
        key = m_texts.readyText;
        icon = QStringLiteral("assets/svg/refresh.svg");
        break;
    case IndicatorMode::processing:
        key = m_texts.processingText;
        icon = QStringLiteral("assets/svg/refresh.svg");
        break;
    case IndicatorMode::processed:
    case IndicatorMode::done:
        // A result of none takes the last branch as well, with the processed text and the check.
        if (result == RefreshResult::fail) {
            key = m_texts.failedText;
            icon = QStringLiteral("assets/svg/close.svg");
        } else if (result == RefreshResult::noMore) {
            key = m_texts.noMoreText;
            icon = QString();
        } else {
            key = m_texts.processedText;
            icon = QStringLiteral("assets/svg/check.svg");
        }
        // After a success the done that follows does not renew the time, so the message tells when
        // the refresh ended, not when its display did. A failure keeps the earlier time.
        if (mode == IndicatorMode::processed && result != RefreshResult::fail)
            m_lastUpdate = Platform<Clock>::get().nowMs();
        break;
    }
    // This runs on every step of a pull, so the picture is rendered again only when the asset
    // changes.
    if (icon != m_iconAsset) {
        m_iconAsset = icon;
        drawIcon();
    }
    m_text->setText(Localization::i18n(key));
    const QString when = m_lastUpdate ? QDateTime::fromMSecsSinceEpoch(*m_lastUpdate).toString(QStringLiteral("HH:mm"))
                                      : QStringLiteral("--:--");
    // The time goes in after the translation, so a translated text must keep the %T.
    m_message->setText(Localization::i18n(m_texts.messageText).replace(QStringLiteral("%T"), when));
}

void ClassicIndicator::changeEvent(QEvent *event)
{
    // The icon is a picture in the text colour: a theme switch draws it again.
    if (event->type() == QEvent::PaletteChange)
        drawIcon();
    RefreshIndicator::changeEvent(event);
}

void ClassicIndicator::drawIcon()
{
    m_icon->setVisible(!m_iconAsset.isEmpty());
    if (m_iconAsset.isEmpty())
        return;
    // The indicator's own palette: its label takes the new one only after this one changed.
    m_icon->setPixmap(
        renderTintedSvg(m_iconAsset, m_icon->size(), palette().color(m_icon->foregroundRole()), devicePixelRatioF()));
}

PullToRefreshList::PullToRefreshList(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_body = new QStackedWidget(this);
    m_view = new UniformListView(m_body);
    m_body->addWidget(m_view);
    m_view->setObjectName(QStringLiteral("refreshListView"));
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setUniformItemSizes(true);
    m_footer = new ClassicIndicator(RefreshDefaults::footer(), RefreshDefaults::texts(), true, this);
    // Goes in at index 0 of the column; the body and the footer added next come below it.
    setHeader(new ClassicIndicator(RefreshDefaults::header(), RefreshDefaults::texts(), false, this));
    column->addWidget(m_body, 1);
    column->addWidget(m_footer);
    // The indicators are closed by a height of 0 rather than hidden, so the header can follow the
    // pointer and slide.
    m_footer->setFixedHeight(0);
    // A scroll area gets its mouse and wheel input at the viewport, so this filter is the one that
    // sees the pulls over the rows.
    m_view->viewport()->installEventFilter(this);
    m_view->installEventFilter(this);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkAutoLoad(); });
}

void PullToRefreshList::setModel(QAbstractItemModel *model)
{
    // Cuts only the connections to this list; without it the old model's changes would go on
    // asking for loads.
    if (QAbstractItemModel *old = m_view->model())
        disconnect(old, nullptr, this, nullptr);
    m_view->setModel(model);
    if (!model)
        return;
    connect(model, &QAbstractItemModel::rowsInserted, this, &PullToRefreshList::checkEndShows);
    connect(model, &QAbstractItemModel::modelReset, this, &PullToRefreshList::checkEndShows);
    // The model may come with its rows already in it, and then no signal follows.
    checkEndShows();
}

void PullToRefreshList::setLoadWhileEndShows(bool on)
{
    m_loadWhileEndShows = on;
    checkEndShows();
}

bool PullToRefreshList::endInView() const
{
    const QAbstractItemModel *model = m_view->model();
    // An empty model has no last row to look at, and does not start a load this way.
    if (showsPlaceholder() || !model || model->rowCount(m_view->rootIndex()) == 0)
        return false;
    // Rows are placed from their numbers, so this holds before the view lays them out.
    const QRect last = m_view->visualRect(model->index(model->rowCount(m_view->rootIndex()) - 1, 0, m_view->rootIndex()));
    // bottom() is the last pixel row inside the rectangle: in a viewport 600 high, a row 48 high
    // at y 552 ends at 599 and counts as fully in view.
    return last.isValid() && last.bottom() < m_view->viewport()->height();
}

void PullToRefreshList::checkEndShows()
{
    // Several changes in one turn of the event loop share one queued check.
    if (!m_loadWhileEndShows || m_endCheckQueued)
        return;
    // After the rows that came are placed and the load that brought them has finished.
    m_endCheckQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the load starts, so rows that the callback inserts at once can queue
            // the next check.
            m_endCheckQueued = false;
            if (m_onLoad && !m_noMore && endInView())
                startLoad();
        },
        Qt::QueuedConnection);
}

// header must not be null: its settings are read without a check whenever the header's state
// changes. The list becomes its parent and deletes the one it replaces.
void PullToRefreshList::setHeader(RefreshIndicator *header)
{
    // The constructor installed a QVBoxLayout and nothing here replaces it, which the static_cast
    // relies on.
    auto *column = static_cast<QVBoxLayout *>(layout());
    if (m_header) {
        column->removeWidget(m_header);
        m_header->deleteLater();
    }
    m_header = header;
    header->setParent(this);
    column->insertWidget(0, header);
    header->setFixedHeight(0);
    // The new header is told the mode in force, but stays closed until the next setHeaderState()
    // gives it a height.
    header->onState(m_headerMode, m_headerOffset, RefreshResult::none);
}

void PullToRefreshList::setController(RefreshController *controller)
{
    // Reports from the former controller must no longer end this list's refreshes or loads.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (!controller)
        return;
    connect(controller, &RefreshController::refreshFinished, this, &PullToRefreshList::finishRefresh);
    connect(controller, &RefreshController::loadFinished, this, &PullToRefreshList::finishLoad);
    connect(controller, &RefreshController::refreshRequested, this, &PullToRefreshList::startRefresh);
    connect(controller, &RefreshController::footerReset, this, [this] {
        // Cleared first: setFooterState() reads the flag and would keep the "no more" line open.
        m_noMore = false;
        setFooterState(IndicatorMode::inactive);
    });
}

// leading must not be null. The list becomes its parent, and a former leading widget is deleted.
void PullToRefreshList::setLeading(QWidget *leading)
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    if (m_leading) {
        column->removeWidget(m_leading);
        m_leading->deleteLater();
    }
    m_leading = leading;
    leading->setParent(this);
    // Under the header, above the rows.
    column->insertWidget(column->indexOf(m_body), leading);
    watchLeading(leading);
}

void PullToRefreshList::watchLeading(QWidget *widget)
{
    // Its children come and go (rows made again): each one is watched as it arrives.
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        watchLeading(child);
}

bool PullToRefreshList::inLeading(QObject *watched) const
{
    // The filter also sees objects that are no widgets; the cast below needs this test first.
    if (!m_leading || !watched->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(watched);
    return w == m_leading || m_leading->isAncestorOf(w);
}

bool PullToRefreshList::pullsFrom(QObject *watched) const
{
    return watched == m_view->viewport() || (showsPlaceholder() && watched == m_body->currentWidget())
        || inLeading(watched);
}

void PullToRefreshList::addPlaceholder(QWidget *placeholder)
{
    m_body->addWidget(placeholder);
    // Only the placeholder itself is watched, not its children, so a child that keeps its input
    // starts no pull.
    placeholder->installEventFilter(this);
}

void PullToRefreshList::showPlaceholder(QWidget *placeholder)
{
    // Null brings the rows back.
    m_body->setCurrentWidget(placeholder ? placeholder : m_view);
}

QWidget *PullToRefreshList::placeholder() const
{
    return showsPlaceholder() ? m_body->currentWidget() : nullptr;
}

bool PullToRefreshList::showsPlaceholder() const
{
    return m_body->currentWidget() != m_view;
}

// A placeholder stands at the top, and has no end to load more at.
bool PullToRefreshList::atTop() const
{
    return showsPlaceholder() || m_view->verticalScrollBar()->value() <= m_view->verticalScrollBar()->minimum();
}

bool PullToRefreshList::atBottom() const
{
    // A list shorter than its view has value and maximum both at the minimum, so it is at the top
    // and at the bottom at once.
    return !showsPlaceholder() && m_view->verticalScrollBar()->value() >= m_view->verticalScrollBar()->maximum();
}

void PullToRefreshList::setHeaderState(IndicatorMode mode, double offset, RefreshResult result)
{
    m_headerMode = mode;
    m_headerOffset = offset;
    const double trigger = m_header->settings().triggerOffset;
    int shown = int(std::lround(offset));
    // During a refresh the header rests at the trigger height, however far it was pulled: with a
    // trigger of 70, a pull let go at 110 slides back to 70.
    if (mode == IndicatorMode::ready || mode == IndicatorMode::processing || mode == IndicatorMode::processed)
        shown = int(std::lround(trigger));
    shown = std::max(0, shown);
    // While pulled the header follows the pointer; after letting go it slides into place.
    const bool follow = mode == IndicatorMode::drag || mode == IndicatorMode::armed;
    // A slide still running would go on setting the height against the new one. Stopping also
    // deletes it, because it was started with DeleteWhenStopped.
    if (m_slide)
        m_slide->stop();
    if (follow || !m_animated || !isVisible() || m_header->height() == shown) {
        m_header->setFixedHeight(shown);
    } else {
        m_slide = new QVariantAnimation(this);
        m_slide->setDuration(180);
        m_slide->setEasingCurve(QEasingCurve::OutCubic);
        m_slide->setStartValue(m_header->height());
        m_slide->setEndValue(shown);
        // The slide keeps to the header it began with: if setHeader() swaps it meanwhile, the new
        // header is not resized and a deleted one is not touched.
        QPointer<RefreshIndicator> header(m_header);
        connect(m_slide, &QVariantAnimation::valueChanged, this, [header](const QVariant &v) {
            if (header)
                header->setFixedHeight(v.toInt());
        });
        m_slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
    m_header->onState(mode, offset, result);
}

void PullToRefreshList::setFooterState(IndicatorMode mode, RefreshResult result)
{
    m_footerMode = mode;
    // After the last page the footer stays open in every mode, as long as there is a load
    // callback.
    const bool visible =
        mode == IndicatorMode::processing || mode == IndicatorMode::processed || (m_noMore && m_onLoad);
    m_footer->setFixedHeight(visible ? 44 : 0);
    // m_noMore overrides the result passed in, so callers must set or clear it before they call.
    m_footer->onState(mode, 0, m_noMore ? RefreshResult::noMore : result);
}

void PullToRefreshList::pullBy(double dy)
{
    setPull(resisted(m_headerOffset, dy));
}

void PullToRefreshList::setPull(double offset)
{
    // A pull during a refresh must not change the mode: finishRefresh() would find it neither
    // ready nor processing and ignore the report, and a second refresh could start.
    if (m_headerMode == IndicatorMode::ready || m_headerMode == IndicatorMode::processing
        || m_headerMode == IndicatorMode::processed)
        return;
    const double trigger = m_header->settings().triggerOffset;
    if (offset <= 0)
        setHeaderState(IndicatorMode::inactive, 0);
    else
        setHeaderState(offset >= trigger ? IndicatorMode::armed : IndicatorMode::drag, offset);
}

// Ends a pull, whatever made it: an armed one becomes a refresh, a shorter one slides shut. In the
// other modes the header is left alone, so a stray call during a refresh does no harm.
void PullToRefreshList::release()
{
    m_wheelIdle.reset();
    if (m_headerMode == IndicatorMode::armed) {
        setHeaderState(IndicatorMode::ready, m_headerOffset);
        // Processing is set before the callback runs, since the callback may report its end at
        // once and finishRefresh() ignores a report in other modes.
        setHeaderState(IndicatorMode::processing, m_headerOffset);
        // startRefresh() can begin while the last result is still on show; the timer of that
        // display would close the header in the middle of this refresh.
        m_processed.reset();
        if (m_onRefresh)
            m_onRefresh();
        else
            finishRefresh(RefreshResult::none);
    } else if (m_headerMode == IndicatorMode::drag) {
        setHeaderState(IndicatorMode::inactive, 0);
    }
}

// Starts a refresh without a pull: the fields are set as if the header had just been pulled to the
// trigger, and release() then takes the usual path. A refresh already running is left to finish.
void PullToRefreshList::startRefresh()
{
    if (m_headerMode == IndicatorMode::processing || m_headerMode == IndicatorMode::ready)
        return;
    m_headerOffset = m_header->settings().triggerOffset;
    m_headerMode = IndicatorMode::armed;
    release();
}

void PullToRefreshList::finishRefresh(RefreshResult result)
{
    // A second or late report finds another mode and changes nothing.
    if (m_headerMode != IndicatorMode::processing && m_headerMode != IndicatorMode::ready)
        return;
    // A new first page: pull-up loads are offered again.
    m_noMore = false;
    // This also takes the footer out of processing, so the report of a load that was still running
    // is ignored by finishLoad().
    setFooterState(IndicatorMode::inactive);
    const auto shown = m_header->settings().processedDuration;
    // With no result to tell, or no time set for showing it, the header passes through done and
    // closes at once.
    if (result == RefreshResult::none || shown.count() <= 0) {
        setHeaderState(IndicatorMode::done, 0, result);
        setHeaderState(IndicatorMode::inactive, 0);
        return;
    }
    // The result stays on show at the trigger height for the set time, and pulls are ignored until
    // the timer closes the header.
    setHeaderState(IndicatorMode::processed, m_headerOffset, result);
    m_processed = Platform<Clock>::get().singleShot(shown, [this, result] {
        setHeaderState(IndicatorMode::done, 0, result);
        setHeaderState(IndicatorMode::inactive, 0);
    });
}

void PullToRefreshList::startLoad()
{
    // One load at a time, and none during a refresh, which is about to bring a new first page.
    if (!m_onLoad || m_noMore || m_footerMode == IndicatorMode::processing || m_headerMode == IndicatorMode::processing)
        return;
    // The mode comes before the callback: finishLoad() acts only in processing, and the callback
    // may call it before it returns.
    setFooterState(IndicatorMode::processing);
    m_onLoad();
}

void PullToRefreshList::finishLoad(RefreshResult result)
{
    if (m_footerMode != IndicatorMode::processing)
        return;
    // Set before the footer's state changes, so that the footer stays open with the "no more"
    // line.
    if (result == RefreshResult::noMore)
        m_noMore = true;
    // A failed load is not tried again at once: only one that brought rows looks again.
    const auto done = [this, result] {
        // The footer leaves processing before the next look at the end, since startLoad() refuses
        // while it is in that mode.
        setFooterState(IndicatorMode::inactive, result);
        if (result == RefreshResult::success)
            checkEndShows();
    };
    const auto shown = m_footer->settings().processedDuration;
    if (shown.count() <= 0) {
        done();
        return;
    }
    setFooterState(IndicatorMode::processed, result);
    m_footerProcessed = Platform<Clock>::get().singleShot(shown, done);
}

void PullToRefreshList::checkAutoLoad()
{
    auto *bar = m_view->verticalScrollBar();
    // A maximum of 0 means there is nothing to scroll, and would count as the bottom at once;
    // short lists are left to checkEndShows() and the wheel.
    if (bar->maximum() > 0 && atBottom())
        startLoad();
}

bool PullToRefreshList::eventFilter(QObject *watched, QEvent *event)
{
    // A taller viewport can bring the last row into view without any scrolling or new rows.
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        checkEndShows();
    if (event->type() == QEvent::ChildAdded && inLeading(watched)) {
        // The child may still be under construction here; isWidgetType() holds already then, while
        // its final class is not yet in place.
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
            watchLeading(static_cast<QWidget *>(child));
        return false;
    }
    // The rows' viewport, the placeholder in their place (its labels pass the input on to it), or
    // the leading widget and what it holds. An event a leading child leaves reaches its parent's
    // filter too: positions are taken in the list's own coordinates, so seeing it twice is harmless.
    if (!pullsFrom(watched))
        return QWidget::eventFilter(watched, event);
    const auto at = [this, watched](const QMouseEvent *m) {
        return static_cast<QWidget *>(watched)->mapTo(this, m->position().toPoint());
    };
    switch (event->type()) {
    case QEvent::Wheel: {
        auto *w = static_cast<QWheelEvent *>(event);
        // A wheel notch is 120 units of angle and pulls 28 pixels, half a notch 14. Pixel deltas
        // are taken as they are.
        const double dy = !w->pixelDelta().isNull() ? w->pixelDelta().y() : w->angleDelta().y() / 120.0 * kNotchPixels;
        if (w->phase() == Qt::ScrollEnd) {
            // Read before release(), which changes the mode; the event is kept from the view only
            // if it ended a pull.
            const bool pulling = m_headerMode == IndicatorMode::drag || m_headerMode == IndicatorMode::armed;
            release();
            return pulling;
        }
        const bool pulling = m_headerMode == IndicatorMode::drag || m_headerMode == IndicatorMode::armed;
        // Momentum of a flick that reached the top does not start a pull, nor does anything on a
        // list that offers no refresh now.
        if (!pulling && (w->phase() == Qt::ScrollMomentum || dy <= 0 || !atTop() || !m_onRefresh)) {
            // The event still goes on to the view, so starting a load does not hold up the
            // scrolling.
            if (dy < 0 && atBottom() && m_onLoad && !m_noMore)
                startLoad(); // scrolling on at the end of the list, or a list shorter than its view
            return false;
        }
        // Once a pull is on, scrolling the other way comes here too: it shrinks the header first,
        // and the rows move again only when the offset is back at 0.
        pullBy(dy);
        if (w->phase() == Qt::NoScrollPhase) // a mouse wheel: let go after a pause
            m_wheelIdle = Platform<Clock>::get().singleShot(kWheelIdle, [this] { release(); });
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(event);
        if (m->button() == Qt::LeftButton) {
            // The press is only noted and goes on to the row, because it may still turn out to be
            // a click.
            m_pressAt = at(m);
            m_dragging = false;
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto *m = static_cast<QMouseEvent *>(event);
        if (!m_pressAt || !(m->buttons() & Qt::LeftButton))
            return false;
        const int dy = at(m).y() - m_pressAt->y();
        if (!m_dragging) {
            // Upward moves have a negative dy and so never begin a pull; they stay with the view.
            if (dy < kDragThreshold || !atTop() || !m_onRefresh)
                return false;
            m_dragging = true;
            // Normally 0, but a wheel pull not yet let go is carried on from where it stands.
            m_dragBase = m_headerOffset;
        }
        // Follow the pointer with the same resistance as a wheel pull.
        const double target = dy - kDragThreshold;
        // The offset is worked out anew from the base on each move, so moving back retraces the
        // pull exactly. Steps of 4 pixels let the resistance grow on the way: from base 0 a dy of
        // 16 leaves 10 pixels, taken as 4, 4 and 2, and gives about 9.9.
        double offset = m_dragBase;
        for (double step = 0; step < target; step += 4)
            offset = resisted(offset, std::min(4.0, target - step));
        setPull(offset);
        // Moves that belong to a pull are kept from the view, which would otherwise select or drag
        // rows.
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_pressAt.reset();
        if (m_dragging) {
            m_dragging = false;
            release();
            // The release that ends a pull is withheld, so the row under the pointer is not
            // clicked.
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace qv
