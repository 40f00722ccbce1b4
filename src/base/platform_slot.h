// One replaceable process instance per interface to the desktop or the process (clipboard, clock,
// connectivity, process exit, ...). Code asks for the instance; tests put a fake in:
//
//   Platform<Clipboard>::get().setText(text);
//   Platform<Clipboard>::set(std::make_shared<FakeClipboard>());   // null restores the default
//   Platform<Clock>::Override fake(clock);                         // for the life of the object
//
// The default is made on first use by makeDefaultPlatform<I>(), declared beside each interface
// and defined where its implementation lives. An interface with a static checkPlatform(const I *)
// has every instance put in checked first (it throws to refuse one).
#pragma once

#include <memory>
#include <utility>

namespace qv {

template <class I> std::shared_ptr<I> makeDefaultPlatform();

template <class I> class Platform
{
public:
    static I &get()
    {
        auto &s = ptr();
        if (!s)
            s = makeDefaultPlatform<I>();
        return *s;
    }
    // The instance for a holder that keeps it alive while it uses it.
    static std::shared_ptr<I> shared()
    {
        get();
        return ptr();
    }
    static void set(std::shared_ptr<I> instance) // null: the default
    {
        if constexpr (requires(const I *p) { I::checkPlatform(p); })
            I::checkPlatform(instance.get());
        ptr() = std::move(instance);
    }
    // Whether an instance is in place: one was put in, or the default was made already.
    static bool isSet() { return bool(ptr()); }
    // An instance its owner keeps alive until it is replaced (a widget, a test's fake).
    static void setBorrowed(I *instance) { set(std::shared_ptr<I>(std::shared_ptr<I>(), instance)); }

    // Puts an instance in for the life of the object, then the one before it back.
    class Override
    {
    public:
        explicit Override(I &instance) : Override(std::shared_ptr<I>(std::shared_ptr<I>(), &instance)) { }
        explicit Override(std::shared_ptr<I> instance) : m_before(ptr()) { set(std::move(instance)); }
        ~Override() { ptr() = std::move(m_before); }
        Override(const Override &) = delete;
        Override &operator=(const Override &) = delete;

    private:
        std::shared_ptr<I> m_before;
    };

private:
    static std::shared_ptr<I> &ptr()
    {
        static std::shared_ptr<I> p;
        return p;
    }
};

} // namespace qv
