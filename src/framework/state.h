// The app-wide state container. Holders are declared once, globally, with a debug name and a
// factory; the container creates each one lazily at its first read or watch:
//
//   inline const StateProvider<int> homeIndexStateProvider{
//       QStringLiteral("homeIndexStateProvider"), [](Ref &) { return 0; }, Dispose::autoDispose};
//   inline const Provider<std::shared_ptr<UserViewModel>> userViewModelProvider{
//       QStringLiteral("userViewModelProvider"), [](Ref &ref) { return std::make_shared<UserViewModel>(ref); }};
//   inline const StateNotifierProvider<FolderListNotifier> folderListProvider{
//       QStringLiteral("folderListProvider"), [](Ref &ref) { return std::make_shared<FolderListNotifier>(ref); }};
//
//   class FolderListNotifier : public StateNotifier<QList<CloudFile>> {   // publishes copies
//   public:
//       explicit FolderListNotifier(Ref &ref) : StateNotifier({}), m_vm(ref.read(fileViewModelProvider)) {}
//       void remove(const CloudFile &f) { auto rows = state(); rows.removeOne(f); setState(rows); }
//   };
//
//   ref.read(p)            the value now, no subscription
//   ref.watch(p)           the value; the screen (or holder) is rebuilt when it changes
//   ref.listen(p, fn)      fn(previous, next) at every change
//   ref.notifier(p)        the notifier object of a StateProvider / StateNotifierProvider
//
// Kinds: Provider<T> (objects and derived values), StateProvider<T> (a plain value anyone sets),
// StateNotifierProvider<N> (N : StateNotifier<S>, methods around a published state) and
// ChangeNotifierProvider<N> (N : ChangeNotifier, watchers rebuilt at each notifyListeners()).
//
// Auto-released holders are disposed once nobody listens any more; the check runs on the next
// turn of the event loop, so a screen that replaces another and watches the same holder keeps
// it. A disposed holder starts afresh at its next read. Observers hear every change (not the
// creation). Tests build a container with overrides:
//
//   ProviderContainer c({userProvider.overrideWithValue(someUser)});
//   ProviderScope scope(c);        // the process container for the test
#pragma once

#include "framework/state_text.h"

#include <QObject>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

class ProviderContainer;
class ProviderBase;
class Ref;

enum class Dispose { keepAlive, autoDispose };

// A value of a holder seen through its text form (for observers).
class ProviderValue
{
public:
    virtual ~ProviderValue() = default;
    virtual QString text() const = 0;
};

class ProviderObserver
{
public:
    virtual ~ProviderObserver() = default;
    // After every update of a holder; previous is null when there was none.
    virtual void didUpdateProvider(const ProviderBase &provider, const ProviderValue *previous,
                                   const ProviderValue &next, ProviderContainer &container) = 0;
};

// Closes its listener when destroyed.
class ProviderSubscription
{
public:
    ProviderSubscription() = default;
    explicit ProviderSubscription(std::function<void()> close) : m_close(std::move(close)) { }
    ProviderSubscription(ProviderSubscription &&o) noexcept : m_close(std::exchange(o.m_close, {})) { }
    ProviderSubscription &operator=(ProviderSubscription &&o) noexcept
    {
        if (this != &o) {
            close();
            m_close = std::exchange(o.m_close, {});
        }
        return *this;
    }
    ~ProviderSubscription() { close(); }
    void close()
    {
        if (auto c = std::exchange(m_close, {}))
            c();
    }

private:
    std::function<void()> m_close;
};

namespace detail {

class ElementBase
{
public:
    ElementBase(ProviderContainer &container, const ProviderBase &provider);
    virtual ~ElementBase();

    ProviderContainer &container;
    const ProviderBase &provider;
    quint64 generation = 0;
    bool disposed = false;

    virtual int listenerCount() const = 0;
    // A holder this one watches has changed: make the value again and tell the listeners.
    virtual void rebuild() = 0;
    void dispose();
    Ref &ref() { return *m_ref; }

protected:
    virtual void disposeValue() = 0;
    void listenerRemoved();
    void runDisposers();
    std::unique_ptr<Ref> m_ref;
    friend class qv::Ref;
    std::vector<std::function<void()>> m_disposers;
};

template <class T> class TypedValue : public ProviderValue
{
public:
    explicit TypedValue(const T &v) : value(v) { }
    QString text() const override { return stateText(value); }
    const T &value;
};

template <class T> class Element : public ElementBase
{
public:
    using ElementBase::ElementBase;
    using Listener = std::function<void(const T *previous, const T &next)>;

    virtual const T &current() const = 0;
    int listenerCount() const override { return int(m_listeners.size()); }

    ProviderSubscription addListener(Listener fn)
    {
        const quint64 id = m_nextListener++;
        m_listeners.push_back({id, std::move(fn)});
        const quint64 gen = generation;
        std::weak_ptr<bool> alive = m_alive;
        return ProviderSubscription([this, id, gen, alive] {
            if (alive.expired() || generation != gen)
                return;
            std::erase_if(m_listeners, [id](const auto &l) { return l.first == id; });
            listenerRemoved();
        });
    }

protected:
    void notify(const T *previous, const T &next);
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

private:
    std::vector<std::pair<quint64, Listener>> m_listeners;
    quint64 m_nextListener = 1;
};

} // namespace detail

// A provider known to the container: a debug name and whether it is released when unwatched.
class ProviderBase
{
public:
    ProviderBase(QString name, Dispose dispose) : m_name(std::move(name)), m_dispose(dispose) { }
    virtual ~ProviderBase() = default;
    ProviderBase(const ProviderBase &) = delete;
    ProviderBase &operator=(const ProviderBase &) = delete;

    const QString &name() const { return m_name; }
    // The name, or the holder's type when it has none.
    QString displayName() const { return m_name.isEmpty() ? demangledTypeName(typeid(*this)) : m_name; }
    bool autoDispose() const { return m_dispose == Dispose::autoDispose; }

    virtual std::unique_ptr<detail::ElementBase> createElement(ProviderContainer &container,
                                                               const std::shared_ptr<void> &override) const = 0;

private:
    QString m_name;
    Dispose m_dispose;
};

// Replaces a holder's factory in one container (tests).
struct Override {
    const ProviderBase *provider = nullptr;
    std::shared_ptr<void> factory;
};

namespace detail {
template <class N> class NotifierElement;
template <class N> class ChangeElement;
} // namespace detail

// The state of a notifier holder, with the methods of its owner around it.
template <class T> class StateNotifier
{
public:
    using StateType = T;
    explicit StateNotifier(T initial) : m_state(std::move(initial)) { }
    virtual ~StateNotifier() = default;

    const T &state() const { return m_state; }
    // Publishes a new state (by the change rule of shouldNotify). Ignored once the holder has
    // been released, so late replies of a closed screen's list change nothing.
    void setState(T next)
    {
        m_ticketsSettled = m_ticketsTaken;
        publish(std::move(next));
    }
    // For replies that can come back out of order: a request takes a ticket as it goes out and
    // publishes its reply with setStateFor. The reply is dropped when the reply of a later
    // request, or any setState or changeState, has been published since its request went out: an
    // earlier ask never undoes a newer answer or a clear. Returns whether it was published.
    quint64 takeTicket() { return ++m_ticketsTaken; }
    bool setStateFor(quint64 ticket, T next)
    {
        if (!m_mounted || ticket <= m_ticketsSettled)
            return false;
        m_ticketsSettled = ticket;
        publish(std::move(next));
        return true;
    }
    bool mounted() const { return m_mounted; }
    // Counts the states published (each one that reached the listeners, or would have).
    quint64 revision() const { return m_revision; }

protected:
    // Called when the holder is released.
    virtual void dispose() { }
    // Changes the state where it lies, change(T &), and publishes it. No copy of the old state is
    // kept, so listeners get no previous value (as for a first one): for a large list that grows a
    // page at a time, where a copy would cost the whole list.
    template <class F> void changeState(F &&change)
    {
        if (!m_mounted)
            return;
        m_ticketsSettled = m_ticketsTaken;
        change(m_state);
        ++m_revision;
        if (m_onChange)
            m_onChange(nullptr, m_state);
    }

private:
    template <class N> friend class detail::NotifierElement;
    void publish(T next)
    {
        if (!m_mounted)
            return;
        if (!shouldNotify(m_state, next)) {
            m_state = std::move(next);
            return;
        }
        ++m_revision;
        T previous = std::exchange(m_state, std::move(next));
        if (m_onChange)
            m_onChange(&previous, m_state);
    }
    T m_state;
    bool m_mounted = true;
    quint64 m_revision = 0;
    quint64 m_ticketsTaken = 0;
    quint64 m_ticketsSettled = 0; // replies of tickets up to this one are stale
    std::function<void(const T *, const T &)> m_onChange;
};

// The notifier of a plain value holder.
template <class T> class StateController : public StateNotifier<T>
{
public:
    using StateNotifier<T>::StateNotifier;
    template <class F> void update(F &&fn) { this->setState(fn(this->state())); }
};

// An object whose listeners hear every notifyListeners() (controllers with several settings).
class ChangeNotifier
{
public:
    virtual ~ChangeNotifier() = default;
    bool mounted() const { return m_mounted; }

protected:
    void notifyListeners()
    {
        if (m_mounted && m_onChange)
            m_onChange();
    }
    virtual void dispose() { }

private:
    template <class N> friend class detail::ChangeElement;
    bool m_mounted = true;
    std::function<void()> m_onChange;
};

namespace detail {

template <class T> class ValueElement : public Element<T>
{
public:
    using Factory = std::function<T(Ref &)>;
    ValueElement(ProviderContainer &c, const ProviderBase &p, Factory f);
    const T &current() const override { return *m_value; }
    void rebuild() override;

private:
    void disposeValue() override { }
    Factory m_factory;
    std::optional<T> m_value;
};

template <class N> class NotifierElement : public Element<typename N::StateType>
{
public:
    using T = typename N::StateType;
    using Factory = std::function<std::shared_ptr<N>(Ref &)>;
    NotifierElement(ProviderContainer &c, const ProviderBase &p, Factory f);
    const T &current() const override { return m_notifier->state(); }
    N &notifier() { return *m_notifier; }
    std::shared_ptr<N> notifierPtr() { return m_notifier; }
    void rebuild() override;

private:
    void attach();
    void disposeValue() override;
    Factory m_factory;
    std::shared_ptr<N> m_notifier;
};

template <class N> class ChangeElement : public Element<std::shared_ptr<N>>
{
public:
    using Factory = std::function<std::shared_ptr<N>(Ref &)>;
    ChangeElement(ProviderContainer &c, const ProviderBase &p, Factory f)
        : Element<std::shared_ptr<N>>(c, p), m_factory(std::move(f))
    {
        make();
    }
    const std::shared_ptr<N> &current() const override { return m_object; }
    void rebuild() override
    {
        std::shared_ptr<N> previous = m_object;
        disposeValue();
        this->runDisposers();
        make();
        this->notify(&previous, m_object);
    }

private:
    void make()
    {
        this->m_ref->beginRound();
        m_object = m_factory(*this->m_ref);
        this->m_ref->endRound();
        if (!m_object)
            throw std::logic_error("a change-notifier holder's factory returned no object");
        std::weak_ptr<bool> alive = this->m_alive;
        static_cast<ChangeNotifier &>(*m_object).m_onChange = [this, alive] {
            if (!alive.expired())
                this->notify(&m_object, m_object);
        };
    }
    void disposeValue() override
    {
        if (!m_object)
            return;
        ChangeNotifier &n = *m_object;
        n.m_mounted = false;
        n.m_onChange = nullptr;
        n.dispose();
    }
    Factory m_factory;
    std::shared_ptr<N> m_object;
};

} // namespace detail

// A value made once by its factory (view models, DAOs, services, derived values). A watched
// holder inside the factory makes it again when that holder changes.
template <class T> class Provider : public ProviderBase
{
public:
    using State = T;
    using Factory = std::function<T(Ref &)>;
    Provider(QString name, Factory factory, Dispose dispose = Dispose::keepAlive)
        : ProviderBase(std::move(name), dispose), m_factory(std::move(factory))
    {
    }
    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer &c,
                                                       const std::shared_ptr<void> &o) const override
    {
        return std::make_unique<detail::ValueElement<T>>(c, *this, o ? *static_cast<Factory *>(o.get()) : m_factory);
    }
    Override overrideWith(Factory f) const { return {this, std::make_shared<Factory>(std::move(f))}; }
    Override overrideWithValue(T v) const
    {
        return overrideWith([v](Ref &) { return v; });
    }

private:
    Factory m_factory;
};

// An object with methods and a published state (N derives from StateNotifier<S>).
template <class N> class StateNotifierProvider : public ProviderBase
{
public:
    using Notifier = N;
    using State = typename N::StateType;
    using Factory = std::function<std::shared_ptr<N>(Ref &)>;
    StateNotifierProvider(QString name, Factory factory, Dispose dispose = Dispose::keepAlive)
        : ProviderBase(std::move(name), dispose), m_factory(std::move(factory))
    {
    }
    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer &c,
                                                       const std::shared_ptr<void> &o) const override
    {
        return std::make_unique<detail::NotifierElement<N>>(c, *this, o ? *static_cast<Factory *>(o.get()) : m_factory);
    }
    Override overrideWith(Factory f) const { return {this, std::make_shared<Factory>(std::move(f))}; }

private:
    Factory m_factory;
};

// A ChangeNotifier object (N derives from ChangeNotifier); its value is the object itself and
// watchers are rebuilt at every notifyListeners().
template <class N> class ChangeNotifierProvider : public ProviderBase
{
public:
    using State = std::shared_ptr<N>;
    using Factory = std::function<std::shared_ptr<N>(Ref &)>;
    ChangeNotifierProvider(QString name, Factory factory, Dispose dispose = Dispose::keepAlive)
        : ProviderBase(std::move(name), dispose), m_factory(std::move(factory))
    {
    }
    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer &c,
                                                       const std::shared_ptr<void> &o) const override
    {
        return std::make_unique<detail::ChangeElement<N>>(c, *this, o ? *static_cast<Factory *>(o.get()) : m_factory);
    }
    Override overrideWith(Factory f) const { return {this, std::make_shared<Factory>(std::move(f))}; }

private:
    Factory m_factory;
};

// A plain value that anyone may set through ref.notifier(p).setState(v).
template <class T> class StateProvider : public StateNotifierProvider<StateController<T>>
{
public:
    using Initial = std::function<T(Ref &)>;
    StateProvider(QString name, Initial initial, Dispose dispose = Dispose::keepAlive)
        : StateNotifierProvider<StateController<T>>(
            std::move(name),
            [initial = std::move(initial)](Ref &ref) { return std::make_shared<StateController<T>>(initial(ref)); },
            dispose)
    {
    }
    Override overrideWithValue(T v) const
    {
        return this->overrideWith([v](Ref &) { return std::make_shared<StateController<T>>(v); });
    }
};

class ProviderContainer : public QObject
{
    Q_OBJECT
public:
    explicit ProviderContainer(std::vector<Override> overrides = {}, std::vector<ProviderObserver *> observers = {});
    ~ProviderContainer() override;

    template <class P> typename P::State read(const P &p) { return element(p).current(); }
    template <class N> N &notifier(const StateNotifierProvider<N> &p)
    {
        return static_cast<detail::NotifierElement<N> &>(element(p)).notifier();
    }
    // Shared ownership of a notifier, for work that may outlive the holder.
    template <class N> std::shared_ptr<N> notifierPtr(const StateNotifierProvider<N> &p)
    {
        return static_cast<detail::NotifierElement<N> &>(element(p)).notifierPtr();
    }
    template <class P>
    ProviderSubscription listen(const P &p,
                                std::function<void(const typename P::State *, const typename P::State &)> fn,
                                bool fireImmediately = false)
    {
        auto &e = element(p);
        if (fireImmediately)
            fn(nullptr, e.current());
        return e.addListener(std::move(fn));
    }

    // Whether the holder exists now.
    bool exists(const ProviderBase &p) const { return m_elements.count(&p) != 0; }
    // How many watch or listen to the holder now (0 when it does not exist).
    int listenerCount(const ProviderBase &p) const
    {
        auto it = m_elements.find(&p);
        return it == m_elements.end() ? 0 : it->second->listenerCount();
    }
    // Makes a holder again now when someone listens, otherwise releases it.
    void invalidate(const ProviderBase &p);

    // The process container (set by ProviderScope).
    static ProviderContainer *global();

    const std::vector<ProviderObserver *> &observers() const { return m_observers; }

private:
    friend class detail::ElementBase;
    friend class ProviderScope;
    template <class P> detail::Element<typename P::State> &element(const P &p)
    {
        return static_cast<detail::Element<typename P::State> &>(elementBase(p));
    }
    detail::ElementBase &elementBase(const ProviderBase &p);
    void scheduleDisposeCheck(detail::ElementBase *e);
    void disposeElement(const ProviderBase &p);

    std::vector<Override> m_overrides;
    std::vector<ProviderObserver *> m_observers;
    std::unordered_map<const ProviderBase *, std::unique_ptr<detail::ElementBase>> m_elements;
    std::vector<const ProviderBase *> m_order;
    std::vector<const ProviderBase *> m_creating;
    quint64 m_generation = 0;
};

// Makes a container the process container for its lifetime.
class ProviderScope
{
public:
    explicit ProviderScope(ProviderContainer &c);
    ~ProviderScope();
    ProviderScope(const ProviderScope &) = delete;
    ProviderScope &operator=(const ProviderScope &) = delete;

private:
    ProviderContainer *m_previous;
};

// State access of a screen or a holder. Watches made through it end when its owner is rebuilt
// or released.
class Ref
{
public:
    explicit Ref(ProviderContainer &c, std::function<void()> onWatchedChange = {}, detail::ElementBase *owner = nullptr)
        : m_container(&c), m_onWatchedChange(std::move(onWatchedChange)), m_owner(owner)
    {
    }
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;

    ProviderContainer &container() const { return *m_container; }

    template <class P> typename P::State read(const P &p) const { return m_container->read(p); }
    template <class N> N &notifier(const StateNotifierProvider<N> &p) const { return m_container->notifier(p); }
    template <class P> typename P::State watch(const P &p)
    {
        if (!isWatching(p)) {
            m_watched.push_back(&p);
            m_subs.push_back(m_container->listen(p, [this](const auto *, const auto &) {
                if (m_onWatchedChange)
                    m_onWatchedChange();
            }));
        }
        return m_container->read(p);
    }
    template <class P>
    void listen(const P &p, std::function<void(const typename P::State *, const typename P::State &)> fn,
                bool fireImmediately = false)
    {
        m_subs.push_back(m_container->listen(p, std::move(fn), fireImmediately));
    }
    void invalidate(const ProviderBase &p) const { m_container->invalidate(p); }
    // Clean-up of a holder's value (only for the Ref a holder's factory receives).
    void onDispose(std::function<void()> fn);

    // A new round of watches (a rebuild): the previous round's ends at endRound, after the new
    // round has subscribed, so holders watched again are never left without a listener.
    void beginRound();
    void endRound();
    void closeAll();

private:
    bool isWatching(const ProviderBase &p) const
    {
        return std::find(m_watched.begin(), m_watched.end(), &p) != m_watched.end();
    }
    ProviderContainer *m_container;
    std::function<void()> m_onWatchedChange;
    detail::ElementBase *m_owner;
    std::vector<const ProviderBase *> m_watched;
    std::vector<ProviderSubscription> m_subs;
    std::vector<ProviderSubscription> m_previousRound;
};

// Prints every change of a holder as four lines: "{", the holder's name, the new value's text
// form (records leave their credentials out), "}". The lines go to the logging category
// "qv.state", off by default (QT_LOGGING_RULES="qv.state.debug=true" turns it on): the text of
// a published list of thousands of records costs far more than the publish, so it is made only
// when someone reads it, and cut to kMaxValueLength characters.
class ProviderLogger : public ProviderObserver
{
public:
    static constexpr qsizetype kMaxValueLength = 2000;
    // sink: where the lines go instead of the category (always made then).
    using Sink = std::function<void(const QString &)>;
    explicit ProviderLogger(Sink sink = {});
    void didUpdateProvider(const ProviderBase &provider, const ProviderValue *previous, const ProviderValue &next,
                           ProviderContainer &container) override;
    static QString format(const QString &providerName, const QString &newValue);

private:
    Sink m_sink;
};

// ---- implementation of the templates ----

namespace detail {

template <class T> void Element<T>::notify(const T *previous, const T &next)
{
    std::weak_ptr<bool> alive = m_alive;
    const quint64 gen = generation;
    // Listeners may subscribe or unsubscribe while being told; call those present at the start.
    std::vector<quint64> ids;
    ids.reserve(m_listeners.size());
    for (const auto &l : m_listeners)
        ids.push_back(l.first);
    for (quint64 id : ids) {
        if (alive.expired() || disposed || generation != gen)
            return;
        auto it = std::find_if(m_listeners.begin(), m_listeners.end(), [id](const auto &l) { return l.first == id; });
        if (it == m_listeners.end())
            continue;
        Listener fn = it->second;
        fn(previous, next);
    }
    if (alive.expired() || disposed)
        return;
    TypedValue<T> nextValue(next);
    std::optional<TypedValue<T>> prevValue;
    if (previous)
        prevValue.emplace(*previous);
    for (ProviderObserver *o : container.observers())
        o->didUpdateProvider(provider, prevValue ? &*prevValue : nullptr, nextValue, container);
}

template <class T>
ValueElement<T>::ValueElement(ProviderContainer &c, const ProviderBase &p, Factory f)
    : Element<T>(c, p), m_factory(std::move(f))
{
    this->m_ref->beginRound();
    m_value.emplace(m_factory(*this->m_ref));
    this->m_ref->endRound();
}

template <class T> void ValueElement<T>::rebuild()
{
    this->runDisposers();
    this->m_ref->beginRound();
    T next = m_factory(*this->m_ref);
    this->m_ref->endRound();
    T previous = std::exchange(*m_value, std::move(next));
    if (shouldNotify(previous, *m_value))
        this->notify(&previous, *m_value);
}

template <class N>
NotifierElement<N>::NotifierElement(ProviderContainer &c, const ProviderBase &p, Factory f)
    : Element<T>(c, p), m_factory(std::move(f))
{
    this->m_ref->beginRound();
    m_notifier = m_factory(*this->m_ref);
    this->m_ref->endRound();
    if (!m_notifier)
        throw std::logic_error("a notifier holder's factory returned no object");
    attach();
}

template <class N> void NotifierElement<N>::attach()
{
    std::weak_ptr<bool> alive = this->m_alive;
    m_notifier->m_onChange = [this, alive](const T *previous, const T &next) {
        if (!alive.expired())
            this->notify(previous, next);
    };
}

template <class N> void NotifierElement<N>::disposeValue()
{
    if (!m_notifier)
        return;
    m_notifier->m_mounted = false;
    m_notifier->m_onChange = nullptr;
    static_cast<StateNotifier<T> &>(*m_notifier).dispose();
}

template <class N> void NotifierElement<N>::rebuild()
{
    T previous = m_notifier->state();
    disposeValue();
    this->runDisposers();
    this->m_ref->beginRound();
    m_notifier = m_factory(*this->m_ref);
    this->m_ref->endRound();
    attach();
    this->notify(&previous, m_notifier->state());
}

} // namespace detail

} // namespace qv
