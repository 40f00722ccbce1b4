// The spawned tasks that have not ended yet (spawn() in framework/async.h). A spawned task is held
// by this list until it ends, so work still waiting when the process ends is owned by the program.
#pragma once

#include <cstddef>

namespace qv::detail {

// How many spawned tasks have not ended yet.
std::size_t liveSpawnCount();

} // namespace qv::detail
