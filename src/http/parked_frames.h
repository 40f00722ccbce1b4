#pragma once

#include <coroutine>

namespace qv {

// Keeps a coroutine frame that is suspended for good (a caller let go of at the end of a run)
// for the rest of the process: it is never resumed, and destroying it would leave the frames
// awaiting it dangling, so it is held here rather than dropped. Loop thread only.
void parkForGood(std::coroutine_handle<> frame);

} // namespace qv
