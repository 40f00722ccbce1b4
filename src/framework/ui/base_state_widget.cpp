/*
 * Runs a screen's life: first build, rebuilds, effects and disposal. The first show calls
 * performBuild directly; later changes of watched holders, state slots or the language go through
 * markNeedsBuild, which queues one build. During a build BuildContext matches hooks to stored ones
 * by m_hookIndex and marks effects as pending, and performBuild runs those once buildWidget has
 * returned. disposeHooks sets m_disposed, which stops further builds, and then releases effects
 * and hooks in reverse order.
 */
#include "framework/ui/base_state_widget.h"
#include "framework/ui/container_of.h"

#include "framework/async.h"
#include "framework/refresh_controller.h"
#include "framework/state_text.h"
#include "framework/ui/modal_route.h"
#include "i18n/my_i18n.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QShowEvent>

#include <stdexcept>

namespace qv {

namespace {
AppLifecycleState fromQt(Qt::ApplicationState s)
{
    switch (s) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycleState::paused;
    }
    // The switch names each state and has no default; a value outside the enum ends here as
    // inactive.
    return AppLifecycleState::inactive;
}
} // namespace

// Safe to call repeatedly: useAppLifecycleState does so at every build, and the property on the
// container keeps it to one connection.
void connectAppLifecycle(ProviderContainer &container)
{
    static const char *kKey = "qv_lifecycle_connected";
    if (container.property(kKey).toBool())
        return;
    container.setProperty(kKey, true);
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    // The signal reports only changes, so the present state is copied first.
    container.notifier(appLifecycleStateProvider).setState(fromQt(app->applicationState()));
    // The container is the connection's context object, so the connection ends with it and the
    // captured reference is not used afterwards.
    QObject::connect(app, &QGuiApplication::applicationStateChanged, &container, [&container](Qt::ApplicationState s) {
        container.notifier(appLifecycleStateProvider).setState(fromQt(s));
    });
}

// ---- BuildContext ----

QWidget *BuildContext::body() const
{
    return m_screen->bodyWidget();
}

QWidget *BuildContext::window() const
{
    return m_screen->window();
}

QSize BuildContext::windowSize() const
{
    return m_screen->window()->size();
}

int BuildContext::keyboardInset() const
{
    if (auto *im = QGuiApplication::inputMethod(); im && im->isVisible())
        return int(im->keyboardRectangle().height());
    return 0;
}

bool BuildContext::mounted() const
{
    // Unlike the screen's own mounted(), this is already true during the first build.
    return !m_screen->m_disposed;
}

QWidget *BuildContext::findChild(const QString &key) const
{
    // A child deleted meanwhile reads as null, so child() makes a new one under the same key.
    return m_screen->m_children.value(key).data();
}

void BuildContext::storeChild(const QString &key, QWidget *w)
{
    m_screen->m_children.insert(key, w);
}

std::function<void()> BuildContext::rebuildFn() const
{
    // The returned function may outlive the screen, for example in a copied callback; it then does
    // nothing.
    QPointer<BaseStateWidget> s(m_screen);
    return [s] {
        if (s)
            s->markNeedsBuild();
    };
}

void BuildContext::hookTypeMismatch(std::size_t index, const std::type_info &was, const std::type_info &now) const
{
    const QString text = QStringLiteral("hook %1 of %2 was made as %3 and is now asked for as %4: "
                                        "call the same hooks in the same order at every build, never conditionally")
                             .arg(index)
                             .arg(demangledTypeName(typeid(*m_screen)), demangledTypeName(was), demangledTypeName(now));
    // Thrown inside buildWidget, so performBuild catches and reports it and the screen keeps what
    // was built up to that hook.
    throw std::logic_error(text.toStdString());
}

void BuildContext::useEffect(std::function<std::function<void()>()> effect, const QVariantList &keys)
{
    bool fresh = false;
    // The factory runs only when this index is new, so fresh marks the first build. The Effect is
    // shared by m_hooks and m_effects.
    auto e = hook<BaseStateWidget::Effect>([&] {
        fresh = true;
        return std::make_shared<BaseStateWidget::Effect>();
    });
    if (fresh) {
        m_screen->m_effects.push_back(e);
        e->keys = keys;
        e->run = std::move(effect);
        e->pending = true;
        return;
    }
    // Keys {1} then {1} change nothing, and the earlier function with its captures stays; {2}
    // replaces it and marks it pending. Empty keys are equal at every build, so such an effect
    // runs once.
    if (e->keys != keys) {
        e->keys = keys;
        e->run = std::move(effect);
        e->pending = true;
    }
}

void BuildContext::useInterval(std::chrono::milliseconds every, std::function<void()> tick)
{
    // Interval and tick are taken at the first build only; other values passed at later builds
    // have no effect.
    auto &timer = useMemo<std::shared_ptr<TimerHandle>>(
        [&] { return std::shared_ptr<TimerHandle>(Platform<Clock>::get().periodic(every, std::move(tick))); });
    Q_UNUSED(timer);
}

RefreshController *BuildContext::useRefreshController()
{
    auto &c = useMemo<std::shared_ptr<RefreshController>>([] { return std::make_shared<RefreshController>(); });
    // The hook owns the controller: callers get the same pointer at each build and must not delete
    // it.
    return c.get();
}

AppLifecycleState BuildContext::useAppLifecycleState()
{
    connectAppLifecycle(m_screen->container());
    return m_screen->ref().watch(appLifecycleStateProvider);
}

// ---- BaseStateWidget ----

BaseStateWidget::BaseStateWidget(QWidget *parent, ProviderContainer *container)
    : QWidget(parent), m_container(container ? container : ProviderContainer::global())
{
    // Reached only when no container was passed and there is no global one either.
    if (!m_container)
        throw std::logic_error("a screen needs the app-wide state container (ProviderScope)");
    QPointer<BaseStateWidget> self(this);
    m_ref = std::make_unique<WidgetRef>(*m_container, [self] {
        if (self)
            self->markNeedsBuild();
    });
    connect(&MyI18n::translations(), &Translations::changed, this, &BaseStateWidget::markNeedsBuild);
}

BaseStateWidget::~BaseStateWidget()
{
    // Reached first only by a screen that was not deleted (kept by value).
    disposeHooks();
}

void BaseStateWidget::operator delete(BaseStateWidget *screen, std::destroying_delete_t)
{
    // Clean-ups capture the screen itself: they run before the derived destructor, never after it.
    screen->disposeHooks();
    // Must be read before the destructor runs, since dynamic_cast needs a living object.
    void *storage = dynamic_cast<void *>(screen); // where the most derived object starts
    // With a destroying operator delete the delete expression runs no destructor itself, so it is
    // called here.
    screen->~BaseStateWidget(); // virtual: the whole chain
    ::operator delete(storage);
}

void BaseStateWidget::disposeHooks()
{
    // A screen ended by delete comes here twice, from operator delete and from the destructor; the
    // second call returns.
    if (m_disposed)
        return;
    // Set before the clean-ups, so that a state slot set by one of them schedules no build.
    m_disposed = true;
    m_ref->closeAll();
    for (auto it = m_effects.rbegin(); it != m_effects.rend(); ++it) {
        if (auto c = std::exchange((*it)->cleanup, {})) {
            // Disposal runs inside delete: an error goes to the framework hook, never further.
            try {
                c();
            } catch (...) {
                reportFrameworkError(std::current_exception());
            }
        }
    }
    // Drops the second owner of each Effect, so that popping the hooks below releases it in its
    // turn.
    m_effects.clear();
    // Hooks go in reverse order of making (timers before what they tick on).
    while (!m_hooks.empty())
        m_hooks.pop_back();
}

void BaseStateWidget::markNeedsBuild()
{
    // Requests made before the first build has finished are dropped, as are repeats while one is
    // queued.
    if (!m_built || m_disposed || m_buildScheduled)
        return;
    m_buildScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before building, so that a change made during this build can queue the next
            // one.
            m_buildScheduled = false;
            performBuild();
        },
        Qt::QueuedConnection);
}

void BaseStateWidget::ensureBuilt()
{
    if (!m_built)
        performBuild();
}

void BaseStateWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ensureBuilt();
}

void BaseStateWidget::performBuild()
{
    // m_building keeps a build from starting inside another, such as when buildWidget causes the
    // screen to be shown.
    if (m_disposed || m_building)
        return;
    m_building = true;
    // Hooks are matched by call order, so each build counts from the first again.
    m_hookIndex = 0;
    m_ref->beginRound();
    try {
        buildWidget(m_context, *m_ref);
    } catch (...) {
        // The screen keeps what it built so far; the error goes to the framework hook.
        reportFrameworkError(std::current_exception());
    }
    m_ref->endRound();
    m_building = false;
    // Set before the effects run, so a state slot set by an effect does queue another build.
    m_built = true;
    ++m_buildCount;
    // A dialog on a route may have changed its size.
    if (auto *route = qobject_cast<ModalRoute *>(parentWidget()); route && route->content() == this)
        route->relayout();
    // Effects run after the build, in the order they were declared.
    const auto effects = m_effects;
    // Iterates over a copy, since an effect could lead to a build that adds to m_effects.
    for (const auto &e : effects) {
        if (!e->pending || m_disposed)
            continue;
        e->pending = false;
        // The clean-up of the previous run comes before the new run, and is taken out of its slot
        // so that it cannot run twice.
        if (auto c = std::exchange(e->cleanup, {}))
            c();
        try {
            // If run throws, cleanup stays empty and nothing is called for that run later.
            if (e->run)
                e->cleanup = e->run();
        } catch (...) {
            reportFrameworkError(std::current_exception());
        }
    }
}

ProviderContainer &containerOf(const QWidget *w)
{
    // The search starts at w itself and the nearest screen wins; a null w goes straight to the
    // global container.
    for (const QWidget *at = w; at; at = at->parentWidget())
        if (const auto *screen = qobject_cast<const BaseStateWidget *>(at))
            return screen->container();
    ProviderContainer *c = ProviderContainer::global();
    if (!c)
        throw std::logic_error("no state container for the widget (ProviderScope)");
    return *c;
}

} // namespace qv
