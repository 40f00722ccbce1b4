// The signed-in user; none while nobody is signed in.
#pragma once

#include "data/user.h"
#include "framework/state.h"

#include <optional>

namespace qv {

inline const StateProvider<std::optional<User>> userProvider{QStringLiteral("userProvider"),
                                                             [](Ref &) { return std::optional<User>(); }};

} // namespace qv
