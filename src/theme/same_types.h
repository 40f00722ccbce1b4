// Exact type equality for the theme settings store: a nullable type and its non-nullable form
// are different types, so each picks its own encoding.
#pragma once

#include <type_traits>

namespace qv {

template <class A, class B> inline constexpr bool sameTypes = std::is_same_v<A, B>;

} // namespace qv
