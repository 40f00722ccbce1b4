// Replaces a process-wide value (a hook, a shared map) for the life of the object and puts the
// old one back when it goes, even when the test fails half-way:
//
//   ValueOverride keepMap(PackageInfoUtils::packageInfo());
#pragma once

#include <utility>

namespace qv::test {

template <class T> class ValueOverride
{
public:
    // Keeps the value as it is; the test may change it freely.
    explicit ValueOverride(T &slot) : m_slot(slot), m_saved(slot) { }
    template <class U> ValueOverride(T &slot, U &&value) : m_slot(slot), m_saved(slot)
    {
        m_slot = std::forward<U>(value);
    }
    ~ValueOverride() { m_slot = std::move(m_saved); }
    ValueOverride(const ValueOverride &) = delete;
    ValueOverride &operator=(const ValueOverride &) = delete;

private:
    T &m_slot;
    T m_saved;
};

template <class T> ValueOverride(T &) -> ValueOverride<T>;
template <class T, class U> ValueOverride(T &, U &&) -> ValueOverride<T>;

} // namespace qv::test
