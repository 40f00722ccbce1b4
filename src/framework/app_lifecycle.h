// The application's lifecycle state as a holder screens can watch ("resumed" while the window
// is active). The widget layer keeps it up to date from the windowing system.
#pragma once

#include "framework/state.h"

namespace qv {

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

inline const StateProvider<AppLifecycleState> appLifecycleStateProvider{
    QStringLiteral("appLifecycleStateProvider"), [](Ref &) { return AppLifecycleState::resumed; }};

} // namespace qv
