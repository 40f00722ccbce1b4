// The base of every screen. A screen implements buildWidget; it runs at the first show and again
// (once per event-loop turn at most) whenever a holder it watched changes, the language changes
// or a state slot is set. Child widgets are made once, by key, and updated in place on every
// build, so text fields keep their text and focus and timers survive rebuilds:
//
//   class CounterPage : public BaseStateWidget {
//       void buildWidget(BuildContext &context, WidgetRef &ref) override {
//           const int tab = ref.watch(homeIndexStateProvider);          // rebuild on change
//           auto *column = context.layout<QVBoxLayout>();
//           auto *title = context.child<QLabel>(u"title"_s, column);
//           title->setText(Localization::fill(Localization::i18n(u"第%s页"_s), {QString::number(tab)}));
//           auto &clicks = context.useState(0);                          // kept across builds
//           auto *button = context.child<QPushButton>(u"next"_s, column, [&](QPushButton *b) {
//               connect(b, &QPushButton::clicked, this, [this] {         // wired once, at creation
//                   ProviderContainer::global()->notifier(homeIndexStateProvider).update([](int i) { return i + 1; });
//               });
//           });
//           button->setText(QString::number(clicks.value()));
//           context.useEffect([this] {                                   // first build only
//               auto timer = Platform<Clock>::get().periodic(1s, [this] { tick(); });
//               return std::function<void()>([t = std::shared_ptr(std::move(timer))] { t->cancel(); });
//           });
//       }
//   };
//
// Hooks (useState, useMemo, useEffect, useInterval, useRefreshController) are found by the order
// they are called in, so every build must call the same hooks in the same order: never inside an
// if or a loop whose count changes. A hook asked for as another type than at the first build
// fails the build with a std::logic_error naming the hook's index and both types.
//
// Coroutines started by a screen capture QPointer(this) and check it after every co_await.
//
// A screen lives on the heap and ends through delete (its parent going, deleteLater, an owning
// pointer): the screen's own operator delete disposes the hooks while the whole screen still
// stands, so clean-ups and hook values may call the screen's members. Only a screen kept by
// value (tests) has its hooks disposed in ~BaseStateWidget, after its own part is gone.
#pragma once

#include "framework/app_lifecycle.h"
#include "framework/clock.h"
#include "framework/state.h"

#include <QHash>
#include <QLayout>
#include <QPointer>
#include <QVariantList>
#include <QWidget>

#include <any>
#include <functional>
#include <memory>
#include <new>
#include <typeinfo>
#include <vector>

namespace qv {

class BaseStateWidget;
class RefreshController;
using WidgetRef = Ref;

// A value kept across builds; setting it builds the screen again (by the holder change rule).
template <class T> class StateSlot
{
public:
    StateSlot(T initial, std::function<void()> onChange) : m_value(std::move(initial)), m_onChange(std::move(onChange))
    {
    }
    const T &value() const { return m_value; }
    void set(T next)
    {
        const bool notify = shouldNotify(m_value, next);
        m_value = std::move(next);
        if (notify && m_onChange)
            m_onChange();
    }

private:
    T m_value;
    std::function<void()> m_onChange;
};

// What a build sees: the screen, its window, the hooks. Valid only inside buildWidget.
class BuildContext
{
public:
    explicit BuildContext(BaseStateWidget *screen) : m_screen(screen) { }

    BaseStateWidget *screen() const { return m_screen; }
    // Where the content goes: the screen itself, or the content area of a sheet.
    QWidget *body() const;
    QWidget *window() const;
    QSize windowSize() const;
    // Height of an on-screen keyboard covering the window (0 on a desktop without one).
    int keyboardInset() const;
    bool mounted() const;

    // The layout of body(), made at the first build.
    template <class L> L *layout()
    {
        if (auto *l = qobject_cast<L *>(body()->layout()))
            return l;
        auto *l = new L(body());
        l->setContentsMargins(0, 0, 0, 0);
        return l;
    }

    // A child widget made once per key and kept; addTo receives it when it is made, and setup
    // runs once on the new widget (connections, fixed properties).
    template <class W>
    W *child(const QString &key, QLayout *addTo = nullptr, const std::function<void(W *)> &setup = {})
    {
        if (QWidget *existing = findChild(key))
            if (auto *w = qobject_cast<W *>(existing))
                return w;
        auto *w = new W(body());
        w->setObjectName(key);
        storeChild(key, w);
        if (addTo)
            addTo->addWidget(w);
        if (setup)
            setup(w);
        return w;
    }

    template <class T> StateSlot<T> &useState(T initial)
    {
        return *hook<StateSlot<T>>([&] { return std::make_shared<StateSlot<T>>(std::move(initial), rebuildFn()); });
    }
    // A value made at the first build and kept for the screen's life.
    template <class T> T &useMemo(const std::function<T()> &make)
    {
        return *hook<T>([&] { return std::make_shared<T>(make()); });
    }
    // Runs effect after the build when keys changed (always after the first build); the
    // clean-up it returns runs before the next run and when the screen goes away.
    void useEffect(std::function<std::function<void()>()> effect, const QVariantList &keys = {});
    // A periodic timer on the process clock for the screen's life.
    void useInterval(std::chrono::milliseconds every, std::function<void()> tick);
    // The screen's pull-to-refresh controller, made at the first build.
    RefreshController *useRefreshController();
    // The application's lifecycle state; the screen is built again when it changes.
    AppLifecycleState useAppLifecycleState();

private:
    template <class T> std::shared_ptr<T> hook(const std::function<std::shared_ptr<T>()> &make);
    QWidget *findChild(const QString &key) const;
    void storeChild(const QString &key, QWidget *w);
    std::function<void()> rebuildFn() const;
    [[noreturn]] void hookTypeMismatch(std::size_t index, const std::type_info &was, const std::type_info &now) const;
    BaseStateWidget *m_screen;
};

class BaseStateWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BaseStateWidget(QWidget *parent = nullptr, ProviderContainer *container = nullptr);
    ~BaseStateWidget() override;
    // Every delete of a screen, through whatever pointer type, comes here before any destructor.
    void operator delete(BaseStateWidget *screen, std::destroying_delete_t);

    // Built at least once and not yet gone.
    bool mounted() const { return m_built && !m_disposed; }
    int buildCount() const { return m_buildCount; }
    ProviderContainer &container() const { return *m_container; }
    WidgetRef &ref() { return *m_ref; }

    // Schedules a build for this turn of the event loop (several calls give one build).
    void markNeedsBuild();
    // Builds now when the screen has never been built (tests, hosts that embed it hidden).
    void ensureBuilt();

protected:
    virtual void buildWidget(BuildContext &context, WidgetRef &ref) = 0;
    // The widget the content goes into; sheets give their content area.
    virtual QWidget *bodyWidget() { return this; }
    void showEvent(QShowEvent *event) override;

private:
    friend class BuildContext;
    struct Effect {
        std::function<std::function<void()>()> run;
        QVariantList keys;
        bool pending = false;
        std::function<void()> cleanup;
    };
    void performBuild();
    void disposeHooks();

    ProviderContainer *m_container;
    std::unique_ptr<WidgetRef> m_ref;
    BuildContext m_context{this};
    struct Hook {
        std::shared_ptr<void> value;
        const std::type_info *type;
    };
    std::vector<Hook> m_hooks;
    std::vector<std::shared_ptr<Effect>> m_effects;
    std::size_t m_hookIndex = 0;
    QHash<QString, QPointer<QWidget>> m_children;
    bool m_built = false;
    bool m_building = false;
    bool m_buildScheduled = false;
    bool m_disposed = false;
    int m_buildCount = 0;
};

template <class T> std::shared_ptr<T> BuildContext::hook(const std::function<std::shared_ptr<T>()> &make)
{
    auto &hooks = m_screen->m_hooks;
    const std::size_t i = m_screen->m_hookIndex++;
    if (i < hooks.size()) {
        // The cast below is only sound for the type this index was made with.
        if (*hooks[i].type != typeid(T))
            hookTypeMismatch(i, *hooks[i].type, typeid(T));
        return std::static_pointer_cast<T>(hooks[i].value);
    }
    auto made = make();
    hooks.push_back({made, &typeid(T)});
    return made;
}

// Keeps the application's lifecycle holder of a container in step with the windowing system.
void connectAppLifecycle(ProviderContainer &container);

} // namespace qv
