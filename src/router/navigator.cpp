/*
 * Keeps the stack of screens as a list of entries beside a QStackedLayout, which holds the same
 * widgets and shows one. A push adds an entry with a completer and suspends until done is emitted,
 * by a pop, by setPages or by the destructor. The entry list is brought up to date before these
 * signals go out, because the code they resume may call back into the navigator.
 */
#include "router/navigator.h"

#include "router/back_hook.h"

#include <QCoro/QCoroSignal>

#include <QPropertyAnimation>
#include <QStackedLayout>

namespace qv {

QWidget *NavigatorKey::currentContext() const
{
    return m_navigator ? m_navigator->top() : nullptr;
}

Navigator::Navigator(std::shared_ptr<NavigatorKey> key, QWidget *parent)
    : QWidget(parent), m_key(std::move(key)), m_stack(new QStackedLayout(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    if (m_key)
        m_key->m_navigator = this;
}

Navigator::~Navigator()
{
    // Pending pushes complete empty rather than hang.
    for (const Entry &e : std::exchange(m_entries, {}))
        if (e.completer)
            Q_EMIT e.completer->done(std::any());
}

Navigator *Navigator::of(QWidget *context)
{
    for (QWidget *w = context; w; w = w->parentWidget())
        if (auto *n = qobject_cast<Navigator *>(w))
            return n;
    return nullptr;
}

QWidget *Navigator::top() const
{
    return m_entries.empty() ? nullptr : m_entries.back().page.data();
}

// Climbs from context towards this navigator and returns the first widget that is an entry's page.
// A screen already taken off the stack gives null even while its deletion is pending, since
// m_entries no longer lists it.
QWidget *Navigator::screenOf(const QWidget *context) const
{
    for (const QWidget *w = context; w && w != this; w = w->parentWidget())
        for (const Entry &e : m_entries)
            if (e.page == w)
                return e.page;
    return nullptr;
}

bool Navigator::topIsRouted() const
{
    return !m_entries.empty() && m_entries.back().routed;
}

void Navigator::setPages(const std::vector<QWidget *> &pages, PageTransition topTransition)
{
    QWidget *oldTop = top();
    std::vector<Entry> kept;
    for (QWidget *p : pages)
        kept.push_back({p, true, nullptr});
    // Pushes that end here complete once the new pages are in place (their awaiters may navigate).
    std::vector<PushCompleter *> ended;
    // With A and B on the stack and pages {A, C}, A keeps its widget, B leaves the layout and is
    // deleted later, and C is added further down. Completers are collected before the other
    // checks, so a push ends even when its screen is already destroyed or stays on as a routed
    // page.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        Entry &e = m_entries[i];
        if (e.completer)
            ended.push_back(e.completer);
        if (!e.page)
            continue;
        if (std::find(pages.begin(), pages.end(), e.page.data()) != pages.end())
            continue; // kept: a pushed page the new pages hold is theirs now
        m_stack->removeWidget(e.page);
        e.page->deleteLater();
    }
    m_entries = std::move(kept);
    for (const Entry &e : m_entries)
        if (m_stack->indexOf(e.page) < 0)
            m_stack->addWidget(e.page);
    if (QWidget *t = top(); t && t != oldTop)
        show(t, topTransition);
    else if (t)
        m_stack->setCurrentWidget(t);
    for (PushCompleter *c : ended)
        Q_EMIT c->done(std::any());
}

QCoro::Task<std::any> Navigator::push(QWidget *screen, PageTransition transition)
{
    return pushEntry(screen, transition, false);
}

QCoro::Task<std::any> Navigator::pushRouted(QWidget *page, PageTransition transition)
{
    return pushEntry(page, transition, true);
}

QCoro::Task<std::any> Navigator::pushEntry(QWidget *screen, PageTransition transition, bool routed)
{
    // The coroutine's frame owns the completer and the entry only borrows it; the wait below keeps
    // it alive until done is emitted.
    std::unique_ptr<PushCompleter> completer(new PushCompleter);
    m_entries.push_back({screen, routed, completer.get()});
    m_stack->addWidget(screen);
    show(screen, transition);
    co_return co_await qCoro(completer.get(), &PushCompleter::done);
}

bool Navigator::pop(std::any result)
{
    if (!canPop())
        return false;
    removeEntry(m_entries.size() - 1, std::move(result));
    return true;
}

QCoro::Task<bool> Navigator::maybePop(std::any result)
{
    // Checked by hand: the caller gets its answer (false) when the navigator is gone.
    QPointer<Navigator> self(this);
    QPointer<QWidget> page = top();
    QCoro::Task<bool> asking = BackHook::allows(page, self); // named: no temporaries inside co_await (GCC 12)
    const bool allowed = co_await std::move(asking);
    // The answer was about that screen: when another has come up meanwhile, nothing pops.
    if (!allowed || !self || top() != page)
        co_return false;
    co_return pop(std::move(result));
}

void Navigator::removeEntry(std::size_t index, std::any result)
{
    // A copy, because the erase destroys the element.
    Entry e = m_entries[index];
    m_entries.erase(m_entries.begin() + std::ptrdiff_t(index));
    if (QWidget *t = top())
        m_stack->setCurrentWidget(t);
    if (e.page) {
        m_stack->removeWidget(e.page);
        // Leaving the layout does not hide the widget, which remains a child until its deferred
        // deletion.
        e.page->hide();
        e.page->deleteLater();
    }
    // Listeners hear of the page before the code awaiting its push resumes.
    if (e.routed)
        Q_EMIT poppedRoutedPage(e.page);
    if (e.completer)
        Q_EMIT e.completer->done(std::move(result));
}

void Navigator::show(QWidget *page, PageTransition transition)
{
    m_stack->setCurrentWidget(page);
    // Without a visible area of some width there is nothing to slide across, so the page just
    // appears.
    if (transition == PageTransition::none || !isVisible() || width() == 0)
        return;
    // The new screen slides in from the right edge; the layout owns the final geometry.
    auto *anim = new QPropertyAnimation(page, "pos", page);
    anim->setDuration(transition == PageTransition::slideFromRight ? 300 : 200);
    // In an area 400 wide the page moves from x = 400 to 0.
    anim->setStartValue(QPoint(width(), 0));
    anim->setEndValue(QPoint(0, 0));
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace qv
